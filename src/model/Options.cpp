/*
 * Keeps an in-memory copy of the stored options and notifies listeners when it changes. The
 * constructor and reload() read every key through readStored(). update() writes every key inside
 * one batch and commits it before storing the values. set() emits changed only when the new values
 * differ from the held ones, so a reload or update that alters nothing stays silent.
 */
#include "model/Options.h"

#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"

namespace olmo {

Options::Options(QObject* parent) : QObject(parent), m_values(readStored()) {}

Options::Values Options::readStored() {
    const SettingsFile ini;
    Values v;
    v.frameColor = read(ini, keys::WindowFrameColor);
    v.previewQuality = read(ini, keys::WindowPreQuality);
    v.adjustSize = read(ini, keys::WindowAdjustSize);
    v.showName = read(ini, keys::WindowShowName);
    v.exifOrientation = read(ini, keys::WindowExifOrientation);
    v.catalogSize = read(ini, keys::CatalogSize);
    v.catalogColor = read(ini, keys::CatalogColor);
    v.catalogFontColor = read(ini, keys::CatalogFColor);
    v.catalogFontName = read(ini, keys::CatalogFName);
    v.catalogFontSize = read(ini, keys::CatalogFSize);
    v.catalogQuality = read(ini, keys::CatalogQuality);
    v.slideInterval = read(ini, keys::SlideInterval);
    v.slideShowName = read(ini, keys::SlideShowName);
    v.slideLoop = read(ini, keys::SlideLoop);
    return v;
}

void Options::reload() {
    set(readStored());
}

void Options::update(const Values& v) {
    SettingsFile ini;
    // The writes are gathered in the batch and reach the file at commit; set() comes after commit,
    // so listeners hear of the new values only once the file holds them.
    SettingsFile::Batch batch(ini);
    // The order the options dialog lists them in, section by section: a new file reads the
    // same way.
    write(ini, keys::CatalogSize, v.catalogSize);
    write(ini, keys::CatalogColor, v.catalogColor);
    write(ini, keys::CatalogFColor, v.catalogFontColor);
    write(ini, keys::CatalogFName, v.catalogFontName);
    write(ini, keys::CatalogFSize, v.catalogFontSize);
    write(ini, keys::CatalogQuality, v.catalogQuality);
    write(ini, keys::SlideInterval, v.slideInterval);
    write(ini, keys::SlideShowName, v.slideShowName);
    write(ini, keys::SlideLoop, v.slideLoop);
    write(ini, keys::WindowFrameColor, v.frameColor);
    write(ini, keys::WindowPreQuality, v.previewQuality);
    write(ini, keys::WindowAdjustSize, v.adjustSize);
    write(ini, keys::WindowShowName, v.showName);
    write(ini, keys::WindowExifOrientation, v.exifOrientation);
    batch.commit();
    set(v);
}

void Options::set(const Values& v) {
    if (v == m_values) return;
    m_values = v;
    emit changed();
}

}  // namespace olmo
