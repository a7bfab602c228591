#pragma once
// Options: the settings that open windows apply, as typed values read from and written to
// the settings file through its key table. A window reads values() when it opens and
// follows `changed` from then on; the options dialog writes through update(), so every
// open window applies a change at once.

#include <QObject>
#include <QString>

#include "settings/SettingsKeys.h"

namespace olmo {

class Options : public QObject {
    Q_OBJECT
public:
    struct Values {
        // The preview area's background as 0x00BBGGRR; -1 leaves the default grey.
        int frameColor = keys::WindowFrameColor.def;
        bool previewQuality = keys::WindowPreQuality.def;  // the quality loader, else the fast one
        bool adjustSize = keys::WindowAdjustSize.def;
        bool showName = keys::WindowShowName.def;
        // JPEGs stand upright by their Exif Orientation, else their stored pixels show.
        bool exifOrientation = keys::WindowExifOrientation.def;
        // The catalogue.
        int catalogSize = keys::CatalogSize.def;
        int catalogColor = keys::CatalogColor.def;
        int catalogFontColor = keys::CatalogFColor.def;
        QString catalogFontName = QString::fromUtf8(keys::CatalogFName.def);
        int catalogFontSize = keys::CatalogFSize.def;
        bool catalogQuality = keys::CatalogQuality.def;
        // The slideshow.
        int slideInterval = keys::SlideInterval.def;
        bool slideShowName = keys::SlideShowName.def;
        bool slideLoop = keys::SlideLoop.def;

        bool operator==(const Values&) const = default;
    };

    // Reads the values from the settings file.
    explicit Options(QObject* parent = nullptr);

    const Values& values() const { return m_values; }
    int frameColor() const { return m_values.frameColor; }
    bool previewQuality() const { return m_values.previewQuality; }
    bool adjustSize() const { return m_values.adjustSize; }
    bool exifOrientation() const { return m_values.exifOrientation; }

    // Reads the settings file again; `changed` when anything differs.
    void reload();
    // Writes every value in one rewrite of the settings file, then emits `changed` when
    // anything differs. A failed write throws and changes nothing.
    void update(const Values& values);

    // The values as the settings file holds them (defaults for absent keys).
    static Values readStored();

signals:
    void changed();

private:
    void set(const Values& values);

    Values m_values;
};

}  // namespace olmo
