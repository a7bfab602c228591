#pragma once
// Folders of small pictures for the thumbnail service and cache tests.

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <vector>

#include "codecs/Bmp.h"
#include "codecs/JpegImage.h"
#include "imaging/Bitmap.h"

namespace olmo::testing {

// Ramps with texture in a colour of its own per seed, so every file renders differently.
inline Bitmap photoLike(int w, int h, int seed = 0) {
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = b.scanLine(y) + 3 * x;
            p[0] = static_cast<std::uint8_t>(x * 255 / w + seed * 31);
            p[1] = static_cast<std::uint8_t>(y * 255 / h);
            p[2] = static_cast<std::uint8_t>(((x / 7) ^ (y / 5)) * 37 + seed);
        }
    return b;
}

inline void writeBytes(const QString& path, const std::vector<std::uint8_t>& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return;
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

inline std::string local(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// n files of several sizes and kinds in folder: JPEGs (landscape, portrait, smaller than a
// cell), BMP data under a .jpg name and text under a .jpg name.
inline QStringList mixedPictures(const QString& folder, int n) {
    const PixelSize sizes[] = {{640, 480}, {300, 400}, {60, 40}, {1000, 250}, {143, 107}};
    QStringList paths;
    for (int i = 0; i < n; ++i) {
        const QString path = folder + QStringLiteral("/p%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
        const PixelSize s = sizes[i % 5];
        if (i % 7 == 3)
            writeBytes(path, encodeBmp(photoLike(s.width, s.height, i)));
        else if (i % 7 == 5)
            writeBytes(path, {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'});
        else
            writeBytes(path, JpegImage::encode(photoLike(s.width, s.height, i)));
        paths << path;
    }
    return paths;
}

}  // namespace olmo::testing
