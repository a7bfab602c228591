#pragma once
// Fit arithmetic of the previews, the screen-sized view and the thumbnails: which reduced
// JPEG decoding scale to ask for, what size a picture is shown at and where a thumbnail is
// placed in its cell. Pure functions on plain sizes.

namespace olmo {

struct PixelSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// A rectangle given by its edges: right = left + width, bottom = top + height.
struct PlacedRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    friend bool operator==(const PlacedRect&, const PlacedRect&) = default;
};

// Denominator of the reduced decoding (8, 4, 2 or 1) for a picture `ratio` times wider than
// where it goes (ratio = width div target width).
int reductionForRatio(int ratio);

// Size a JPEG decoder produces at scale 1/denominator: each side divided, rounded up.
PixelSize decodedSize(PixelSize full, int denominator);

// Shrinks a size into a box, keeping the proportions; never enlarges. When the width is too
// large it becomes the box width first; then, if the (new) height is still too large, it
// becomes the box height. The other side becomes Round(box side / side * other side), to
// nearest with exact halves to the even neighbour (52.5 -> 52). Throws ImageMathError for an
// empty box.
PixelSize fitInside(PixelSize size, PixelSize box);

// What the main preview shows.
struct PreviewFit {
    int denominator = 1;  // decoding scale 1/denominator
    PixelSize decoded;    // the decoder's output at that scale
    PixelSize shown;      // the size the picture is shown at
    friend bool operator==(const PreviewFit&, const PreviewFit&) = default;
};

// Quality preview: scale from the width ratio (full width div panel width), then
// fitInside the panel. Throws ImageMathError for an empty panel, which the preview treats
// like any other load failure.
PreviewFit fitPreviewQuality(PixelSize full, PixelSize panel);

// Fast preview: half-scale decoding when the picture is more than 280 high or at least 371
// wide; shown at decoded size when that lies strictly inside the panel, otherwise fitted
// with a single-precision aspect ratio and truncated.
PreviewFit fitPreviewFast(PixelSize full, PixelSize panel);

// A picture larger than the screen on either axis is fitted to the screen width when it is
// wider than high, else to the screen height (single-precision ratio, truncated). Other
// pictures keep their size.
PixelSize fitToScreen(PixelSize picture, PixelSize screen);

// Thumbnail: the reduction ratio looks at the width only (width div cell width; 0 for an
// empty cell). The working copy is then reduced (JPEG scale or box reduction with
// reductionForRatio), fitted with fitInside the cell and centred by placeThumbnail.
int thumbnailRatio(int width, int cellWidth);
PlacedRect placeThumbnail(PixelSize fitted, PixelSize cell);

}  // namespace olmo
