#pragma once
// Small file helpers for tests that work on real temporary folders.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "codecs/JpegImage.h"
#include "imaging/Bitmap.h"

namespace olmo::testing {

inline void put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

inline QByteArray get(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The plain files of a folder (hidden ones too), sorted by name.
inline QStringList names(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// A width x height JPEG whose first column darkens row by row (so that turns and crops show).
inline void writeJpeg(const QString& path, int width, int height, int quality = 50) {
    Bitmap bitmap(width, height);
    for (int y = 0; y < height; ++y) bitmap.scanLine(y)[0] = static_cast<std::uint8_t>(y);
    const std::vector<std::uint8_t> bytes = JpegImage::encode(bitmap, quality);
    put(path, QByteArray(reinterpret_cast<const char*>(bytes.data()),
                         static_cast<qsizetype>(bytes.size())));
}

}  // namespace olmo::testing
