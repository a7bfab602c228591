#pragma once
// Integer box reductions by 2, 4 and 8, used to shrink a large bitmap cheaply before it is
// fitted into a thumbnail cell.

#include "imaging/Bitmap.h"

namespace olmo {

// Converts the bitmap to 24 bits and replaces it by one of (width div k) x (height div k)
// pixels, each the truncated mean of a k x k block; rows and columns that do not fill a
// whole block are dropped. An empty bitmap is left alone; otherwise changed() is called once.
void BoxReduce2(Bitmap& bitmap);
void BoxReduce4(Bitmap& bitmap);
void BoxReduce8(Bitmap& bitmap);

}  // namespace olmo
