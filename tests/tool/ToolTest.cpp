// olmo-tool end to end: runs the built program in a temporary folder.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ToolRun.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "codecs/Bmp.h"
#include "codecs/JpegImage.h"
#include "codecs/Picture.h"
#include "codecs/SizeText.h"

using namespace olmo;
namespace fs = std::filesystem;
using namespace olmo::testing;

namespace {

class ToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() /
                (std::string("olmo-tool-") + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        // A small colourful picture as BMP and as JPEG, and a broken "JPEG".
        Bitmap bmp(40, 30);
        // Every channel stays within a byte: x * 6 reaches at most 234, y * 8 at most 232 and (x +
        // y) * 3 at most 204.
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                std::uint8_t* p = bmp.scanLine(y) + 3 * x;
                p[0] = static_cast<std::uint8_t>(x * 6);
                p[1] = static_cast<std::uint8_t>(y * 8);
                p[2] = static_cast<std::uint8_t>((x + y) * 3);
            }
        saveBmpFile(bmp, path("pic.bmp"));
        // The uppercase .JPG extension checks that extensions are matched without regard to case.
        writeFileBytes(path("photo.JPG"), JpegImage::encode(bmp));
        writeFileBytes(path("broken.jpg"),
                       std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xE0, 0, 16});
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string path(const std::string& name) const { return (m_dir / name).string(); }

    // Runs olmo-tool with the arguments in the temporary folder.
    ToolRun run(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
        // The captured output goes into the test folder itself; runTool deletes both capture files
        // afterwards, so names() never sees them.
        return runTool(m_dir, m_dir, args, env);
    }

    // The names in the folder, apart from the captured output.
    std::vector<std::string> names() const {
        std::vector<std::string> list;
        for (const auto& e : fs::directory_iterator(m_dir)) list.push_back(e.path().filename());
        // The names are sorted, so before-and-after comparisons do not depend on the order the
        // directory is read in.
        std::sort(list.begin(), list.end());
        return list;
    }

    fs::path m_dir;
};

}  // namespace

// Splits text at newlines; a last line without a newline still counts, and empty text gives an
// empty list.
std::vector<std::string> lines(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> list;
    for (std::string line; std::getline(in, line);) list.push_back(line);
    return list;
}

TEST_F(ToolTest, InfoReportsEveryFileAndFailsForTheBrokenOnes) {
    // Two readable and two unreadable files give exit code 1. Only the good files are printed, in
    // argument order, and 3654 / 1024 = 3.568… is shown as 3.57 KB.
    const ToolRun r = run({"info", "pic.bmp", "broken.jpg", "photo.JPG", "missing.bmp"});
    EXPECT_EQ(r.exitCode, 1);
    // 54 bytes of headers and 30 rows of 120 bytes: 3654 bytes.
    EXPECT_EQ(r.out,
              "pic.bmp: BMP image, 40x30 pixels, 3.57 KB\n"
              "photo.JPG: JPEG image, 40x30 pixels, " +
                  fileSizeText(static_cast<std::int64_t>(fs::file_size(path("photo.JPG")))) + "\n");
    const auto errors = lines(r.err);
    ASSERT_EQ(errors.size(), 2u) << r.err;
    EXPECT_TRUE(errors[0].starts_with("olmo-tool: broken.jpg: ")) << errors[0];
    EXPECT_TRUE(errors[1].starts_with("olmo-tool: missing.bmp: ")) << errors[1];
    // The message for the missing file carries the system's own error text.
    EXPECT_NE(errors[1].find("No such file"), std::string::npos) << errors[1];

    // Every registered reader is there, PNG included.
    fs::copy_file(OLMO_TEST_DATA "/pngsuite/basn2c08.png", path("suite.png"));
    // Once every file is readable the exit code is 0; the PNG from the suite is 32 × 32.
    const ToolRun good = run({"info", "pic.bmp", "photo.JPG", "suite.png"});
    EXPECT_EQ(good.exitCode, 0) << good.err;
    EXPECT_EQ(lines(good.out).size(), 3u);
    EXPECT_TRUE(good.out.ends_with(
        ", 32x32 pixels, " +
        fileSizeText(static_cast<std::int64_t>(fs::file_size(path("suite.png")))) + "\n"))
        << good.out;
}

