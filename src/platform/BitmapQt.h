#pragma once
// The Qt side of Bitmap: QImage views of a bitmap's pixels and copies between the two.
//
// Lifetime of a view: a view reads (or writes) the bitmap's own memory. It is valid while the
// bitmap exists and is not reallocated: reset(), setPixelFormat()/convertTo24(), assigning
// to or moving from the bitmap all invalidate it. Keep views short-lived (build one for a
// paint event, use it, drop it) and never store one beside a bitmap that may change format.

#include <QImage>

#include "imaging/Bitmap.h"

namespace olmo {

// True for the formats a view can show without copying: 24-bit (Format_BGR888), 8-bit
// (Format_Indexed8), 1-bit (Format_Mono), 15-bit (Format_RGB555), 16-bit (Format_RGB16).
bool hasQImageView(PixelFormat format);

// A read-only QImage over the bitmap's pixels, with no copy. The palette of an indexed bitmap
// becomes the colour table (padded with black to the full index range, so that no pixel
// value reads past it). Any non-const use of the QImage makes it detach into a copy, so the
// view never writes the bitmap. Formats without a view (4 and 32 bits) give a converted copy.
// An empty bitmap gives a null image.
QImage qimageView(const Bitmap& bitmap);

// A QImage that writes into the bitmap's pixels (for example a QPainter drawing on a 24-bit
// bitmap). The caller calls bitmap.changed() when done. Throws std::invalid_argument for a
// format without a view.
QImage qimageWritableView(Bitmap& bitmap);

// A deep copy as a QImage that owns its pixels, in the view's format.
QImage toQImage(const Bitmap& bitmap);

// A 24-bit copy of any QImage; alpha is dropped (the colour channels are kept as they are).
// A null image gives an empty bitmap. Throws InvalidImageError above Bitmap::kMaxPixels.
Bitmap bitmapFromQImage(const QImage& image);

}  // namespace olmo
