#pragma once
// Every section and key of the settings file with its kind and default, in one place. Windows
// read and write settings through these constants:
//
//   SettingsFile ini;
//   const int interval = read(ini, keys::SlideInterval);
//   write(ini, keys::SlideLoop, cbLoop->isChecked());
//
// Kinds: IntKey (decimal integer), FlagKey (written 0/1; on when the value is 1, or for keys
// marked non-zero when it is anything but 0), ColorKey (a 32-bit colour value 0x00BBGGRR or
// 0x80000000 + system colour index, stored as signed decimal), StringKey (raw text),
// CentredKey (an integer whose default is the centred position), WriteOnlyKey (written,
// never read).

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include "settings/SettingsFile.h"

namespace olmo {

struct IntKey {
    const char* section;
    const char* key;
    int def;
};
struct FlagKey {
    const char* section;
    const char* key;
    bool def;
    bool nonZero;  // any value other than 0 counts as on
};
struct ColorKey {
    const char* section;
    const char* key;
    int def;
};
struct StringKey {
    const char* section;
    const char* key;
    const char* def;  // UTF-8
};
struct CentredKey {
    const char* section;
    const char* key;
};
struct WriteOnlyKey {
    const char* section;
    const char* key;
};

namespace keys {

// System colour: 0x80000000 plus the index; the button face (index 15) is -2147483633.
inline constexpr int kSystemColorBase = static_cast<int>(0x80000000u);
inline constexpr int kButtonFaceColor = kSystemColorBase + 15;
// The colour value -1 marks "leave the default colour" where the table allows it.
inline constexpr int kNoColor = -1;

// Window: the main window and display options.
inline constexpr FlagKey WindowState{"Window", "State", false, false};
inline constexpr IntKey WindowWidth{"Window", "Width", 602};
inline constexpr IntKey WindowHeight{"Window", "Height", 396};
inline constexpr CentredKey WindowLeft{"Window", "Left"};
inline constexpr CentredKey WindowTop{"Window", "Top"};
inline constexpr ColorKey WindowFrameColor{"Window", "FrameColor", 8421504};
inline constexpr FlagKey WindowPreQuality{"Window", "PreQuality", true, true};
inline constexpr FlagKey WindowAdjustSize{"Window", "AdjustSize", false, false};
inline constexpr FlagKey WindowShowName{"Window", "ShowName", true, true};
// Pictures stand upright by their Exif Orientation (1, and any value but 0) or show the
// stored pixels (0).
inline constexpr FlagKey WindowExifOrientation{"Window", "ExifOrientation", true, true};

// BrowseFolder: start folders and the folder the main window shows.
inline constexpr StringKey BrowseOpenDir{"BrowseFolder", "OpenDir", ""};
inline constexpr StringKey BrowseMain{"BrowseFolder", "Main", ""};
// The default is the folder of the edited image: readers pass it with readOr().
inline constexpr StringKey BrowseRotateDir{"BrowseFolder", "Rotate_Dir", ""};

// SaveFolder: the registered destination folders and the current one.
inline constexpr int kSaveFolderCount = 20;
inline constexpr StringKey SaveFolderPaths[kSaveFolderCount] = {
    {"SaveFolder", "Path1", ""},  {"SaveFolder", "Path2", ""},  {"SaveFolder", "Path3", ""},
    {"SaveFolder", "Path4", ""},  {"SaveFolder", "Path5", ""},  {"SaveFolder", "Path6", ""},
    {"SaveFolder", "Path7", ""},  {"SaveFolder", "Path8", ""},  {"SaveFolder", "Path9", ""},
    {"SaveFolder", "Path10", ""}, {"SaveFolder", "Path11", ""}, {"SaveFolder", "Path12", ""},
    {"SaveFolder", "Path13", ""}, {"SaveFolder", "Path14", ""}, {"SaveFolder", "Path15", ""},
    {"SaveFolder", "Path16", ""}, {"SaveFolder", "Path17", ""}, {"SaveFolder", "Path18", ""},
    {"SaveFolder", "Path19", ""}, {"SaveFolder", "Path20", ""},
};
inline constexpr StringKey SaveFolderPath{"SaveFolder", "Path", ""};
// -1 or any value outside 0 ... 19 means none.
inline constexpr IntKey SaveFolderIndex{"SaveFolder", "Index", -1};
inline constexpr StringKey SaveFolderOpenDir{"SaveFolder", "OpenDir", ""};

// OtherSoft: the external program.
inline constexpr StringKey OtherSoftPath{"OtherSoft", "Path", ""};
inline constexpr StringKey OtherSoftOpenDir{"OtherSoft", "OpenDir", ""};

// Catalog: the catalogue window.
inline constexpr IntKey CatalogSize{"Catalog", "Size", 72};
inline constexpr ColorKey CatalogColor{"Catalog", "Color", kButtonFaceColor};
inline constexpr ColorKey CatalogFColor{"Catalog", "FColor", 0};
inline constexpr StringKey CatalogFName{"Catalog", "FName", "ＭＳ Ｐゴシック"};
inline constexpr IntKey CatalogFSize{"Catalog", "FSize", 9};
inline constexpr FlagKey CatalogQuality{"Catalog", "Quality", true, true};
// 1 = normal state at close (bounds apply), 0 = maximised.
inline constexpr FlagKey CatalogSave{"Catalog", "Save", true, true};
inline constexpr IntKey CatalogWidth{"Catalog", "Width", 732};
inline constexpr IntKey CatalogHeight{"Catalog", "Height", 495};
inline constexpr CentredKey CatalogLeft{"Catalog", "Left"};
inline constexpr CentredKey CatalogTop{"Catalog", "Top"};

// Slide: slideshow options.
inline constexpr IntKey SlideInterval{"Slide", "Interval", 2000};
inline constexpr FlagKey SlideShowName{"Slide", "ShowName", true, true};
inline constexpr FlagKey SlideLoop{"Slide", "Loop", false, false};

// Rotate: the editing window.
inline constexpr FlagKey RotateState{"Rotate", "State", false, false};
inline constexpr IntKey RotateWidth{"Rotate", "Width", 700};
inline constexpr IntKey RotateHeight{"Rotate", "Height", 505};
inline constexpr CentredKey RotateLeft{"Rotate", "Left"};
inline constexpr CentredKey RotateTop{"Rotate", "Top"};

// Convert: save and conversion options.
inline constexpr FlagKey ConvertExt{"Convert", "Ext", false, false};
inline constexpr IntKey ConvertItem{"Convert", "Item", 0};
inline constexpr IntKey ConvertSizes[4] = {
    {"Convert", "Size1", 100},
    {"Convert", "Size2", 100},
    {"Convert", "Size3", 100},
    {"Convert", "Size4", 100},
};
inline constexpr WriteOnlyKey ConvertScale{"Convert", "Scale"};

// Color: BMP output with 236 colours. The save tests non-zero, the dialog tests for 1: read
// it with ReadFlag or ReadFlagNonZero as the reader needs.
inline constexpr FlagKey ColorBit{"Color", "Bit", false, false};

// PNG output.
inline constexpr IntKey PngLevel{"PNG", "Level", 1};
inline constexpr FlagKey PngInterlace{"PNG", "Interlace", false, false};
inline constexpr FlagKey PngColor{"PNG", "Color", false, false};

// JPEG output.
inline constexpr IntKey JpegCompress{"JPEG", "Compress", 80};
inline constexpr FlagKey JpegProgressive{"JPEG", "Progressive", false, false};
inline constexpr FlagKey JpegGrayscale{"JPEG", "Grayscale", false, false};

// History: the recent-folder menu.
inline constexpr IntKey HistoryCount{"History", "Count", 0};
inline constexpr int kHistorySize = 8;
inline constexpr StringKey HistoryItems[kHistorySize] = {
    {"History", "H0", "History List"}, {"History", "H1", "History List"},
    {"History", "H2", "History List"}, {"History", "H3", "History List"},
    {"History", "H4", "History List"}, {"History", "H5", "History List"},
    {"History", "H6", "History List"}, {"History", "H7", "History List"},
};

}  // namespace keys

// Typed access through the table.
int read(const SettingsFile& ini, const IntKey& k);
bool read(const SettingsFile& ini, const FlagKey& k);
int read(const SettingsFile& ini, const ColorKey& k);
QString read(const SettingsFile& ini, const StringKey& k);
// A string key whose default depends on the caller (Rotate_Dir).
QString readOr(const SettingsFile& ini, const StringKey& k, const QString& def);
// A position whose default is centred: (screenSize - windowSize) div 2.
int read(const SettingsFile& ini, const CentredKey& k, int screenSize, int windowSize);

void write(SettingsFile& ini, const IntKey& k, int value);
void write(SettingsFile& ini, const FlagKey& k, bool value);
void write(SettingsFile& ini, const ColorKey& k, int value);
void write(SettingsFile& ini, const StringKey& k, const QString& value);
void write(SettingsFile& ini, const CentredKey& k, int value);
void write(SettingsFile& ini, const WriteOnlyKey& k, int value);
void remove(SettingsFile& ini, const StringKey& k);
void remove(SettingsFile& ini, const IntKey& k);

// The centred default of a window edge: (screen - window) div 2, truncated toward zero.
constexpr int centredPosition(int screenSize, int windowSize) {
    return (screenSize - windowSize) / 2;
}

// Window placement of the main window, the catalogue and the editor.
struct PlacementKeys {
    FlagKey state;
    int stateMaximised;  // the state value meaning maximised (1 for Window/Rotate, 0 for Catalog)
    IntKey width;
    IntKey height;
    CentredKey left;
    CentredKey top;
};

namespace keys {
inline constexpr PlacementKeys MainWindowPlacement{WindowState,  1,          WindowWidth,
                                                   WindowHeight, WindowLeft, WindowTop};
inline constexpr PlacementKeys CatalogPlacement{CatalogSave,   0,           CatalogWidth,
                                                CatalogHeight, CatalogLeft, CatalogTop};
inline constexpr PlacementKeys RotatePlacement{RotateState,  1,          RotateWidth,
                                               RotateHeight, RotateLeft, RotateTop};
}  // namespace keys

// Placement on creation: when the state key says maximised the bounds are not read. Otherwise
// the stored size is read, then applySize(size) applies it to the window and returns the
// window's size as it now is (it may be bounded by the window's limits), and the position is
// read with the centred default computed from that size.
struct StoredPlacement {
    bool maximised = false;
    QRect bounds;  // valid only when not maximised
};
template <class ApplySize>
StoredPlacement readPlacement(const SettingsFile& ini, const PlacementKeys& k, const QSize& screen,
                              ApplySize&& applySize);
bool readMaximised(const SettingsFile& ini, const PlacementKeys& k);
QSize readSize(const SettingsFile& ini, const PlacementKeys& k);
QPoint readPosition(const SettingsFile& ini, const PlacementKeys& k, const QSize& screen,
                    const QSize& window);

// Placement on close: maximised writes the state key only; otherwise the state as normal, then
// left, top, width and height.
void writePlacement(SettingsFile& ini, const PlacementKeys& k, bool maximised, const QRect& bounds);

template <class ApplySize>
StoredPlacement readPlacement(const SettingsFile& ini, const PlacementKeys& k, const QSize& screen,
                              ApplySize&& applySize) {
    StoredPlacement p;
    p.maximised = readMaximised(ini, k);
    if (p.maximised) return p;
    const QSize size = applySize(readSize(ini, k));
    p.bounds = QRect(readPosition(ini, k, screen, size), size);
    return p;
}

}  // namespace olmo
