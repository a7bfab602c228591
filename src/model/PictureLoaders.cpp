#include "model/PictureLoaders.h"

#include <QFile>
#include <exception>
#include <string>
#include <utility>

#include "codecs/ExifOrientation.h"
#include "codecs/JpegImage.h"
#include "codecs/Picture.h"
#include "imaging/Orientation.h"
#include "imaging/Stretch.h"

namespace olmo {

namespace {

struct Loaded {
    Bitmap bitmap;
    int fullWidth = 0;
    int fullHeight = 0;
};

// The Exif Orientation a request follows for a JPEG's data: 1 (as stored) when it ignores it.
int orientationOf(const JpegImage& jpeg, bool follow) {
    return follow ? readExifOrientation(jpeg.data()) : 1;
}

int orientationOf(const Picture& picture, bool follow) {
    const auto* jpeg = dynamic_cast<const JpegImage*>(picture.graphic());
    return jpeg ? orientationOf(*jpeg, follow) : 1;
}

// The fits are worked out on the upright size; the stored picture is decoded and scaled to
// the upright size with its axes exchanged back, and only the small result is turned.
Loaded upright(Bitmap bitmap, PixelSize full, int orientation) {
    orientBitmap(bitmap, orientation);
    const PixelSize shownFull = orientedSize(full, orientation);
    return {std::move(bitmap), shownFull.width, shownFull.height};
}

Loaded previewQuality(const std::string& file, PixelSize area, bool followExif) {
    JpegImage jpeg;
    jpeg.loadFromFile(file);
    const int orientation = orientationOf(jpeg, followExif);
    const PixelSize full{jpeg.fullWidth(), jpeg.fullHeight()};
    const PreviewFit fit = fitPreviewQuality(orientedSize(full, orientation), area);
    jpeg.setScale(JpegImage::scaleFor(fit.denominator));
    Bitmap bitmap = jpeg.decode();
    bitmap.convertTo24();
    const PixelSize stored = orientedSize(fit.shown, orientation);
    ResizeBitmap(bitmap, stored.width, stored.height);
    return upright(std::move(bitmap), full, orientation);
}

Loaded previewFast(const std::string& file, PixelSize area, bool followExif) {
    JpegImage jpeg;
    jpeg.loadFromFile(file);
    const int orientation = orientationOf(jpeg, followExif);
    const PixelSize full{jpeg.fullWidth(), jpeg.fullHeight()};
    const PreviewFit fit = fitPreviewFast(orientedSize(full, orientation), area);
    jpeg.setScale(JpegImage::scaleFor(fit.denominator));
    Bitmap decoded = jpeg.decode();
    decoded.convertTo24();
    const PixelSize shown = orientedSize(fit.shown, orientation);
    if (decoded.width() == shown.width && decoded.height() == shown.height)
        return upright(std::move(decoded), full, orientation);
    Bitmap stretched(shown.width, shown.height);
    stretchDraw(decoded, stretched, Rect{0, 0, shown.width, shown.height});
    return upright(std::move(stretched), full, orientation);
}

// The largest JPEG reduction whose decoded picture still covers size on both axes.
JpegImage::Scale coveringScale(PixelSize full, PixelSize size) {
    for (const int denominator : {8, 4, 2}) {
        const PixelSize decoded = decodedSize(full, denominator);
        if (decoded.width >= size.width && decoded.height >= size.height)
            return JpegImage::scaleFor(denominator);
    }
    return JpegImage::Scale::Full;
}

bool isJpegName(const std::string& file) {
    const std::string extension = upperExtension(file);
    return extension == "JPG" || extension == "JPEG" || extension == "JPE";
}

// A JPEG reduced to the screen is decoded at the smallest scale that still covers the size
// it is shown at, then stretched: the same size as a stretch of the full picture, at a
// fraction of the decoding work for a photo many times larger than the screen.
Loaded fittedJpegToScreen(const std::string& file, PixelSize screen, bool followExif) {
    JpegImage jpeg;
    jpeg.loadFromFile(file);
    const int orientation = orientationOf(jpeg, followExif);
    const PixelSize full{jpeg.fullWidth(), jpeg.fullHeight()};
    const PixelSize fit =
        orientedSize(fitToScreen(orientedSize(full, orientation), screen), orientation);
    jpeg.setScale(coveringScale(full, fit));
    Bitmap decoded = jpeg.decode();
    if (decoded.width() == fit.width && decoded.height() == fit.height) {
        decoded.convertTo24();
        return upright(std::move(decoded), full, orientation);
    }
    Bitmap bitmap(fit.width, fit.height);
    stretchDraw(decoded, bitmap, Rect{0, 0, fit.width, fit.height});
    return upright(std::move(bitmap), full, orientation);
}

Loaded fittedToScreen(const std::string& file, PixelSize screen, bool followExif) {
    if (isJpegName(file)) return fittedJpegToScreen(file, screen, followExif);
    Picture picture;
    picture.loadFromFile(file);
    const int orientation = orientationOf(picture, followExif);
    const PixelSize full{picture.width(), picture.height()};
    const PixelSize fit =
        orientedSize(fitToScreen(orientedSize(full, orientation), screen), orientation);
    Bitmap bitmap(fit.width, fit.height);
    picture.draw(bitmap, Rect{0, 0, fit.width, fit.height});
    return upright(std::move(bitmap), full, orientation);
}

Loaded fullSize(const std::string& file, bool followExif) {
    try {
        JpegImage jpeg;
        jpeg.loadFromFile(file);
        Bitmap bitmap = jpeg.decode();
        bitmap.convertTo24();
        return upright(std::move(bitmap), {jpeg.fullWidth(), jpeg.fullHeight()},
                       orientationOf(jpeg, followExif));
    } catch (const std::exception&) {
        // Not a JPEG we can decode: try every registered format below.
    }
    Picture picture;
    picture.loadFromFile(file);
    Bitmap bitmap(picture.width(), picture.height());
    picture.draw(bitmap, Rect{0, 0, picture.width(), picture.height()});
    return {std::move(bitmap), picture.width(), picture.height()};
}

Loaded load(const std::string& file, const PictureRequest& request) {
    switch (request.fit) {
        case PictureFit::PreviewQuality:
            return previewQuality(file, request.target, request.exifOrientation);
        case PictureFit::PreviewFast:
            return previewFast(file, request.target, request.exifOrientation);
        case PictureFit::FitScreen:
            return fittedToScreen(file, request.target, request.exifOrientation);
        case PictureFit::FullSize:
            break;
    }
    return fullSize(file, request.exifOrientation);
}

}  // namespace

PictureResult loadPicture(const PictureRequest& request) {
    PictureResult result;
    result.request = request;
    try {
        Loaded loaded = load(QFile::encodeName(request.path).toStdString(), request);
        result.bitmap = std::make_shared<const Bitmap>(std::move(loaded.bitmap));
        result.fullWidth = loaded.fullWidth;
        result.fullHeight = loaded.fullHeight;
    } catch (const std::exception&) {
        // Unreadable, not a picture, or too large to hold: the result stays empty.
    }
    return result;
}

Bitmap loadFullSizeBitmap(const QString& path, bool exifOrientation) {
    try {
        return fullSize(QFile::encodeName(path).toStdString(), exifOrientation).bitmap;
    } catch (const std::exception&) {
        return {};  // unreadable, not a picture, or too large to hold
    }
}

}  // namespace olmo
