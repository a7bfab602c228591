#pragma once
// The placeholder picture shown in place of a file that cannot be loaded: a white field with
// the black outline of a sheet of paper whose top-right corner is folded.

#include "imaging/Bitmap.h"

namespace olmo {

// A fresh copy of the placeholder: 70 x 70 pixels, 1 bit per pixel with the palette
// black (index 0), white (index 1). The outline spans columns 15 to 52 and rows 12 to 59.
Bitmap fileBmpPlaceholder();

}  // namespace olmo
