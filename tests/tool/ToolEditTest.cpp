// olmo-tool edit end to end: the editor's rebuild in its fixed order, the save path's
// formats and defaults, metadata and --orient, and the exit codes.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ToolRun.h"
#include "codecs/Bmp.h"
#include "codecs/Emf.h"
#include "codecs/ExifOrientation.h"
#include "codecs/JpegImage.h"
#include "codecs/JpegMetadata.h"
#include "imaging/ColorFilters.h"
#include "imaging/Orientation.h"
#include "imaging/Stretch.h"

namespace olmo {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using olmo::testing::runTool;
using olmo::testing::slurp;

// Every pixel is different and follows the coordinates in all three channels, so any resize,
// mirror or turn changes the bytes. The values wrap modulo 256, for example green at y = 100 is
// 300 mod 256 = 44.
Bitmap gradient(int w, int h) {
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = b.scanLine(y) + 3 * x;
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y * 3);
            p[2] = static_cast<std::uint8_t>((x + y) / 2);
        }
    return b;
}

Bytes bytesOf(const fs::path& p) {
    const std::string s = slurp(p);
    return {s.begin(), s.end()};
}

// Compares three bytes per pixel across the visible width only, so any padding after a row cannot
// cause a mismatch.
bool samePixels(const Bitmap& a, const Bitmap& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (int y = 0; y < a.height(); ++y)
        if (!std::equal(a.scanLine(y), a.scanLine(y) + 3 * a.width(), b.scanLine(y))) return false;
    return true;
}

class ToolEditTest : public ::testing::Test {
protected:
    // The source picture is saved as in.bmp before every test, and the rest of the run works on
    // that file. The probe with no arguments skips the test when this build of the tool has no
    // edit subcommand.
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("olmo-edit-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        saveBmpFile(source, path("in.bmp"));
        // The subcommand exists only where olmo-tool was built with the model.
        if (edit({}).err.find("unknown subcommand") != std::string::npos)
            GTEST_SKIP() << "olmo-tool has no edit subcommand in this build";
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const std::string& name) const { return (dir / name).string(); }
    // The argument vector is taken by value, so "edit" can be put in front without changing the
    // caller's copy.
    testing::ToolRun edit(std::vector<std::string> args) {
        args.insert(args.begin(), "edit");
        return runTool(dir, dir, args);
    }

    fs::path dir;
    Bitmap source = gradient(64, 41);
};

