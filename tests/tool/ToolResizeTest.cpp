// olmo-tool resize end to end on a tiny BMP.

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "codecs/Bmp.h"

namespace olmo {
namespace {

namespace fs = std::filesystem;

class ToolResizeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is named by the process id only, which is enough for the one test in this
        // fixture.
        m_dir = fs::temp_directory_path() / ("olmo-resize-" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        // Blue 10, 20, 30, 40 in one row.
        Bitmap b(4, 1);
        // Byte 3 * x is the blue byte of pixel x in BGR order, so the pixels are blue 10, 20, 30,
        // 40 and their green and red stay 0.
        for (int x = 0; x < 4; ++x) b.scanLine(0)[3 * x] = static_cast<std::uint8_t>(10 * (x + 1));
        saveBmpFile(b, path("in.bmp"));
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string path(const std::string& name) const { return (m_dir / name).string(); }

    int resize(const std::string& args) {
        const std::string cmd = std::string("'") + OLMO_TOOL + "' resize '" + path("in.bmp") +
                                "' '" + path("out.bmp") + "' " + args + " >/dev/null 2>&1";
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path m_dir;
};

TEST_F(ToolResizeTest, ResamplesAndRejectsBadSizes) {
    // 4 -> 2 averages pairs: 15 and 35; the height 1 -> 2 repeats the row.
    ASSERT_EQ(resize("2 2"), 0);
    const Bitmap out = loadBmpFile(path("out.bmp"));
    ASSERT_EQ(out.width(), 2);
    ASSERT_EQ(out.height(), 2);
    for (int y = 0; y < 2; ++y) {
        // Offset 0 is the blue of the first pixel and offset 3 the blue of the second: (10 + 20) /
        // 2 = 15 and (30 + 40) / 2 = 35.
        EXPECT_EQ(out.scanLine(y)[0], 15);
        EXPECT_EQ(out.scanLine(y)[3], 35);
    }
    // The good output is removed so the checks below see only what the rejected runs might write.
    fs::remove(path("out.bmp"));
    // The bad command lines are a zero width, a missing height, a height that is not a number, a
    // negative width and an extra argument.
    for (const char* args : {"0 1", "2", "2 x", "-3 2", "2 2 2"}) {
        EXPECT_EQ(resize(args), 2) << args;
        EXPECT_FALSE(fs::exists(path("out.bmp"))) << args;
    }
}

}  // namespace
}  // namespace olmo
