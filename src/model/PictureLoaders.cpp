#include "model/PictureLoaders.h"

#include <QFile>
#include <exception>
#include <string>
#include <utility>

#include "codecs/JpegImage.h"
#include "codecs/Picture.h"
#include "imaging/Stretch.h"

namespace olmo {

namespace {

struct Loaded {
    Bitmap bitmap;
    int fullWidth = 0;
    int fullHeight = 0;
};

JpegImage::Scale scaleFor(int denominator) {
    switch (denominator) {
        case 8:
            return JpegImage::Scale::Eighth;
        case 4:
            return JpegImage::Scale::Quarter;
        case 2:
            return JpegImage::Scale::Half;
        default:
            return JpegImage::Scale::Full;
    }
}

Loaded previewQuality(const std::string& file, PixelSize area) {
    JpegImage jpeg;
    jpeg.loadFromFile(file);
    const PreviewFit fit = fitPreviewQuality({jpeg.fullWidth(), jpeg.fullHeight()}, area);
    jpeg.setScale(scaleFor(fit.denominator));
    Bitmap bitmap = jpeg.decode();
    bitmap.convertTo24();
    ResizeBitmap(bitmap, fit.shown.width, fit.shown.height);
    return {std::move(bitmap), jpeg.fullWidth(), jpeg.fullHeight()};
}

Loaded previewFast(const std::string& file, PixelSize area) {
    JpegImage jpeg;
    jpeg.loadFromFile(file);
    const PreviewFit fit = fitPreviewFast({jpeg.fullWidth(), jpeg.fullHeight()}, area);
    jpeg.setScale(scaleFor(fit.denominator));
    Bitmap decoded = jpeg.decode();
    decoded.convertTo24();
    const PixelSize shown = fit.shown;
    if (decoded.width() == shown.width && decoded.height() == shown.height)
        return {std::move(decoded), jpeg.fullWidth(), jpeg.fullHeight()};
    Bitmap stretched(shown.width, shown.height);
    stretchDraw(decoded, stretched, Rect{0, 0, shown.width, shown.height});
    return {std::move(stretched), jpeg.fullWidth(), jpeg.fullHeight()};
}

Loaded fittedToScreen(const std::string& file, PixelSize screen) {
    Picture picture;
    picture.loadFromFile(file);
    const PixelSize fit = fitToScreen({picture.width(), picture.height()}, screen);
    Bitmap bitmap(fit.width, fit.height);
    picture.draw(bitmap, Rect{0, 0, fit.width, fit.height});
    return {std::move(bitmap), picture.width(), picture.height()};
}

Loaded fullSize(const std::string& file) {
    try {
        JpegImage jpeg;
        jpeg.loadFromFile(file);
        Bitmap bitmap = jpeg.decode();
        bitmap.convertTo24();
        return {std::move(bitmap), jpeg.fullWidth(), jpeg.fullHeight()};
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
            return previewQuality(file, request.target);
        case PictureFit::PreviewFast:
            return previewFast(file, request.target);
        case PictureFit::FitScreen:
            return fittedToScreen(file, request.target);
        case PictureFit::FullSize:
            break;
    }
    return fullSize(file);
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

}  // namespace olmo