TEST_F(ToolEditTest, RebuildAppliesTheEditsInTheEditorsOrder) {
    // Scale, gamma, contrast, the tone, the mirrors, then the turn: the same steps by hand.
    const auto r = edit({path("in.bmp"), path("out.bmp"), "--right", "1", "--scale", "50",
                         "--mirror-h", "--contrast", "20", "--mode", "sepia", "--gamma", "1.8"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Bitmap expected = source;
    // 50 % of 64 x 41 is 32 x 20. After Rotate90, the output is 20 wide and 32 high, as checked
    // below.
    ResizeBitmap(expected, 32, 20);  // Trunc(0.5 * 41) = 20
    AdjustGamma(expected, 1.8f);
    AdjustContrast(expected, 20);
    MakeSepia(expected);
    MirrorHorizontal(expected);
    Rotate90(expected, true);
    const Bitmap out = loadBmpFile(path("out.bmp"));
    EXPECT_EQ(out.width(), 20);
    EXPECT_EQ(out.height(), 32);
    EXPECT_TRUE(samePixels(out, expected));
}

TEST_F(ToolEditTest, SavesAsTheEditorDoesWithoutSettings) {
    // No edits: the picture as loaded. JPEG at quality 80, baseline; PNG level 1 truecolour.
    ASSERT_EQ(edit({path("in.bmp"), path("out.jpg")}).exitCode, 0);
    // With no settings, the output must match byte for byte what the encoder gives at quality 80
    // with progressive off.
    EXPECT_EQ(bytesOf(path("out.jpg")), JpegImage::encode(source, 80, false));
    ASSERT_EQ(edit({path("in.bmp"), path("out.png")}).exitCode, 0);
    const Bytes png = bytesOf(path("out.png"));
    // By the PNG standard, byte 25 is the colour type in IHDR (2 means truecolour, 3 means
    // palette) and byte 28 is the interlace method.
    EXPECT_EQ(png[25], 2);
    EXPECT_EQ(png[28], 0);
    ASSERT_EQ(edit({path("in.bmp"), path("out.emf")}).exitCode, 0);
    EXPECT_EQ(bytesOf(path("out.emf")), encodeEmf(source));

    // The options given.
    ASSERT_EQ(edit({path("in.bmp"), path("q.jpeg"), "--quality", "55", "--progressive"}).exitCode,
              0);
    EXPECT_EQ(bytesOf(path("q.jpeg")), JpegImage::encode(source, 55, true));
    ASSERT_EQ(
        edit({path("in.bmp"), path("p.png"), "--colors", "236", "--interlace", "--png-level", "9"})
            .exitCode,
        0);
    const Bytes palette = bytesOf(path("p.png"));
    EXPECT_EQ(palette[25], 3);
    EXPECT_EQ(palette[28], 1);
    ASSERT_EQ(edit({path("in.bmp"), path("p.bmp"), "--colors", "236"}).exitCode, 0);
    EXPECT_EQ(loadBmpFile(path("p.bmp")).pixelFormat(), PixelFormat::pf8bit);
    // Filter "None" for every row instead of the default adaptive choice.
    ASSERT_EQ(edit({path("in.bmp"), path("f.png"), "--filter", "1"}).exitCode, 0);
    const Bytes unfiltered = bytesOf(path("f.png"));
    // The 33 bytes are the 8-byte signature and the 25-byte IHDR chunk. The header must stay the
    // same while the image data changes, which shows that only the row filter differs.
    EXPECT_NE(unfiltered, png);
    EXPECT_EQ(Bytes(unfiltered.begin(), unfiltered.begin() + 33),
              Bytes(png.begin(), png.begin() + 33));
}

TEST_F(ToolEditTest, OrientIsOffByDefaultAndExifIsKeptUpright) {
    // A 48 x 32 JPEG stored with Orientation 6 (shown turned clockwise).
    const Bytes exif = {'E',  'x',  'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                        0x12, 0x01, 3,   0,   1, 0, 0,   0,   6,  0, 0, 0, 0, 0, 0, 0};
    const Bytes plain = JpegImage::encode(gradient(48, 32), 90);
    Bytes jpeg(plain.begin(), plain.begin() + 2);
    // The Exif block goes in as an APP1 segment right after the first two bytes. Its big-endian
    // length counts its own two bytes, so it is exif.size() + 2. This fits in the low byte only
    // because the block is short.
    jpeg.insert(jpeg.end(), {0xFF, 0xE1, 0, static_cast<std::uint8_t>(exif.size() + 2)});
    jpeg.insert(jpeg.end(), exif.begin(), exif.end());
    jpeg.insert(jpeg.end(), plain.begin() + 2, plain.end());
    {
        std::ofstream(path("in.jpg"), std::ios::binary)
            .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<long>(jpeg.size()));
    }
    struct Case {
        std::vector<std::string> extra;
        int width;
    };
    // Without --orient the stored pixels are kept 48 wide. With it, the tag's turn is applied,
    // giving 32 wide. In both cases the Exif block keeps its size, and its orientation tag now
    // reads 1.
    for (const Case& c : {Case{{}, 48}, Case{{"--orient"}, 32}}) {
        std::vector<std::string> args{path("in.jpg"), path("out.jpg")};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        ASSERT_EQ(edit(args).exitCode, 0);
        const Bytes out = bytesOf(path("out.jpg"));
        EXPECT_EQ(JpegImage(out).fullWidth(), c.width);
        EXPECT_EQ(readExifOrientation(out), 1);
        EXPECT_EQ(readJpegMetadata(out).exif.size(), exif.size());
    }
}

// --lossless turns the JPEG's data: the picture is the decoded source turned (to within the
// rounding of the inverse DCT and the chroma upsampling), and partial edge blocks are cut only with
// --trim.
TEST_F(ToolEditTest, LosslessTurnsTheJpegData) {
    const auto save = [&](const std::string& name, const Bytes& bytes) {
        std::ofstream(path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    };
    save("whole.jpg", JpegImage::encode(gradient(64, 48), 90));
    save("partial.jpg", JpegImage::encode(gradient(60, 44), 90));

    ASSERT_EQ(edit({path("whole.jpg"), path("r.jpg"), "--right", "1", "--lossless"}).exitCode, 0);
    Bitmap expected = JpegImage(bytesOf(path("whole.jpg"))).decode();
    // Orientation 6 turns clockwise, which is the turn that "--right 1" asks for. The JPEG is
    // decoded once more, rather than taken from the gradient, so that only rounding error is left
    // between the two pictures.
    orientBitmap(expected, 6);
    const Bitmap turned = JpegImage(bytesOf(path("r.jpg"))).decode();
    ASSERT_EQ(turned.width(), 48);
    ASSERT_EQ(turned.height(), 64);
    int worst = 0;
    long total = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 48 * 3; ++x) {
            const int d = std::abs(turned.scanLine(y)[x] - expected.scanLine(y)[x]);
            worst = std::max(worst, d);
            total += d;
        }
    }
    // At most 4 levels apart per channel, and under 1 level apart on average over all 64 x 48 x 3
    // samples.
    EXPECT_LE(worst, 4);
    EXPECT_LT(static_cast<double>(total) / (64 * 48 * 3), 1.0);

    const auto refused = edit({path("partial.jpg"), path("p.jpg"), "--left", "1", "--lossless"});
    // The refusal must not leave a partial output file behind.
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("--trim"), std::string::npos) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(path("p.jpg")));
    ASSERT_EQ(
        edit({path("partial.jpg"), path("p.jpg"), "--left", "1", "--lossless", "--trim"}).exitCode,
        0);
    const Bitmap trimmed = JpegImage(bytesOf(path("p.jpg"))).decode();
    // The partial blocks of the right edge would come to the top: they are cut.
    EXPECT_EQ(trimmed.width(), 44);
    EXPECT_EQ(trimmed.height(), 48);
}

