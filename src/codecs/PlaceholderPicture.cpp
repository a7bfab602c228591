#include "codecs/PlaceholderPicture.h"

#include <cstring>

namespace olmo {

namespace {

constexpr int kSize = 70;
constexpr int kLeft = 15;
constexpr int kRight = 52;
constexpr int kTop = 12;
constexpr int kBottom = 59;
constexpr int kFold = 10;  // the folded corner is kFold pixels deep in both directions

void setBlack(Bitmap& bitmap, int x, int y) {
    bitmap.scanLine(y)[x >> 3] &= static_cast<std::uint8_t>(~(0x80 >> (x & 7)));
}

}  // namespace

Bitmap fileBmpPlaceholder() {
    Bitmap bitmap(kSize, kSize, PixelFormat::pf1bit);
    bitmap.setPalette({{0, 0, 0, 0}, {255, 255, 255, 0}});
    for (int y = 0; y < kSize; ++y) std::memset(bitmap.scanLine(y), 0xFF, bitmap.stride());

    const int foldX = kRight - kFold;
    const int foldY = kTop + kFold;
    for (int y = kTop; y <= kBottom; ++y) setBlack(bitmap, kLeft, y);    // left edge
    for (int x = kLeft; x <= kRight; ++x) setBlack(bitmap, x, kBottom);  // bottom edge
    for (int x = kLeft; x <= foldX; ++x) setBlack(bitmap, x, kTop);      // top edge up to the fold
    for (int y = foldY; y <= kBottom; ++y) setBlack(bitmap, kRight, y);  // right edge below it
    for (int i = 0; i <= kFold; ++i) {
        setBlack(bitmap, foldX + i, kTop + i);  // the diagonal crease
        setBlack(bitmap, foldX, kTop + i);      // the folded-over flap: down ...
        setBlack(bitmap, foldX + i, foldY);     // ... and across to the right edge
    }
    return bitmap;
}

}  // namespace olmo
