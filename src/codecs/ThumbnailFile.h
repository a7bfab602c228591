#pragma once
// Thumbnails of files: how a file becomes a picture for the thumbnail renderers, with the
// placeholder for files that are no picture. The catalogue, the open dialog and
// `olmo-tool thumbs` all come through here.

#include <string>
#include <string_view>

#include "codecs/Picture.h"
#include "imaging/Bitmap.h"
#include "imaging/ColorFilters.h"
#include "imaging/Fit.h"
#include "imaging/Thumbnail.h"

namespace olmo {

// How thumbnails look.
struct ThumbnailStyle {
    PixelSize cell{70, 70};
    bool smooth = true;   // RenderThumbnailSmooth, else RenderThumbnailFast
    bool sharpen = true;  // the smooth renderer's sharpening
    Rgb background{0xF0, 0xF0, 0xF0};
    // JPEGs stand upright by their Exif Orientation (the reduction looks at the upright
    // width); otherwise their stored pixels are used.
    bool exifOrientation = false;

    bool operator==(const ThumbnailStyle&) const = default;
};

struct Thumbnail {
    Bitmap cell;           // 24-bit, cell size
    PlacedRect placed;     // where the picture went in the cell
    bool decoded = false;  // false: the placeholder stands in for the file
};

// The renderers' view of a loaded graphic: a JPEG decodes at the reduced scale (and is
// stood upright at that small size by `orientation`, 1 ... 8), a BMP picture or an icon
// (extension "ICO") is box-reduced, other graphics are not reduced. The graphic must outlive
// the returned value.
ThumbnailPicture thumbnailPictureOf(const Graphic& graphic, std::string_view extension = {},
                                    int orientation = 1);

// Renders an already loaded graphic into the cell with the style's renderer; returns where
// the picture went. Throws what the decoder throws.
PlacedRect renderThumbnail(Bitmap& cell, const Graphic& graphic, const ThumbnailStyle& style,
                           std::string_view extension = {}, int orientation = 1);

// The thumbnail of a file. A JPEG (".jpg", ".jpeg", ".jpe") is opened by its header and
// decoded at the reduced scale; other extensions load through the registry. A file that is
// no valid picture (a bad header, undecodable data, an unknown extension) gets the
// placeholder, unless it is not an icon and its bytes read as a BMP picture, which is then
// shown. Anything else throws (ImageIoError for a file that cannot be read, std::bad_alloc)
// and the caller stops.
Thumbnail renderThumbnailFile(const std::string& path, const ThumbnailStyle& style,
                              const PictureRegistry& registry = PictureRegistry::instance());

}  // namespace olmo