// Exit code 2 means the command line is wrong. Exit code 1 means the command line was accepted but
// the work failed, and then stderr must carry the "olmo-tool: " prefix.
TEST_F(ToolEditTest, ExitCodes) {
    struct Case {
        std::vector<std::string> args;
        int code;
    };
    const std::string in = path("in.bmp");
    const Case usage[] = {
        {{in}, 2},
        {{in, path("o.bmp"), "--mode", "purple"}, 2},
        {{in, path("o.bmp"), "--gamma", "0"}, 2},
        {{in, path("o.bmp"), "--gamma", "x"}, 2},
        {{in, path("o.bmp"), "--scale", "301"}, 2},
        {{in, path("o.bmp"), "--left", "4"}, 2},
        {{in, path("o.jpg"), "--colors", "236"}, 2},
        {{in, path("o.png"), "--filter", "256"}, 2},
        {{in, path("o.jpg"), "--lossless", "--gamma", "2"}, 2},
        {{in, path("o.png"), "--lossless", "--left", "1"}, 2},
        {{in, path("o.jpg"), "--trim"}, 2},
        {{in, path("o.gif")}, 2},
        {{in, path("o.bmp"), "--bogus"}, 2},
        {{path("missing.bmp"), path("o.bmp")}, 1},
        {{in, path("no/such/folder/o.bmp")}, 1},
        // 1 % of 64 x 41 has no pixels left: the rebuild's arithmetic error.
        {{in, path("o.bmp"), "--scale", "1"}, 1},
    };
    for (const Case& c : usage) {
        const auto r = edit(c.args);
        // The last argument names the failing case, as it differs between the cases.
        EXPECT_EQ(r.exitCode, c.code) << c.args.back() << "\n" << r.err;
        if (c.code == 1) {
            EXPECT_NE(r.err.find("olmo-tool: "), std::string::npos) << r.err;
        }
    }
    { std::ofstream(path("bad.jpg")) << "not a picture"; }
    EXPECT_EQ(edit({path("bad.jpg"), path("o.png")}).exitCode, 1);
    // None of the failing runs may leave an output file behind, including the run that failed to
    // decode bad.jpg.
    EXPECT_FALSE(fs::exists(path("o.bmp")));
    EXPECT_FALSE(fs::exists(path("o.png")));
}

}  // namespace
}  // namespace olmo
