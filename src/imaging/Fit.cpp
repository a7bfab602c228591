#include "imaging/Fit.h"

#include <cstdint>

#include "imaging/Errors.h"

namespace olmo {

namespace {

// Trunc: toward zero.
int toInt(long double v) {
    return static_cast<int>(v);
}

// Round(a / b * c) for a, c >= 0 and b > 0, to nearest with exact halves to the even
// neighbour. Done on the exact quotient a * c / b: evaluated in floating point, a product
// that is mathematically a half can come out a hair above it (70 / 260 * 195 gives
// 52.500000000000000003 in extended precision and would round to 53).
int roundedScale(int a, int b, int c) {
    const std::int64_t n = static_cast<std::int64_t>(a) * c;
    const std::int64_t q = n / b;
    const std::int64_t twice = 2 * (n % b);
    if (twice > b || (twice == b && q % 2 != 0)) return static_cast<int>(q + 1);
    return static_cast<int>(q);
}

}  // namespace

int reductionForRatio(int ratio) {
    if (ratio >= 8) return 8;
    if (ratio >= 4) return 4;
    if (ratio >= 2) return 2;
    return 1;
}

PixelSize decodedSize(PixelSize full, int denominator) {
    if (denominator <= 1) return full;
    return {(full.width + denominator - 1) / denominator,
            (full.height + denominator - 1) / denominator};
}

PixelSize fitInside(PixelSize size, PixelSize box) {
    if (box.width <= 0 || box.height <= 0) throw ImageMathError("Division by zero: empty box");
    int w = size.width;
    int h = size.height;
    if (w > box.width) {
        h = roundedScale(box.width, w, h);
        w = box.width;
    }
    if (h > box.height) {
        w = roundedScale(box.height, h, w);
        h = box.height;
    }
    return {w, h};
}

PreviewFit fitPreviewQuality(PixelSize full, PixelSize panel) {
    if (panel.width <= 0 || panel.height <= 0)
        throw ImageMathError("Division by zero: empty preview area");
    PreviewFit fit;
    fit.denominator = reductionForRatio(full.width / panel.width);
    fit.decoded = decodedSize(full, fit.denominator);
    fit.shown = fitInside(fit.decoded, panel);
    return fit;
}

PreviewFit fitPreviewFast(PixelSize full, PixelSize panel) {
    PreviewFit fit;
    if (full.height > 280 || full.width >= 371) fit.denominator = 2;
    fit.decoded = decodedSize(full, fit.denominator);
    const int w = fit.decoded.width;
    const int h = fit.decoded.height;
    if ((w < panel.width && h < panel.height) || w <= 0 || h <= 0) {
        fit.shown = fit.decoded;
        return fit;
    }
    // The aspect ratio is held in single precision; the rest is extended.
    const float ratio = static_cast<float>(static_cast<long double>(w) / h);
    const int base = (w - h > 0 && w - h < 80) ? panel.height : panel.width;
    long double sw = base;
    long double sh = base / static_cast<long double>(ratio);
    if (sh > panel.height) {
        sh = panel.height;
        sw = static_cast<long double>(ratio) * panel.height;
    }
    fit.shown = {toInt(sw), toInt(sh)};
    if (fit.shown.width < 0 || fit.shown.height < 0) fit.shown = {0, 0};
    return fit;
}

PixelSize fitToScreen(PixelSize picture, PixelSize screen) {
    if (picture.width <= 0 || picture.height <= 0) return picture;
    if (picture.width <= screen.width && picture.height <= screen.height) return picture;
    const float ratio =
        static_cast<float>(static_cast<long double>(picture.width) / picture.height);
    if (ratio > 1) return {screen.width, toInt(screen.width / static_cast<long double>(ratio))};
    return {toInt(screen.height * static_cast<long double>(ratio)), screen.height};
}

int thumbnailRatio(int width, int cellWidth) {
    return cellWidth > 0 ? width / cellWidth : 0;
}

PlacedRect placeThumbnail(PixelSize fitted, PixelSize cell) {
    const int x = (cell.width - fitted.width) / 2;
    const int y = (cell.height - fitted.height) / 2;
    return {x, y, x + fitted.width, y + fitted.height};
}

}  // namespace olmo
