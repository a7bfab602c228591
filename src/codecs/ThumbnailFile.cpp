#include "codecs/ThumbnailFile.h"

#include <memory>
#include <utility>
#include <vector>

#include "codecs/Bmp.h"
#include "codecs/ExifOrientation.h"
#include "codecs/JpegImage.h"
#include "codecs/PlaceholderPicture.h"
#include "imaging/Errors.h"
#include "imaging/Orientation.h"

namespace olmo {

namespace {

bool isJpegExtension(std::string_view extension) {
    return extension == "JPG" || extension == "JPEG" || extension == "JPE";
}

// A loaded file.
struct Loaded {
    std::unique_ptr<Graphic> graphic;
    int orientation = 1;
};

// Opens the file the way the thumbnail needs it: a JPEG by its header only.
Loaded load(const std::string& path, std::string_view extension, const ThumbnailStyle& style,
            const PictureRegistry& registry) {
    Loaded loaded;
    if (isJpegExtension(extension)) {
        auto jpeg = std::make_unique<JpegImage>();
        jpeg->loadFromFile(path);
        if (style.exifOrientation) loaded.orientation = readExifOrientation(jpeg->data());
        loaded.graphic = std::move(jpeg);
        return loaded;
    }
    Picture picture;
    picture.loadFromFile(path, registry);
    loaded.graphic = picture.takeGraphic();
    return loaded;
}

// The invalid-image path: an icon gets the placeholder at once; any other file is tried as
// BMP data held in memory before it does.
std::unique_ptr<Graphic> bmpFromMemory(const std::string& path, std::string_view extension) {
    if (extension == "ICO") return nullptr;
    const std::vector<std::uint8_t> bytes = readFileBytes(path);
    try {
        return std::make_unique<BmpGraphic>(decodeBmp(bytes));
    } catch (const InvalidImageError&) {
        return nullptr;
    }
}

Thumbnail placeholderThumbnail(const ThumbnailStyle& style) {
    const BmpGraphic placeholder(fileBmpPlaceholder());
    Thumbnail t{Bitmap(style.cell.width, style.cell.height), {}, false};
    t.placed = renderThumbnail(t.cell, placeholder, style, "BMP");
    return t;
}

}  // namespace

ThumbnailPicture thumbnailPictureOf(const Graphic& graphic, std::string_view extension,
                                    int orientation) {
    if (const auto* jpeg = dynamic_cast<const JpegImage*>(&graphic)) {
        const PixelSize full{jpeg->fullWidth(), jpeg->fullHeight()};
        return {orientedSize(full, orientation), [jpeg, orientation](int denominator) {
                    Bitmap bitmap = jpeg->decode(JpegImage::scaleFor(denominator));
                    orientBitmap(bitmap, orientation);
                    return bitmap;
                }};
    }
    if (const auto* bmp = dynamic_cast<const BmpGraphic*>(&graphic))
        return boxReducedPicture(bmp->bitmap());
    // An icon is drawn into a bitmap of its size first and then reduced like one; other
    // graphics are used as they are.
    const bool icon = extension == "ICO";
    return {{graphic.width(), graphic.height()}, [&graphic, icon](int denominator) {
                Bitmap bitmap = graphic.toBitmap();
                if (!icon) return bitmap;
                return boxReducedPicture(bitmap).reduced(denominator);
            }};
}

PlacedRect renderThumbnail(Bitmap& cell, const Graphic& graphic, const ThumbnailStyle& style,
                           std::string_view extension, int orientation) {
    const ThumbnailPicture picture = thumbnailPictureOf(graphic, extension, orientation);
    if (style.smooth) return RenderThumbnailSmooth(cell, picture, style.background, style.sharpen);
    return RenderThumbnailFast(cell, picture, style.background);
}

Thumbnail renderThumbnailFile(const std::string& path, const ThumbnailStyle& style,
                              const PictureRegistry& registry) {
    std::string extension = upperExtension(path);
    Loaded loaded;
    try {
        loaded = load(path, extension, style, registry);
    } catch (const InvalidImageError&) {
        loaded.graphic = bmpFromMemory(path, extension);
        if (!loaded.graphic) return placeholderThumbnail(style);
        extension = "BMP";
    }
    Thumbnail t{Bitmap(style.cell.width, style.cell.height), {}, true};
    try {
        t.placed = renderThumbnail(t.cell, *loaded.graphic, style, extension, loaded.orientation);
    } catch (const InvalidImageError&) {
        // The header was accepted but the data cannot be decoded: no picture either.
        return placeholderThumbnail(style);
    }
    return t;
}

}  // namespace olmo