TEST_F(ToolTest, ConvertWritesTheFormatOfTheOutputExtension) {
    // The output format comes from the output extension alone: .bmp gives a 24-bit BMP.
    ASSERT_EQ(run({"convert", "photo.JPG", "out.bmp"}).exitCode, 0);
    const Bitmap fromJpeg = loadBmpFile(path("out.bmp"));
    EXPECT_EQ(fromJpeg.width(), 40);
    EXPECT_EQ(fromJpeg.pixelFormat(), PixelFormat::pf24bit);
    // The BMP holds exactly what the JPEG decodes to.
    JpegImage original;
    original.loadFromFile(path("photo.JPG"));
    EXPECT_TRUE(fromJpeg.samePixels(original.decode()));

    // The three runs use the default quality, quality 5 placed before the paths, and --progressive
    // placed after them with an uppercase .JPE extension.
    ASSERT_EQ(run({"convert", "pic.bmp", "q95.jpeg"}).exitCode, 0);
    ASSERT_EQ(run({"convert", "--quality", "5", "pic.bmp", "q5.jpg"}).exitCode, 0);
    ASSERT_EQ(run({"convert", "pic.bmp", "prog.JPE", "--progressive"}).exitCode, 0);
    JpegImage q95, q5, prog;
    q95.loadFromFile(path("q95.jpeg"));
    q5.loadFromFile(path("q5.jpg"));
    prog.loadFromFile(path("prog.JPE"));
    EXPECT_EQ(q95.fullWidth(), 40);
    // Quality 5 must give a smaller file than the default quality.
    EXPECT_LT(q5.data().size(), q95.data().size());
    EXPECT_FALSE(q95.isProgressive());
    EXPECT_TRUE(prog.isProgressive());

    // The 236-colour reduction, from a JPEG and from a BMP, gives an 8-bit BMP.
    for (const char* input : {"photo.JPG", "pic.bmp"}) {
        SCOPED_TRACE(input);
        ASSERT_EQ(run({"convert", input, "reduced.bmp", "--colors", "236"}).exitCode, 0);
        const Bitmap reduced = loadBmpFile(path("reduced.bmp"));
        EXPECT_EQ(reduced.pixelFormat(), PixelFormat::pf8bit);
        EXPECT_LE(reduced.palette().size(), 236u);
        // More than 16 palette entries shows that the reduction really keeps up to 236 colours
        // rather than collapsing to a small palette.
        EXPECT_GT(reduced.palette().size(), 16u);
        EXPECT_EQ(reduced.width(), 40);
    }
}

TEST_F(ToolTest, BadUsageExitsWithTwoAndWritesNothing) {
    // The cases cover no arguments, an unknown subcommand, missing and extra paths, an unsupported
    // .gif output, a quality of 0, a quality that is not a number, a quality with no value, 256
    // colours and --dither on its own.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"info"},
        {"convert", "pic.bmp"},
        {"convert", "pic.bmp", "a.bmp", "b.bmp"},
        {"convert", "pic.bmp", "out.gif"},
        {"convert", "pic.bmp", "out.jpg", "--quality", "0"},
        {"convert", "pic.bmp", "out.jpg", "--quality", "9x"},
        {"convert", "pic.bmp", "out.jpg", "--quality"},
        {"convert", "pic.bmp", "out.bmp", "--colors", "256"},
        {"convert", "pic.bmp", "out.bmp", "--dither"},
    };
    const auto before = names();
    for (const auto& args : cases) {
        std::string joined;
        for (const auto& a : args) joined += a + " ";
        SCOPED_TRACE(joined);
        const ToolRun r = run(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("usage: olmo-tool"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // The folder listing is the same as before the runs, so no bad command line created a file.
    EXPECT_EQ(names(), before);
    // --help exits with 0 and prints its usage on standard output.
    const ToolRun help = run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("olmo-tool convert IN OUT"), std::string::npos);
}

TEST_F(ToolTest, FailedConversionNamesTheFileAndLeavesTheOutputAlone) {
    const auto before = names();
    // The truncated JPEG makes the conversion fail with exit code 1 and exactly one error line.
    ToolRun r = run({"convert", "broken.jpg", "out.bmp"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(lines(r.err).size(), 1u);
    EXPECT_TRUE(r.err.starts_with("olmo-tool: broken.jpg: ")) << r.err;
    EXPECT_EQ(names(), before);

    // A disk that fails when the new file is flushed: the old output stays as it was and
    // no temporary file is left behind.
    const std::string old = slurp(path("pic.bmp"));
    // The preloaded shim is told through FAULTS to make fsync fail with EIO. ASan's link-order
    // check is turned off so the preloaded library may load first.
    r = run({"convert", "photo.JPG", "pic.bmp"},
            {std::string("LD_PRELOAD=") + OLMO_FAULTSHIM, "FAULTS=fsync:1+:EIO",
             "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.starts_with("olmo-tool: pic.bmp: ")) << r.err;
    EXPECT_NE(r.err.find("Input/output error"), std::string::npos) << r.err;
    // The target keeps its old bytes and the listing is unchanged, so no temporary file was left
    // next to it.
    EXPECT_EQ(slurp(path("pic.bmp")), old);
    EXPECT_EQ(names(), before);

    // The same conversion without the fault replaces it.
    EXPECT_EQ(run({"convert", "photo.JPG", "pic.bmp"}).exitCode, 0);
    // Without the fault the same conversion overwrites pic.bmp with new bytes.
    EXPECT_NE(slurp(path("pic.bmp")), old);
}
