#pragma once
// The picture loaders of the windows as plain functions: the main preview's quality and fast
// loaders, the screen-fitted loader of the full-screen view, slideshow and catalogue, and the
// full-size loader of the editor. They run on any thread (PictureService calls them on its
// workers) and never throw: a file that cannot be read or decoded gives a result without a
// bitmap, and the caller decides what to show instead.

#include <QMetaType>
#include <QString>
#include <memory>

#include "imaging/Bitmap.h"
#include "imaging/Fit.h"

namespace olmo {

enum class PictureFit {
    PreviewQuality,  // the main preview's quality loader: scaled decode + ResizeBitmap to the fit
    PreviewFast,     // the main preview's fast loader: scaled decode + stretchDraw to the fit
    FitScreen,       // any registered picture, reduced to the target (screen) size
    FullSize,        // a JPEG, or any registered picture, at full size, 24-bit
};

struct PictureRequest {
    QString path;
    PictureFit fit = PictureFit::PreviewQuality;
    PixelSize target;  // preview area or screen size; ignored for FullSize
    // Stand a JPEG upright by its Exif Orientation: the fit is worked out on the upright
    // size, the decoded picture turned or mirrored, and the full size reported upright.
    bool exifOrientation = false;
};

struct PictureResult {
    PictureRequest request;
    std::shared_ptr<const Bitmap> bitmap;  // null when the file could not be decoded
    int fullWidth = 0, fullHeight = 0;     // the picture's full pixel size (0 x 0 on failure)
    bool ok() const { return bitmap != nullptr; }
};

// Loads the request's file at its fit; every result bitmap is 24-bit.
//  - PreviewQuality: the JPEG decoded at the reduced scale for the width ratio, then resized
//    with ResizeBitmap to fitPreviewQuality's size.
//  - PreviewFast: the JPEG decoded at half scale when it is large, then stretched (nearest
//    neighbour) to fitPreviewFast's size unless that is the decoded size.
//  - FitScreen: any registered picture, drawn stretched into fitToScreen's size.
//  - FullSize: the file as a JPEG, or failing that as any registered picture, at its size.
// fullWidth and fullHeight are the picture's own size (upright when the request follows the
// Exif Orientation); both 0 when the load failed. Only JPEG files carry an orientation; a
// missing or damaged Exif block counts as upright.
PictureResult loadPicture(const PictureRequest& request);

// The FullSize load as a bitmap of the caller's own: an empty bitmap when the file could not
// be read or decoded. The editor's rebuild starts from it.
Bitmap loadFullSizeBitmap(const QString& path, bool exifOrientation);

}  // namespace olmo

Q_DECLARE_METATYPE(olmo::PictureResult)
