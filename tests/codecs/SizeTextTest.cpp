#include "codecs/SizeText.h"

#include <gtest/gtest.h>

using namespace olmo;

TEST(FileSizeText, UnitsThresholdsRoundingAndSeparators) {
    struct Case {
        std::int64_t size;
        const char* text;
    };
    const Case cases[] = {
        {0, "0 Bytes"},
        {1023, "1,023 Bytes"},
        {1024, "1.00 KB"},
        {1152, "1.13 KB"},  // 1.125: halves round up
        {1030, "1.01 KB"},  // 1.0058...
        {1048575, "1,024.00 KB"},
        {1048576, "1.00 MB"},
        {123456789, "117.74 MB"},
        {std::int64_t{3} << 30, "3,072.00 MB"},      // beyond a signed 32-bit count
        {std::int64_t{5} << 40, "5,242,880.00 MB"},  // 5 TiB
        {-1, ""},                                    // no such file
    };
    for (const Case& c : cases) EXPECT_EQ(fileSizeText(c.size), c.text) << c.size;

    // The locale's separators, which may be more than one byte in UTF-8.
    EXPECT_EQ(fileSizeText(1023, "\u00a0"), "1\u00a0023 Bytes");
    EXPECT_EQ(fileSizeText(1048575, ".", ","), "1.024,00 KB");
    EXPECT_EQ(fileSizeText(1023, ""), "1023 Bytes");
}
