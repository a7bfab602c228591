#pragma once
// Geometric operations on a Bitmap: the one resize routine of the program and the quarter
// turns, half turn and mirrorings of the editor.
//
// The resize is separable: the width is changed first, then the height. Each axis either
// enlarges (cubic Lagrange inside, linear next to the edges) or reduces (area average), in
// 16.16 fixed point. Reductions run on the fastest vector kernel the processor has
// (ReduceKernels.h), which gives the same bytes as the plain loops. All operations work on
// 24-bit pixels, leave an empty bitmap alone and call changed() once when they have changed a
// bitmap.

#include "imaging/Bitmap.h"
#include "imaging/Fit.h"

namespace olmo {

// Resamples the bitmap in place to width x height; converts it to 24 bits first. An axis
// whose size does not change is left untouched. A target size of zero or below on an axis
// that changes throws ImageMathError, and the bitmap is then left as it was.
void ResizeBitmap(Bitmap& bitmap, int width, int height);

// The part `region` of what ResizeBitmap would make of source at width x height, pixel for
// pixel, without making the rest: the same passes with the same weights, run only over the
// rows and columns the region needs. Costs time and memory in proportion to the region, so
// a view can show a few screens of a picture zoomed far beyond what fits in memory. source
// must be 24-bit (ImageContractError otherwise). The region is clipped to the target; an
// empty intersection or an empty source gives an empty bitmap. Sizes are checked as
// ResizeBitmap checks them.
Bitmap ResizeBitmapRegion(const Bitmap& source, int width, int height, PlacedRect region);

// Plain nearest-neighbour stretch of source into the rectangle (left, top, width, height) of
// a 24-bit target, clipped to the target; a source of another format is read as 24 bits.
// A non-24-bit target throws ImageContractError; an empty source or rectangle does nothing.
// The target is not notified.
void StretchNearest(const Bitmap& source, Bitmap& target, int left, int top, int width, int height);

// The four passes of ResizeBitmap. Source and destination are 24-bit; the destination is
// already sized (same height and larger or smaller width, or same width and larger or
// smaller height). A destination of size 0 on the reduced axis throws ImageMathError; any
// other mismatch throws ImageContractError. The destination is notified once.
void EnlargeWidth(const Bitmap& source, Bitmap& destination);
void ReduceWidth(const Bitmap& source, Bitmap& destination);
void EnlargeHeight(const Bitmap& source, Bitmap& destination);
void ReduceHeight(const Bitmap& source, Bitmap& destination);

// Left and right exchanged.
void MirrorHorizontal(Bitmap& bitmap);
// Top and bottom exchanged.
void MirrorVertical(Bitmap& bitmap);
// Quarter turn; width and height exchange. Clockwise puts the old top-left corner at the
// top-right, anticlockwise at the bottom-left.
void Rotate90(Bitmap& bitmap, bool clockwise);
// Half turn.
void Rotate180(Bitmap& bitmap);

}  // namespace olmo
