/*
 * Turns Exif Orientation values into the lossless turns and mirrors of Stretch.h. orientedSize
 * swaps width and height for 5 to 8; orientBitmap applies one operation, or two for 5 and 7.
 */
#include "imaging/Orientation.h"

#include "imaging/Stretch.h"

namespace olmo {

bool orientationSwapsAxes(int orientation) {
    return orientation >= 5 && orientation <= 8;
}

PixelSize orientedSize(PixelSize stored, int orientation) {
    if (orientationSwapsAxes(orientation)) return {stored.height, stored.width};
    return stored;
}

void orientBitmap(Bitmap& bitmap, int orientation) {
    switch (orientation) {
        case 2:
            MirrorHorizontal(bitmap);
            break;
        case 3:
            Rotate180(bitmap);
            break;
        case 4:
            MirrorVertical(bitmap);
            break;
        // The turn must come before the mirror: the other order would give the opposite diagonal.
        case 5:  // transpose: the stored rows become the columns
            Rotate90(bitmap, true);
            MirrorHorizontal(bitmap);
            break;
        case 6:
            Rotate90(bitmap, true);
            break;
        case 7:  // transverse: transposed about the other diagonal
            Rotate90(bitmap, true);
            MirrorVertical(bitmap);
            break;
        case 8:
            Rotate90(bitmap, false);
            break;
        // Covers 1 and every out-of-range value, so the bitmap is left alone and no observer is
        // notified.
        default:
            break;
    }
}

}  // namespace olmo
