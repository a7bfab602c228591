// olmo-tool filter end to end on a tiny BMP.

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "codecs/Bmp.h"

namespace olmo {
namespace {

namespace fs = std::filesystem;

class ToolFilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() /
                ("olmo-filter-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        // Pure red beside mid-grey, one row.
        Bitmap b(2, 1);
        std::uint8_t* p = b.scanLine(0);
        p[2] = 255;
        p[3] = p[4] = p[5] = 128;
        saveBmpFile(b, path("in.bmp"));
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string path(const std::string& name) const { return (m_dir / name).string(); }

    // Exit code of olmo-tool filter in.bmp out.bmp ARGS (quiet).
    int filter(const std::string& args) {
        const std::string cmd = std::string("'") + OLMO_TOOL + "' filter '" + path("in.bmp") +
                                "' '" + path("out.bmp") + "' " + args + " >/dev/null 2>&1";
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path m_dir;
};

TEST_F(ToolFilterTest, AppliesTheNamedOperation) {
    struct Case {
        const char* args;
        int width;
        std::vector<int> bgr;  // every byte of the result, left to right
    };
    const Case cases[] = {
        // Grey of pure red is 76 (76.5 to even); grey 128 stays.
        {"grey", 2, {76, 76, 76, 128, 128, 128}},
        {"negative", 2, {255, 255, 0, 127, 127, 127}},
        {"brightness -200", 2, {0, 0, 55, 0, 0, 0}},
        // Red: luminance (627049 * 255 + 2^20) >> 21 = 76; r = 76 * 2^21 + 2940207 * 160 -
        // 373827830 -> 122, g -> 55, b -> 63. Grey 128 is the table's (174, 107, 115).
        {"tone red", 2, {63, 55, 122, 115, 107, 174}},
        {"mirrorh", 2, {128, 128, 128, 0, 0, 255}},
        {"rotate90cw", 1, {0, 0, 255, 128, 128, 128}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(filter(c.args), 0) << c.args;
        const Bitmap out = loadBmpFile(path("out.bmp"));
        ASSERT_EQ(out.width(), c.width) << c.args;
        std::vector<int> bytes;
        for (int y = 0; y < out.height(); ++y)
            for (int j = 0; j < 3 * out.width(); ++j) bytes.push_back(out.scanLine(y)[j]);
        EXPECT_EQ(bytes, c.bgr) << c.args;
    }
}

TEST_F(ToolFilterTest, RejectsBadCommandLinesBeforeWriting) {
    for (const char* args :
         {"", "blur", "brightness 300", "contrast", "tone pink", "gamma x", "rgb 1 2", "sepia 1"}) {
        EXPECT_EQ(filter(args), 2) << args;
        EXPECT_FALSE(fs::exists(path("out.bmp"))) << args;
    }
}

}  // namespace
}  // namespace olmo
