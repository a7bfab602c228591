#include "codecs/Emf.h"

#include <gtest/gtest.h>

#include "imaging/Errors.h"

using namespace olmo;

namespace {

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}

// A picture whose every pixel differs, so a swapped row, channel or column shows.
Bitmap sample(int w, int h) {
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = b.scanLine(y) + 3 * x;
            p[0] = static_cast<std::uint8_t>(10 + 40 * x);     // blue
            p[1] = static_cast<std::uint8_t>(200 - 50 * y);    // green
            p[2] = static_cast<std::uint8_t>(7 * x + 90 * y);  // red
        }
    return b;
}

}  // namespace

TEST(Emf, RecordsAreHeaderOneStretchDiBitsAndEof) {
    // 5 pixels wide: 15 bytes of pixels and one padding byte a row.
    const std::vector<std::uint8_t> emf = encodeEmf(sample(5, 3));
    ASSERT_GE(emf.size(), 108u);
    EXPECT_EQ(le32(emf, 0), 1u);            // EMR_HEADER
    EXPECT_EQ(le32(emf, 40), 0x464D4520u);  // " EMF"
    EXPECT_EQ(le32(emf, 48), emf.size());   // bytes
    EXPECT_EQ(le32(emf, 52), 3u);           // records
    EXPECT_EQ(le32(emf, 8 + 8), 4u);        // bounds right = w - 1
    EXPECT_EQ(le32(emf, 8 + 12), 2u);       // bounds bottom = h - 1
    const std::size_t stretch = le32(emf, 4);
    EXPECT_EQ(le32(emf, stretch), 0x51u);  // EMR_STRETCHDIBITS
    const std::size_t stretchSize = le32(emf, stretch + 4);
    EXPECT_EQ(stretchSize, 80u + 40u + 16u * 3u);
    const std::size_t eof = stretch + stretchSize;
    EXPECT_EQ(le32(emf, eof), 0x0Eu);  // EMR_EOF
    EXPECT_EQ(eof + 20, emf.size());
    // Bottom-up bits: the first row stored is the picture's last, padding zeroed.
    const std::size_t bits = stretch + le32(emf, stretch + 56);
    const Bitmap b = sample(5, 3);
    EXPECT_TRUE(
        std::equal(b.scanLine(2), b.scanLine(2) + 15, emf.begin() + static_cast<long>(bits)));
    EXPECT_EQ(emf[bits + 15], 0);
}

TEST(Emf, IndexedPicturesAreWrittenAt24BitsAndEmptyOnesRefused) {
    Bitmap grey(2, 2, PixelFormat::pf8bit);
    grey.setPalette({{1, 2, 3, 0}, {200, 100, 50, 0}});
    grey.scanLine(1)[1] = 1;
    const std::vector<std::uint8_t> emf = encodeEmf(grey);
    const std::size_t stretch = le32(emf, 4);
    EXPECT_EQ(emf[stretch + 80 + 14], 24);  // biBitCount
    const std::size_t bits = stretch + le32(emf, stretch + 56);
    // Bottom row first: pixel (1, 1) is palette entry 1.
    EXPECT_EQ(emf[bits + 3], 200);
    EXPECT_EQ(emf[bits + 5], 50);
    EXPECT_THROW(encodeEmf(Bitmap()), InvalidImageError);
}
