#include "codecs/JpegTransform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "codecs/JpegImage.h"
#include "imaging/Errors.h"
#include "imaging/Orientation.h"

using namespace olmo;

namespace {

// Smooth, so that decoding a turned file and turning a decoded one agree closely; not
// symmetric, so that a wrong turn or mirror shows.
std::vector<std::uint8_t> jpegOf(int w, int h) {
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = b.scanLine(y) + 3 * x;
            p[0] = static_cast<std::uint8_t>(255 * x / w);
            p[1] = static_cast<std::uint8_t>(255 * y / h);
            p[2] = static_cast<std::uint8_t>(200 - 150 * x / w);
        }
    return JpegImage::encode(b, 95);  // 4:2:0, blocks of 16 x 16
}

int maxDifference(const Bitmap& a, const Bitmap& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < 3 * a.width(); ++x)
            worst = std::max(worst, std::abs(a.scanLine(y)[x] - b.scanLine(y)[x]));
    return worst;
}

}  // namespace

TEST(JpegTransform, EveryOrientationMatchesTurningTheDecodedPicture) {
    const std::vector<std::uint8_t> source = jpegOf(48, 32);
    EXPECT_EQ(jpegBlockSize(source).width, 16);
    EXPECT_EQ(jpegBlockSize(source).height, 16);
    for (int orientation = 2; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        ASSERT_TRUE(losslessTurnIsPerfect(source, orientation));
        const auto turned = transformJpegLossless(source, orientation, Edges::Perfect);
        ASSERT_TRUE(turned);
        Bitmap expected = JpegImage(source).decode();
        orientBitmap(expected, orientation);
        const Bitmap got = JpegImage(turned->bytes).decode();
        ASSERT_EQ(got.width(), expected.width());
        ASSERT_EQ(got.height(), expected.height());
        EXPECT_EQ(turned->width, expected.width());
        // Only chroma upsampling at block edges may differ by a step or two.
        EXPECT_LE(maxDifference(got, expected), 6);
    }
}

TEST(JpegTransform, PartialEdgeBlocksAreRefusedOrTrimmed) {
    // 40 x 20: neither side a multiple of 16.
    const std::vector<std::uint8_t> source = jpegOf(40, 20);
    struct Case {
        int orientation;
        bool perfect;
        int trimmedWidth, trimmedHeight;
    };
    const Case cases[] = {
        {2, false, 32, 20},  // the right edge moves to the left
        {4, false, 40, 16},  // the bottom edge moves to the top
        {3, false, 32, 16},  // both
        {6, false, 16, 40},  // clockwise: the bottom edge moves to the left
        {8, false, 20, 32},  // anticlockwise: the right edge moves to the top
        {5, true, 20, 40},   // transposing keeps every edge where it is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        EXPECT_EQ(losslessTurnIsPerfect(source, c.orientation), c.perfect);
        EXPECT_EQ(transformJpegLossless(source, c.orientation, Edges::Perfect).has_value(),
                  c.perfect);
        const auto trimmed = transformJpegLossless(source, c.orientation, Edges::Trim);
        ASSERT_TRUE(trimmed);
        EXPECT_EQ(trimmed->width, c.trimmedWidth);
        EXPECT_EQ(trimmed->height, c.trimmedHeight);
    }
}

TEST(JpegTransform, DataThatIsNoJpegOrDamagedIsRefused) {
    EXPECT_THROW(transformJpegLossless(std::vector<std::uint8_t>{1, 2, 3}, 6, Edges::Trim),
                 InvalidImageError);
    std::vector<std::uint8_t> cut = jpegOf(48, 32);
    cut.resize(cut.size() / 2);  // the scan ends early: a warning for libjpeg
    EXPECT_THROW(transformJpegLossless(cut, 6, Edges::Perfect), InvalidImageError);
}
