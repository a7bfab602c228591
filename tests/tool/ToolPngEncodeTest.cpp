// olmo-tool convert writing PNG: the editor's defaults, the PNG options, indexed and alpha
// sources, and bad option values.

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../png/PngEncodeTestSupport.h"
#include "codecs/Bmp.h"
#include "codecs/Picture.h"
#include "png/GLDPNG.h"

using namespace olmo;
using namespace olmo::pngtest;
namespace fs = std::filesystem;

namespace {

class ToolPngEncodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name joins the process id and the test name, so concurrent test processes and
        // different tests never share a folder; remove_all first clears what an earlier run with
        // the same id and name left behind.
        m_dir = fs::temp_directory_path() /
                (std::string("olmo-tool-png-") + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        // m_bmp keeps the picture that was saved as pic.bmp, so a PNG read back can be compared
        // with it pixel for pixel.
        m_bmp = Bitmap(40, 30);
        fillPattern(m_bmp, 4);
        saveBmpFile(m_bmp, path("pic.bmp"));
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string path(const std::string& name) const { return (m_dir / name).string(); }

    // Runs olmo-tool convert with the arguments; returns its exit code.
    int convert(const std::string& args) const {
        // Standard output is thrown away and standard error goes to stderr.txt in the test folder;
        // args is pasted in unquoted, so each caller quotes its own paths.
        const std::string cmd = std::string("'") + OLMO_TOOL + "' convert " + args + " 2>'" +
                                path("stderr.txt") + "' >/dev/null";
        const int status = std::system(cmd.c_str());
        // A run killed by a signal gives -1, which fails every expected exit code.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    Bytes read(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        // The whole file is read as raw bytes; a missing file gives an empty Bytes.
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    fs::path m_dir;
    Bitmap m_bmp;
};

}  // namespace

TEST_F(ToolPngEncodeTest, WithoutOptionsWritesAsTheEditorDoes) {
    ASSERT_EQ(convert("'" + path("pic.bmp") + "' '" + path("out.png") + "'"), 0);
    const Bytes png = read("out.png");
    const auto cs = chunks(png);
    EXPECT_EQ(chunkTypes(cs),
              (std::vector<std::string>{"IHDR", "tIME", "tEXt", "tpNG", "gAMA", "IDAT", "IEND"}));
    // IHDR data bytes 8, 9 and 12 are bit depth, colour type and interlace method, so the default
    // is 8-bit truecolour (type 2), not interlaced.
    EXPECT_EQ(cs[0].data[8], 8);
    EXPECT_EQ(cs[0].data[9], 2);
    EXPECT_EQ(cs[0].data[12], 0);  // not interlaced
    // zlib header: level 1 is the "fastest" class.
    ASSERT_NE(find(cs, "IDAT"), nullptr);
    // The top two bits of the second zlib header byte hold the compression level class, 0 for the
    // fastest.
    EXPECT_EQ(find(cs, "IDAT")->data[1] >> 6, 0);
    // Adaptive filtering: this picture's ramps and noise do not all stay unfiltered.
    const Bytes data = imageData(cs);
    bool filtered = false;
    // Each decompressed row is one filter-type byte plus 40 × 3 = 120 pixel bytes, so steps of 121
    // land on every row's filter byte; this holds only because the image is not interlaced.
    for (std::size_t pos = 0; pos < data.size(); pos += 121) filtered |= data[pos] != 0;
    EXPECT_TRUE(filtered);

    TGLDPNG back;
    back.LoadFromFile(path("out.png"));
    EXPECT_TRUE(back.Image().samePixels(m_bmp));
}

TEST_F(ToolPngEncodeTest, LevelFilterAndInterlaceOptions) {
    ASSERT_EQ(convert("'" + path("pic.bmp") + "' '" + path("f.png") + "' --png-level 9 --filter 3"),
              0);
    auto cs = chunks(read("f.png"));
    EXPECT_EQ(find(cs, "IDAT")->data[1] >> 6, 3);  // level 9: "maximum" class
    const Bytes data = imageData(cs);
    // 30 rows of 121 bytes give 3630 bytes; with --filter 3 every row is expected to carry filter
    // type 2.
    ASSERT_EQ(data.size(), 30u * 121);
    for (std::size_t pos = 0; pos < data.size(); pos += 121) EXPECT_EQ(data[pos], 2) << pos;

    // Interlaced rows are split across passes, so the 121-byte step no longer applies and the file
    // is checked by reading it back instead.
    ASSERT_EQ(convert("'" + path("pic.bmp") + "' '" + path("i.png") + "' --interlace --filter 7"),
              0);
    cs = chunks(read("i.png"));
    EXPECT_EQ(cs[0].data[12], 1);
    TGLDPNG back;
    back.LoadFromFile(path("i.png"));
    EXPECT_TRUE(back.Image().samePixels(m_bmp));
}

TEST_F(ToolPngEncodeTest, IndexedPngKeepsDepthAndPaletteAndAlphaGivesColours) {
    struct Case {
        const char* file;
        int depth, colourType;
    };
    // The three palette files at depths 1, 4 and 8 must stay indexed (type 3) at their own depth,
    // while the 8-bit RGBA source comes out as 8-bit truecolour (type 2).
    for (const Case c : {Case{"basn3p01.png", 1, 3}, Case{"basn3p04.png", 4, 3},
                         Case{"basn3p08.png", 8, 3}, Case{"basn6a08.png", 8, 2}}) {
        const std::string in = std::string(OLMO_TEST_DATA "/pngsuite/") + c.file;
        ASSERT_EQ(convert("'" + in + "' '" + path("o.png") + "'"), 0) << c.file;
        const auto cs = chunks(read("o.png"));
        EXPECT_EQ(cs[0].data[8], c.depth) << c.file;
        EXPECT_EQ(cs[0].data[9], c.colourType) << c.file;

        TGLDPNG source, written;
        source.LoadFromFile(in);
        written.LoadFromFile(path("o.png"));
        EXPECT_TRUE(written.Image().samePixels(source.Image())) << c.file;
        // Even for the source that has alpha, the written file reads back without alpha.
        EXPECT_FALSE(written.HasAlpha) << c.file;
    }
}

TEST_F(ToolPngEncodeTest, BadPngOptionsExitWithTwoAndWriteNothing) {
    // A level outside 0 to 9, a filter that is not a number and a filter with no value must all
    // end with exit code 2.
    for (const char* options : {"--png-level 10", "--png-level -1", "--filter x", "--filter"}) {
        EXPECT_EQ(convert("'" + path("pic.bmp") + "' '" + path("bad.png") + "' " + options), 2)
            << options;
        // The bad options are rejected before any output file is created.
        EXPECT_FALSE(fs::exists(path("bad.png"))) << options;
    }
}
