// The loaders with the Exif Orientation followed: the public photos stored in every
// orientation all show the same upright picture at every fit, the flag off shows the stored
// pixels, and damaged Exif blocks show the stored pixels without an error.

#include <gtest/gtest.h>

#include <QString>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "codecs/Picture.h"
#include "model/PictureLoaders.h"
#include "model/PictureService.h"

using namespace olmo;

namespace {

const QString kPhotos = QStringLiteral(OLMO_TEST_DATA "/jpeg/exif-orientation/");
const QString kGenerated = QStringLiteral(OLMO_TEST_DATA "/jpeg/generated/");

// Mean absolute difference of two 24-bit pictures of the same size, taken over the means of
// 8 x 8 blocks: the plain stretches sample a mirrored picture at other pixels than the
// upright one, which on fine texture differs pixel by pixel but not block by block.
double meanDifference(const Bitmap& a, const Bitmap& b) {
    constexpr int kBlock = 8;
    double sum = 0;
    int blocks = 0;
    for (int by = 0; by + kBlock <= a.height(); by += kBlock) {
        for (int bx = 0; bx + kBlock <= a.width(); bx += kBlock) {
            for (int c = 0; c < 3; ++c) {
                int delta = 0;
                for (int y = by; y < by + kBlock; ++y)
                    for (int x = bx; x < bx + kBlock; ++x)
                        delta += a.scanLine(y)[3 * x + c] - b.scanLine(y)[3 * x + c];
                sum += std::abs(delta) / double(kBlock * kBlock);
            }
            ++blocks;
        }
    }
    return sum / (3.0 * blocks);
}

QString photo(const char* shape, int tag) {
    return kPhotos + QString::fromLatin1(shape) + QStringLiteral("_%1.jpg").arg(tag);
}

PictureResult load(const QString& path, PictureFit fit, bool follow) {
    PictureRequest request{path, fit, {}};
    request.target = fit == PictureFit::FitScreen ? PixelSize{1024, 768} : PixelSize{443, 345};
    request.exifOrientation = follow;
    return loadPicture(request);
}

struct Fit {
    PictureFit fit;
    const char* name;
};
const Fit kFits[] = {
    {PictureFit::PreviewQuality, "quality"},
    {PictureFit::PreviewFast, "fast"},
    {PictureFit::FitScreen, "screen"},
    {PictureFit::FullSize, "full"},
};

// The photos are separate JPEG encodes of one picture, each with its own number painted in
// the middle: upright copies differ by at most about 4.3 (measured), a picture on its side,
// mirrored or upside down by 35 or more.
constexpr double kSamePicture = 8.0;
constexpr double kOtherPicture = 20.0;

class PictureOrientationTest : public ::testing::Test {
protected:
    void SetUp() override { registerCoreFormats(PictureRegistry::instance()); }
};

TEST_F(PictureOrientationTest, EveryOrientationShowsTheSameUprightPicture) {
    const struct {
        const char* shape;
        PixelSize upright;
    } shapes[] = {{"Landscape", {1800, 1200}}, {"Portrait", {1200, 1800}}};
    for (const auto& shape : shapes) {
        for (const Fit& fit : kFits) {
            const PictureResult reference = load(photo(shape.shape, 1), fit.fit, true);
            ASSERT_TRUE(reference.ok());
            for (int tag = 0; tag <= 8; ++tag) {
                SCOPED_TRACE(std::string(shape.shape) + " " + std::to_string(tag) + " " + fit.name);
                const PictureResult r = load(photo(shape.shape, tag), fit.fit, true);
                ASSERT_TRUE(r.ok());
                EXPECT_EQ(r.fullWidth, shape.upright.width);
                EXPECT_EQ(r.fullHeight, shape.upright.height);
                ASSERT_EQ(r.bitmap->width(), reference.bitmap->width());
                ASSERT_EQ(r.bitmap->height(), reference.bitmap->height());
                EXPECT_LT(meanDifference(*r.bitmap, *reference.bitmap), kSamePicture);
            }
        }
    }
}

TEST_F(PictureOrientationTest, FlagOffShowsTheStoredPixels) {
    for (const Fit& fit : kFits) {
        const PictureResult upright = load(photo("Portrait", 1), fit.fit, false);
        for (int tag = 2; tag <= 8; ++tag) {
            SCOPED_TRACE(std::to_string(tag) + " " + fit.name);
            const PictureResult r = load(photo("Portrait", tag), fit.fit, false);
            ASSERT_TRUE(r.ok());
            if (tag >= 5) {  // stored on its side: 1800 x 1200
                EXPECT_EQ(r.fullWidth, 1800);
                EXPECT_EQ(r.fullHeight, 1200);
                EXPECT_GT(r.bitmap->width(), r.bitmap->height());
            } else {  // mirrored or upside down, the same size as upright
                EXPECT_EQ(r.fullWidth, 1200);
                EXPECT_EQ(r.fullHeight, 1800);
                ASSERT_EQ(r.bitmap->width(), upright.bitmap->width());
                EXPECT_GT(meanDifference(*r.bitmap, *upright.bitmap), kOtherPicture);
            }
        }
    }
}

TEST_F(PictureOrientationTest, DamagedExifBlocksShowTheStoredPixels) {
    for (const char* file :
         {"exif_orientation_0_invalid.jpg", "exif_orientation_9_invalid.jpg",
          "exif_bad_byte_order.jpg", "exif_truncated_tiff_header.jpg",
          "exif_ifd_offset_out_of_range.jpg", "exif_entry_count_overflow.jpg", "exif_ifd_cycle.jpg",
          "exif_subifd_recursion.jpg", "exif_orientation_huge_count.jpg"}) {
        for (const Fit& fit : kFits) {
            SCOPED_TRACE(std::string(file) + " " + fit.name);
            const QString path = kGenerated + QString::fromLatin1(file);
            const PictureResult on = load(path, fit.fit, true);
            const PictureResult off = load(path, fit.fit, false);
            ASSERT_TRUE(on.ok());
            ASSERT_TRUE(off.ok());
            EXPECT_TRUE(on.bitmap->samePixels(*off.bitmap));
            EXPECT_EQ(on.fullWidth, 227);
            EXPECT_EQ(on.fullHeight, 149);
        }
    }
    // The same picture with a sound block (Orientation 6, little-endian) is turned.
    const PictureResult turned =
        load(kGenerated + QStringLiteral("exif_orientation_6_little_endian.jpg"),
             PictureFit::FullSize, true);
    ASSERT_TRUE(turned.ok());
    EXPECT_EQ(turned.bitmap->width(), 149);
    EXPECT_EQ(turned.fullWidth, 149);
    EXPECT_EQ(turned.fullHeight, 227);
}

TEST_F(PictureOrientationTest, TheCacheKeepsBothWays) {
    PictureService service(nullptr, PictureService::kDefaultBudget, 1);
    PictureRequest request{photo("Landscape", 6), PictureFit::PreviewQuality, {443, 345}};
    const PictureResult stored = service.decodeNow(request);
    request.exifOrientation = true;
    const PictureResult upright = service.decodeNow(request);
    EXPECT_EQ(stored.fullWidth, 1200);  // stored on its side
    EXPECT_EQ(upright.fullWidth, 1800);
    request.exifOrientation = false;
    EXPECT_EQ(service.request(QStringLiteral("preview"), request)->fullWidth, 1200);
}

}  // namespace
