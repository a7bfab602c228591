#include "imaging/Thumbnail.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "imaging/BoxReduce.h"
#include "imaging/Errors.h"
#include "imaging/Stretch.h"

namespace olmo {

namespace {

// Makes the cell a 24-bit bitmap of its own size with every pixel the background colour.
void fillCell(Bitmap& cell, Rgb background) {
    if (cell.isEmpty()) throw ImageMathError("Division by zero: empty thumbnail cell");
    if (cell.pixelFormat() != PixelFormat::pf24bit)
        cell.reset(cell.width(), cell.height(), PixelFormat::pf24bit);
    std::uint8_t* first = cell.scanLine(0);
    for (int x = 0; x < cell.width(); ++x) {
        first[3 * x] = background.blue;
        first[3 * x + 1] = background.green;
        first[3 * x + 2] = background.red;
    }
    for (int y = 1; y < cell.height(); ++y)
        std::memcpy(cell.scanLine(y), first, static_cast<std::size_t>(cell.width()) * 3);
}

struct Prepared {
    Bitmap picture;  // the working copy after the pre-reduction
    PlacedRect placed;
};

// Steps shared by both renderers: background, pre-reduction by the width ratio, fit and
// placement.
Prepared prepare(Bitmap& cell, const ThumbnailPicture& picture, Rgb background) {
    fillCell(cell, background);
    const PixelSize box{cell.width(), cell.height()};
    const int denominator = reductionForRatio(thumbnailRatio(picture.size.width, box.width));
    Prepared p{picture.reduced(denominator), {}};
    PixelSize fitted = fitInside({p.picture.width(), p.picture.height()}, box);
    fitted.width = std::max(fitted.width, 1);
    fitted.height = std::max(fitted.height, 1);
    p.placed = placeThumbnail(fitted, box);
    return p;
}

// Copies a 24-bit picture unscaled into the cell at (left, top); it fits by construction.
void drawAt(const Bitmap& picture, Bitmap& cell, int left, int top) {
    const std::size_t bytes = static_cast<std::size_t>(picture.width()) * 3;
    for (int y = 0; y < picture.height(); ++y)
        std::memcpy(cell.scanLine(top + y) + static_cast<std::size_t>(left) * 3,
                    picture.scanLine(y), bytes);
}

}  // namespace

ThumbnailPicture boxReducedPicture(const Bitmap& bitmap) {
    return {{bitmap.width(), bitmap.height()}, [&bitmap](int denominator) {
                Bitmap copy = bitmap;
                if (denominator >= 8)
                    BoxReduce8(copy);
                else if (denominator >= 4)
                    BoxReduce4(copy);
                else if (denominator >= 2)
                    BoxReduce2(copy);
                return copy;
            }};
}

ThumbnailPicture unreducedPicture(const Bitmap& bitmap) {
    return {{bitmap.width(), bitmap.height()}, [&bitmap](int) { return bitmap; }};
}

PlacedRect RenderThumbnailSmooth(Bitmap& cell, const ThumbnailPicture& picture, Rgb background,
                                 bool sharpen) {
    Prepared p = prepare(cell, picture, background);
    Bitmap& work = p.picture;
    // A box reduction of a picture only a few rows high leaves nothing to draw.
    if (work.isEmpty()) return p.placed;
    work.convertTo24();
    ResizeBitmap(work, p.placed.right - p.placed.left, p.placed.bottom - p.placed.top);
    if (sharpen) work = Convolve3x3(std::move(work), kSharpenKernel);
    drawAt(work, cell, p.placed.left, p.placed.top);
    return p.placed;
}

PlacedRect RenderThumbnailFast(Bitmap& cell, const ThumbnailPicture& picture, Rgb background) {
    const Prepared p = prepare(cell, picture, background);
    StretchNearest(p.picture, cell, p.placed.left, p.placed.top, p.placed.right - p.placed.left,
                   p.placed.bottom - p.placed.top);
    return p.placed;
}

int catalogCellSize(int catalogSize) {
    switch (catalogSize) {
        case 48:
        case 60:
            return catalogSize;
        case 84:
            return 78;
        default:
            return 70;
    }
}

}  // namespace olmo
