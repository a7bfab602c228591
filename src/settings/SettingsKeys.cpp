/*
 * Typed access to the settings file through the key table: each function converts a key's UTF-8
 * names and default to QString and calls the matching SettingsFile method. The placement helpers
 * read or write a window's state, size and position keys; readPlacement calls readMaximised, then
 * readSize, then readPosition.
 */
#include "settings/SettingsKeys.h"

namespace olmo {

namespace {

QString s(const char* text) {
    // Decoding as UTF-8 matters for non-ASCII defaults such as the catalogue font name.
    return QString::fromUtf8(text);
}

}  // namespace

int read(const SettingsFile& ini, const IntKey& k) {
    return ini.ReadInteger(s(k.section), s(k.key), k.def);
}

bool read(const SettingsFile& ini, const FlagKey& k) {
    // Plain flags are on only for exactly 1, non-zero flags for anything but 0: a stored 2 is off
    // for one kind and on for the other.
    return k.nonZero ? ini.ReadFlagNonZero(s(k.section), s(k.key), k.def)
                     : ini.ReadFlag(s(k.section), s(k.key), k.def);
}

int read(const SettingsFile& ini, const ColorKey& k) {
    return ini.ReadInteger(s(k.section), s(k.key), k.def);
}

QString read(const SettingsFile& ini, const StringKey& k) {
    return ini.ReadString(s(k.section), s(k.key), s(k.def));
}

QString readOr(const SettingsFile& ini, const StringKey& k, const QString& def) {
    return ini.ReadString(s(k.section), s(k.key), def);
}

int read(const SettingsFile& ini, const CentredKey& k, int screenSize, int windowSize) {
    // The default is computed at each call: a screen of 1920 and a window of 602 give 659.
    return ini.ReadInteger(s(k.section), s(k.key), centredPosition(screenSize, windowSize));
}

void write(SettingsFile& ini, const IntKey& k, int value) {
    ini.WriteInteger(s(k.section), s(k.key), value);
}

void write(SettingsFile& ini, const FlagKey& k, bool value) {
    ini.WriteFlag(s(k.section), s(k.key), value);
}

void write(SettingsFile& ini, const ColorKey& k, int value) {
    ini.WriteInteger(s(k.section), s(k.key), value);
}

void write(SettingsFile& ini, const StringKey& k, const QString& value) {
    ini.WriteString(s(k.section), s(k.key), value);
}

void write(SettingsFile& ini, const CentredKey& k, int value) {
    ini.WriteInteger(s(k.section), s(k.key), value);
}

void write(SettingsFile& ini, const WriteOnlyKey& k, int value) {
    ini.WriteInteger(s(k.section), s(k.key), value);
}

void remove(SettingsFile& ini, const StringKey& k) {
    ini.DeleteKey(s(k.section), s(k.key));
}

void remove(SettingsFile& ini, const IntKey& k) {
    ini.DeleteKey(s(k.section), s(k.key));
}

bool readMaximised(const SettingsFile& ini, const PlacementKeys& k) {
    // Window/State and Rotate/State are plain flags (maximised only for 1); Catalog/Save is a
    // non-zero flag that means normal, so only 0 means maximised.
    const int def = k.state.def ? 1 : 0;
    const int value = ini.ReadInteger(s(k.state.section), s(k.state.key), def);
    // Catalog/Save (non-zero, maximised value 0): a stored 0 gives false == false, so maximised; a
    // stored 5 gives true == false, so normal.
    if (k.state.nonZero) return (value != 0) == (k.stateMaximised != 0);
    return (value == 1) == (k.stateMaximised == 1);
}

QSize readSize(const SettingsFile& ini, const PlacementKeys& k) {
    return QSize(read(ini, k.width), read(ini, k.height));
}

QPoint readPosition(const SettingsFile& ini, const PlacementKeys& k, const QSize& screen,
                    const QSize& window) {
    return QPoint(read(ini, k.left, screen.width(), window.width()),
                  read(ini, k.top, screen.height(), window.height()));
}

void writePlacement(SettingsFile& ini, const PlacementKeys& k, bool maximised,
                    const QRect& bounds) {
    // Turns maximised into the flag to store: for Catalog, maximised writes 0 and normal writes 1;
    // for Window and Rotate it is the reverse.
    const bool stateOn = maximised ? k.stateMaximised == 1 : k.stateMaximised != 1;
    write(ini, k.state, stateOn);
    // Bounds from an earlier normal close stay in the file unchanged.
    if (maximised) return;
    write(ini, k.left, bounds.left());
    write(ini, k.top, bounds.top());
    write(ini, k.width, bounds.width());
    write(ini, k.height, bounds.height());
}

}  // namespace olmo
