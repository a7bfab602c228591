// olmo-tool thumbs end to end: the catalogue's listing and renderer, written as BMP files.

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "ToolRun.h"
#include "codecs/Bmp.h"
#include "codecs/JpegImage.h"
#include "codecs/ThumbnailFile.h"

namespace fs = std::filesystem;
using namespace olmo;
using namespace olmo::testing;

namespace {

Bitmap ramp(int w, int h) {
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = b.scanLine(y) + 3 * x;
            // The casts wrap values above 255, so on the 640 × 480 picture the ramps repeat every
            // 256 columns and every 128 rows.
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y * 2);
            p[2] = static_cast<std::uint8_t>((x ^ y) * 3);
        }
    return b;
}

void write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    // Writes bytes to path, replacing any file already there.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

class ToolThumbsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The formats are registered in this process too, because the test renders the expected
        // thumbnails itself with renderThumbnailFile.
        registerCoreFormats(PictureRegistry::instance());
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_root =
            fs::temp_directory_path() / ("olmo-thumbs-" + std::to_string(::getpid()) + "-" + test);
        fs::remove_all(m_root);
        // A folder whose name ends in .jpg must not get a thumbnail.
        fs::create_directories(m_root / "photos" / "sub.jpg");  // a folder, not a picture
        // This probe runs before the pictures are written, so a build without the subcommand skips
        // every test early.
        if (run({"thumbs"}).err.find("unknown subcommand") != std::string::npos)
            GTEST_SKIP() << "olmo-tool has no thumbs subcommand in this build";
        // The sources are a large JPEG, an uppercase .JPEG, a BMP under a .jpg name, two bytes of
        // text under a .jpg name and a .txt file; only the .txt file and the folder are expected
        // to get no thumbnail.
        write(photos() / "a.jpg", JpegImage::encode(ramp(640, 480)));
        write(photos() / "B.JPEG", JpegImage::encode(ramp(120, 300)));
        write(photos() / "bmp.jpg", encodeBmp(ramp(90, 60)));
        write(photos() / "text.jpg", {'h', 'i'});
        write(photos() / "notes.txt", {'h', 'i'});
    }
    void TearDown() override { fs::remove_all(m_root); }

    fs::path m_root;
    fs::path photos() const { return m_root / "photos"; }
    fs::path out() const { return m_root / "out"; }
    ToolRun run(const std::vector<std::string>& args) {
        // Each test gets a cache of its own.
        return runTool(m_root, m_root, args, {"XDG_CACHE_HOME=" + (m_root / "cache").string()});
    }
    std::set<std::string> written() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(out())) names.insert(e.path().filename());
        return names;
    }
};

}  // namespace

TEST_F(ToolThumbsTest, WritesTheCatalogueThumbnailOfEachPicture) {
    ThumbnailStyle fast;
    fast.smooth = false;
    fast.cell = {48, 48};
    fast.background = {0x10, 0x20, 0x30};
    const struct {
        std::vector<std::string> options;
        ThumbnailStyle style;
    } cases[] = {
        {{"--no-cache"}, {}},
        {{}, {}},  // the first run with the cache fills it,
        {{}, {}},  // the second reads it
        {{"--cell", "48", "--fast", "--background", "102030", "--threads", "3"}, fast},
    };
    for (const auto& c : cases) {
        // The output folder is cleared each time, so written() shows only what the current run
        // produced.
        fs::remove_all(out());
        std::vector<std::string> args{"thumbs", "photos", "out"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolRun r = run(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        // std::set orders by byte value, so the uppercase B.JPEG.bmp comes first.
        EXPECT_EQ(written(), (std::set<std::string>{"B.JPEG.bmp", "a.jpg.bmp", "bmp.jpg.bmp",
                                                    "text.jpg.bmp"}));
        for (const char* name : {"a.jpg", "B.JPEG", "bmp.jpg", "text.jpg"}) {
            const std::vector<std::uint8_t> bytes = [&] {
                std::ifstream in(out() / (std::string(name) + ".bmp"), std::ios::binary);
                return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
            }();
            const Bitmap bmp = decodeBmp(bytes);
            EXPECT_EQ(bmp.pixelFormat(), PixelFormat::pf24bit);
            // Each written BMP must equal what the catalogue renders in process with the same
            // style, whether the run drew it fresh or read it from the cache.
            EXPECT_TRUE(bmp.samePixels(renderThumbnailFile(photos() / name, c.style).cell)) << name;
        }
    }
    // Four pictures in two styles.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_root / "cache/olmo/thumbnails"),
                            fs::directory_iterator()),
              8);
}

TEST_F(ToolThumbsTest, FailuresAndBadCommandLines) {
    const struct {
        std::vector<std::string> args;
        int exitCode;
        const char* inError;
    } cases[] = {
        {{"thumbs", "photos"}, 2, "FOLDER and an OUTDIR"},
        {{"thumbs", "photos", "out", "--cell", "72"}, 2, "--cell takes 48, 60, 70 or 78"},
        {{"thumbs", "photos", "out", "--background", "12345g"}, 2, "six hex digits"},
        {{"thumbs", "photos", "out", "--threads"}, 2, "needs a value"},
        {{"thumbs", "photos", "out", "--size"}, 2, "unknown option"},
        {{"thumbs", "missing", "out"}, 1, "missing: no such folder"},
        {{"thumbs", "photos", "photos/notes.txt"}, 1, "cannot make the output folder"},
    };
    // Each case checks both the exit code and that its phrase appears in the error text.
    for (const auto& c : cases) {
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.inError;
        EXPECT_NE(r.err.find(c.inError), std::string::npos) << r.err;
    }
    // A thumbnail that cannot be written names its picture and the run goes on.
    fs::create_directories(out() / "a.jpg.bmp");
    const ToolRun r = run({"thumbs", "photos", "out", "--no-cache"});
    EXPECT_EQ(r.exitCode, 1);
    // The error names the source picture, and text.jpg.bmp is still written, so the run does not
    // stop at the failure.
    EXPECT_NE(r.err.find("photos/a.jpg"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(out() / "text.jpg.bmp"));
}
