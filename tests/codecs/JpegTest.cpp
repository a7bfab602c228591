/*
 * Tests for the JPEG codec wrapper: header size and scaling, encode and decode round trips,
 * greyscale, quantized and CMYK output, error kinds, limits on size and scan count, and saving to
 * files. Pictures are built in memory by testPicture or read from the corpus under OLMO_TEST_DATA.
 * Because JPEG is lossy, colours are compared within a tolerance, either through meanDifference or
 * through single samples. Pixel bytes are in blue, green, red order, so index 2 of a pixel is red.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "codecs/JpegImage.h"
#include "imaging/Bitmap.h"
#include "imaging/Errors.h"

using namespace olmo;
namespace fs = std::filesystem;

namespace {

const std::string kCorpus = std::string(OLMO_TEST_DATA) + "/jpeg/";

std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A 24-bit picture with smooth gradients and a pure red block at the top left (so a swap of
// blue and red shows).
Bitmap testPicture(int width, int height) {
    // For 160 x 120, the red block covers x < 53 and y < 40. Outside it, blue rises with x and
    // green with y, and red stays under 127 because x + y < width + height.
    Bitmap b(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = b.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const bool red = x < width / 3 && y < height / 3;
            row[3 * x + 0] = red ? 0 : static_cast<std::uint8_t>(x * 255 / width);
            row[3 * x + 1] = red ? 0 : static_cast<std::uint8_t>(y * 255 / height);
            row[3 * x + 2] =
                red ? 255 : static_cast<std::uint8_t>((x + y) * 127 / (width + height));
        }
    }
    return b;
}

// Mean absolute difference of two 24-bit pictures of the same size, over every channel.
double meanDifference(const Bitmap& a, const Bitmap& b) {
    EXPECT_EQ(a.width(), b.width());
    EXPECT_EQ(a.height(), b.height());
    // The sum runs over width * 3 bytes a row and is divided by the same count, so the result is
    // in channel levels; 2.5 means an average error of 2.5 out of 255.
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width() * 3; ++x)
            sum += std::abs(a.scanLine(y)[x] - b.scanLine(y)[x]);
    return sum / (3.0 * a.width() * a.height());
}

// Matches any 0xFF byte followed by the marker byte anywhere in the data, not only at the start of
// a segment.
bool hasMarker(const std::vector<std::uint8_t>& data, std::uint8_t marker) {
    for (std::size_t i = 0; i + 1 < data.size(); ++i)
        if (data[i] == 0xFF && data[i + 1] == marker) return true;
    return false;
}

class TempDir {
public:
    // mkdtemp replaces the XXXXXX with a unique suffix and creates the folder; the destructor
    // removes the folder and everything in it.
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "olmo-jpeg-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(m_path); }
    std::string file(const std::string& name) const { return (m_path / name).string(); }

private:
    fs::path m_path;
};

}  // namespace

TEST(JpegImage, HeaderGivesFullSizeAndEachScaleRoundsUp) {
    const auto data = JpegImage::encode(testPicture(227, 149));
    JpegImage jpeg(data);
    EXPECT_EQ(jpeg.fullWidth(), 227);
    EXPECT_EQ(jpeg.fullHeight(), 149);
    struct Case {
        JpegImage::Scale scale;
        int width, height;
    };
    // Each scaled size rounds up: 227 / 2 = 113.5 gives 114, 227 / 8 = 28.375 gives 29, and 149 /
    // 4 = 37.25 gives 38.
    const Case cases[] = {{JpegImage::Scale::Full, 227, 149},
                          {JpegImage::Scale::Half, 114, 75},
                          {JpegImage::Scale::Quarter, 57, 38},
                          {JpegImage::Scale::Eighth, 29, 19}};
    for (const auto& c : cases) {
        jpeg.setScale(c.scale);
        EXPECT_EQ(jpeg.width(), c.width);
        EXPECT_EQ(jpeg.height(), c.height);
        const Bitmap b = jpeg.decode();
        EXPECT_EQ(b.width(), c.width);
        EXPECT_EQ(b.height(), c.height);
        EXPECT_EQ(b.pixelFormat(), PixelFormat::pf24bit);
        EXPECT_EQ(jpeg.fullWidth(), 227);
    }
}

TEST(JpegImage, HeaderAloneIsEnoughForTheSize) {
    // Cut right after the scan header: no pixel data at all.
    JpegImage jpeg;
    jpeg.loadFromFile(kCorpus + "generated/trunc_after_sos_header.jpg");
    EXPECT_EQ(jpeg.fullWidth(), 227);
    EXPECT_EQ(jpeg.fullHeight(), 149);
    // Decoding still succeeds, the missing part grey, with a warning.
    const Bitmap b = jpeg.decode();
    EXPECT_EQ(b.width(), 227);
    EXPECT_GT(jpeg.warningCount(), 0);
    EXPECT_NE(jpeg.firstWarning(), "");
    // Row 148 is the last of 149 rows and lies wholly past the cut, so its blue byte at x = 200
    // must be near the mid grey 128.
    const std::uint8_t* last = b.scanLine(148);
    EXPECT_NEAR(last[3 * 200], 128, 2);
}

TEST(JpegImage, EncodeDecodeRoundTripKeepsColours) {
    const Bitmap source = testPicture(160, 120);
    for (const bool progressive : {false, true}) {
        JpegImage jpeg;
        jpeg.setProgressive(progressive);
        jpeg.compress(source);
        EXPECT_EQ(jpeg.isProgressive(), progressive);
        const Bitmap back = jpeg.decode();
        EXPECT_EQ(jpeg.warningCount(), 0);
        EXPECT_LT(meanDifference(source, back), 2.5) << progressive;
        // Pixel (10, 10) lies inside the red block (x < 53, y < 40), so blue and green must stay
        // near 0 and red near 255.
        const std::uint8_t* red = back.scanLine(10) + 3 * 10;
        EXPECT_LT(red[0], 12);
        EXPECT_LT(red[1], 12);
        EXPECT_GT(red[2], 240);
    }
}

TEST(JpegImage, EncodeUsesQualityAndProgressiveFlag) {
    const Bitmap source = testPicture(128, 96);
    EXPECT_EQ(JpegImage().quality(), 90);
    const auto base = JpegImage::encode(source);
    const auto progressive = JpegImage::encode(source, 90, true);
    EXPECT_TRUE(hasMarker(base, 0xC0));  // baseline SOF0
    EXPECT_FALSE(hasMarker(base, 0xC2));
    EXPECT_TRUE(hasMarker(progressive, 0xC2));  // progressive SOF2
    EXPECT_FALSE(hasMarker(progressive, 0xC0));
    // A lower quality must give a smaller file for the same picture.
    EXPECT_LT(JpegImage::encode(source, 10).size(), JpegImage::encode(source, 95).size());
    // Quality 90 is the default, and out-of-range qualities clamp rather than fail.
    JpegImage jpeg;
    jpeg.compress(source);
    EXPECT_TRUE(std::ranges::equal(jpeg.data(), base));
    // Clamping is checked by byte-identical output: quality 250 acts as 100 and quality -3 acts as
    // 1.
    EXPECT_EQ(JpegImage::encode(source, 250), JpegImage::encode(source, 100));
    EXPECT_EQ(JpegImage::encode(source, -3), JpegImage::encode(source, 1));
}

TEST(JpegImage, IndexedBitmapsAreEncodedInColour) {
    Bitmap indexed(40, 30, PixelFormat::pf8bit);
    // Palette entries follow the same blue, green, red order as pixels, so {0, 0, 200} is red.
    // Rows 15 to 29 use entry 1, and the rows above are expected to use entry 0.
    indexed.setPalette({{0, 0, 200, 0}, {200, 0, 0, 0}});  // red, blue
    for (int y = 15; y < 30; ++y) std::fill_n(indexed.scanLine(y), 40, 1);
    JpegImage jpeg(JpegImage::encode(indexed));
    // The indexed source is expanded to colour before encoding, so the file is YCbCr rather than
    // greyscale.
    EXPECT_EQ(jpeg.colorSpace(), JpegImage::ColorSpace::YCbCr);
    const Bitmap back = jpeg.decode();
    EXPECT_NEAR(back.scanLine(5)[3 * 5 + 2], 200, 6);   // red on top
    EXPECT_NEAR(back.scanLine(25)[3 * 5 + 0], 200, 6);  // blue below
}

TEST(JpegImage, GreyscaleDecodesToEightBitGreyPalette) {
    JpegImage jpeg;
    jpeg.loadFromFile(kCorpus + "libjpeg-turbo/testimggray.jpg");
    EXPECT_TRUE(jpeg.isGrayscale());
    for (const auto scale : {JpegImage::Scale::Full, JpegImage::Scale::Quarter}) {
        jpeg.setScale(scale);
        const Bitmap b = jpeg.decode();
        EXPECT_EQ(b.pixelFormat(), PixelFormat::pf8bit);
        EXPECT_EQ(b.width(), jpeg.width());
        // Greyscale output uses an identity palette: entry n is grey level n in every channel.
        ASSERT_EQ(b.palette().size(), 256u);
        EXPECT_EQ(b.palette()[0], (PaletteEntry{0, 0, 0, 0}));
        EXPECT_EQ(b.palette()[200], (PaletteEntry{200, 200, 200, 0}));
    }
}

TEST(JpegImage, QuantizedDecodeHasAtMost236ColoursAndLooksRight) {
    struct Case {
        const char* file;
        double tolerance;
    };
    // Colour, greyscale and CMYK sources.
    const Case cases[] = {{"libjpeg-turbo/testorig.jpg", 6.0},
                          {"libjpeg-turbo/testimggray.jpg", 3.0},
                          {"jpeg-decoder/reftest/mozilla/jpg-cmyk-2.jpg", 6.0}};
    for (const auto& c : cases) {
        JpegImage jpeg;
        jpeg.loadFromFile(kCorpus + c.file);
        jpeg.setScale(JpegImage::Scale::Half);
        // Both decodes run at half scale, so the quantized and the full picture have the same size
        // for meanDifference.
        Bitmap quantized = jpeg.decodeQuantized236();
        EXPECT_EQ(quantized.pixelFormat(), PixelFormat::pf8bit) << c.file;
        EXPECT_LE(quantized.palette().size(), 236u) << c.file;
        EXPECT_GT(quantized.palette().size(), 16u) << c.file;
        Bitmap full = jpeg.decode();
        // Both pictures are turned into 24-bit first, so meanDifference compares colours rather
        // than palette indexes.
        full.convertTo24();
        quantized.convertTo24();
        EXPECT_LT(meanDifference(full, quantized), c.tolerance) << c.file;
    }
}

TEST(JpegImage, CmykAndYcckGiveTheReferenceColours) {
    struct Sample {
        int x, y;
        int r, g, b;
    };
    struct Case {
        const char* file;
        std::vector<Sample> samples;  // from the ImageMagick decodes beside the files
    };
    const Case cases[] = {
        {"jpeg-decoder/reftest/mozilla/jpg-cmyk-1.jpg",
         {{0, 0, 255, 255, 0}, {10, 10, 173, 173, 0}, {20, 5, 90, 214, 0}, {30, 30, 8, 8, 239}}},
        {"jpeg-decoder/reftest/mozilla/jpg-cmyk-2.jpg", {}},
        {"jpeg-decoder/reftest/ycck.jpg",
         {{0, 0, 200, 228, 255}, {10, 10, 62, 74, 45}, {30, 30, 63, 73, 82}}},
    };
    // A case with no samples, such as jpg-cmyk-2, checks only that the file decodes to 24 bits.
    for (const auto& c : cases) {
        JpegImage jpeg;
        jpeg.loadFromFile(kCorpus + c.file);
        const Bitmap b = jpeg.decode();
        ASSERT_EQ(b.pixelFormat(), PixelFormat::pf24bit);
        for (const auto& s : c.samples) {
            const std::uint8_t* p = b.scanLine(s.y) + 3 * s.x;
            // Samples are listed as red, green, blue, so they are checked against pixel bytes 2, 1
            // and 0, each within 6 levels.
            EXPECT_NEAR(p[2], s.r, 6) << c.file << " at " << s.x << "," << s.y;
            EXPECT_NEAR(p[1], s.g, 6) << c.file << " at " << s.x << "," << s.y;
            EXPECT_NEAR(p[0], s.b, 6) << c.file << " at " << s.x << "," << s.y;
        }
    }
}

TEST(JpegImage, ErrorsAreExceptionsOfTheRightKind) {
    JpegImage jpeg;
    EXPECT_THROW(jpeg.loadFromFile(kCorpus + "no-such-file.jpg"), ImageIoError);
    try {
        jpeg.loadFromFile(kCorpus + "generated/not_a_jpeg_text.jpg");
        FAIL() << "text accepted as JPEG";
    } catch (const InvalidImageError& e) {
        EXPECT_NE(std::string(e.what()).find("Not a JPEG file"), std::string::npos) << e.what();
    }
    // The failed load leaves the object empty, and decoding an empty object throws.
    EXPECT_TRUE(jpeg.isEmpty());
    EXPECT_THROW(jpeg.decode(), InvalidImageError);
    EXPECT_THROW(jpeg.loadFromBytes(std::vector<std::uint8_t>{}), InvalidImageError);
    // A fatal error after the header, in the middle of the data.
    jpeg.loadFromFile(kCorpus +
                      "jpeg-decoder/crashtest/imagetestsuite/c52ffdd6a0346c4d09271f8ccbdfd5a3.jpg");
    // This file's header loads, so the failure comes only from decode.
    EXPECT_THROW(jpeg.decode(), InvalidImageError);
    EXPECT_THROW(loadJpegGraphic(readBytes(kCorpus + "generated/png_named_as_jpg.jpg")),
                 InvalidImageError);
    EXPECT_THROW(JpegImage::encode(Bitmap()), InvalidImageError);
}

TEST(JpegImage, HugeOrExpensiveFilesFailFast) {
    // A progressive file whose header claims 16000 x 16000 (within the pixel limit): the
    // coefficient buffer would need about 770 MB, over libjpeg's memory limit.
    auto patched = JpegImage::encode(testPicture(64, 48), 90, true);
    // Finds the SOF2 marker and patches its frame header. After the marker come a two-byte length
    // and one precision byte, so the big-endian height sits at i + 5 and the width at i + 7. The
    // loop stops 8 bytes before the end so that these writes stay in range.
    for (std::size_t i = 0; i + 8 < patched.size(); ++i) {
        if (patched[i] == 0xFF && patched[i + 1] == 0xC2) {
            // 16000 x 16000 is 256,000,000 pixels, just under 2^28 = 268,435,456.
            patched[i + 5] = 16000 >> 8, patched[i + 6] = 16000 & 0xFF;
            patched[i + 7] = 16000 >> 8, patched[i + 8] = 16000 & 0xFF;
            break;
        }
    }
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        // 613 bytes claiming 49157 x 27397.
        {"6903d",
         readBytes(kCorpus +
                   "jpeg-decoder/crashtest/imagetestsuite/6903d4538fd33c8fd0ded32cb30d618e.jpg")},
        {"65500x65500", readBytes(kCorpus + "generated/bad_dims_65500x65500.jpg")},
        {"16000x16000 progressive", patched},
    };
    for (const auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_THROW(
            {
                JpegImage jpeg(c.bytes);
                jpeg.decode();
            },
            InvalidImageError)
            << c.name;
        // Each refusal must come within one second, so the limits have to act before any large
        // buffer is filled.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << c.name;
    }
}

TEST(JpegImage, TooManyScansAreRefused) {
    // Repeat the last scan of a small progressive file until there are over 1000 scans.
    const auto data = JpegImage::encode(testPicture(16, 16), 90, true);
    std::size_t lastScan = 0;
    for (std::size_t i = 0; i + 1 < data.size(); ++i)
        if (data[i] == 0xFF && data[i + 1] == 0xDA) lastScan = i;
    ASSERT_GT(lastScan, 0u);
    // The repeated piece runs from the last SOS marker up to, but not including, the final EOI.
    const std::vector<std::uint8_t> scan(data.begin() + lastScan, data.end() - 2);
    std::vector<std::uint8_t> many(data.begin(), data.end() - 2);
    // kMaxScans extra copies on top of the file's own scans put the total over the limit.
    for (int i = 0; i < JpegImage::kMaxScans; ++i)
        many.insert(many.end(), scan.begin(), scan.end());
    many.insert(many.end(), {0xFF, 0xD9});
    JpegImage jpeg(many);
    try {
        jpeg.decode();
        FAIL() << "decoded " << JpegImage::kMaxScans + 10 << " scans";
    } catch (const InvalidImageError& e) {
        EXPECT_NE(std::string(e.what()).find("scans"), std::string::npos) << e.what();
    }
    // The same file with a few repeats is fine.
    std::vector<std::uint8_t> few(data.begin(), data.end() - 2);
    for (int i = 0; i < 3; ++i) few.insert(few.end(), scan.begin(), scan.end());
    few.insert(few.end(), {0xFF, 0xD9});
    // Three extra copies stay far under the limit and decode without an exception.
    EXPECT_NO_THROW(JpegImage(few).decode());
}

TEST(JpegImage, SaveAndLoadThroughFiles) {
    TempDir dir;
    JpegImage jpeg;
    jpeg.setQuality(75);
    jpeg.compress(testPicture(50, 40));
    const std::string path = dir.file("out.jpg");
    std::ofstream(path) << "old contents";
    // The file already exists with mode 0640, so the save has to replace it.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    jpeg.saveToFile(path);
    EXPECT_TRUE(std::ranges::equal(readBytes(path), jpeg.data()));
    // The replaced file keeps its permissions (not the private mode of a temporary file).
    EXPECT_EQ(fs::status(path).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    JpegImage again;
    again.loadFromFile(path);
    EXPECT_EQ(again.fullWidth(), 50);
    // Afterwards the folder must hold only out.jpg; dir.file("") gives the folder path itself.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("")), fs::directory_iterator()), 1)
        << "temporary file left behind";
    // Saving into a folder that does not exist, and loading a folder, both fail with ImageIoError
    // rather than InvalidImageError.
    EXPECT_THROW(jpeg.saveToFile(dir.file("missing/out.jpg")), ImageIoError);
    EXPECT_THROW(again.loadFromFile(dir.file("")), ImageIoError);  // a folder
}

TEST(JpegImage, FailedWriteLeavesTheOldFileIntact) {
    TempDir dir;
    const std::string path = dir.file("photo.jpg");
    std::ofstream(path) << "the old picture";
    JpegImage jpeg;
    jpeg.compress(testPicture(64, 64));
    ASSERT_GT(jpeg.data().size(), 1000u);
    // A file size limit makes the write fail part-way (EFBIG), even for root.
    rlimit saved{};
    // The current limits are kept so they can be restored as soon as the save has been tried.
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 500;
    // With SIGXFSZ ignored, a write past the limit returns an error instead of ending the test
    // process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // The 500-byte limit is below the encoded size, which was checked above to exceed 1000 bytes.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool threw = false;
    try {
        jpeg.saveToFile(path);
    } catch (const ImageIoError& e) {
        threw = true;
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    // Restored right after the save attempt, so the checks below and any later tests run without
    // the 500-byte limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(threw);
    // The old content must survive untouched, and no temporary file may remain.
    const auto old = readBytes(path);
    EXPECT_EQ(std::string(old.begin(), old.end()), "the old picture");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("")), fs::directory_iterator()), 1)
        << "temporary file left behind";
}

TEST(JpegImage, RegistryLoaderDecodesAtOnce) {
    const Bitmap source = testPicture(30, 20);
    const auto graphic = loadJpegGraphic(JpegImage::encode(source));
    EXPECT_EQ(graphic->width(), 30);
    EXPECT_EQ(graphic->height(), 20);
    EXPECT_LT(meanDifference(graphic->toBitmap(), source), 5.0);
    Bitmap target(60, 40);
    // Drawing the 30 x 20 picture into 60 x 40 doubles it, so the red block (x < 10, y < 6) covers
    // x < 20, y < 12, and pixel (2, 2) must be red.
    graphic->draw(target, {0, 0, 60, 40});
    EXPECT_GT(target.scanLine(2)[3 * 2 + 2], 240);  // the red corner, stretched
}
