#pragma once
// Standing a picture the right way up from an Exif Orientation value (1 ... 8; see
// codecs/ExifOrientation.h), with the lossless turns and mirrors of Stretch.h.

#include "imaging/Bitmap.h"
#include "imaging/Fit.h"

namespace olmo {

// True for the orientations whose upright picture has width and height exchanged (5 ... 8).
bool orientationSwapsAxes(int orientation);

// The upright size of a stored size; also the stored size of an upright one.
PixelSize orientedSize(PixelSize stored, int orientation);

// Turns and mirrors the stored pixels so that they stand upright. 1 and values outside
// 1 ... 8 leave the bitmap as it is; any other value converts it to 24 bits. Observers hear
// once from each turn or mirror applied (twice for 5 and 7).
void orientBitmap(Bitmap& bitmap, int orientation);

}  // namespace olmo
