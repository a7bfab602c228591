// Every writer that replaces a file atomically, under an injected failure at each step:
// the writer reports the failure, the old file stays byte for byte, and no temporary file
// is left. Each case runs in a child process with the fault-injection shim preloaded.

#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "IoTestUtil.h"
#include "codecs/Bmp.h"
#include "codecs/JpegImage.h"
#include "imaging/Bitmap.h"
#include "png/GLDPNG.h"
#ifdef OLMO_IO_TEST_QT
#include "platform/files/SafeFileOps.h"
#include "settings/SettingsFile.h"
#endif

namespace olmo {
namespace {

using iotest::entries;
using iotest::slurp;
using iotest::spit;
using iotest::TempDir;

Bitmap smallPicture() {
    Bitmap b(9, 7);
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < 3 * b.width(); ++x) b.scanLine(y)[x] = static_cast<std::uint8_t>(x * y);
    return b;
}

// A writer replaces target; source is a file beside the folder for the copy to read.
// It returns "" on success and the error's text otherwise.
struct Writer {
    const char* name;
    std::function<std::string(const std::string& target, const std::string& source)> write;
};

template <typename F>
std::string catching(F&& f) {
    try {
        f();
        return {};
    } catch (const std::exception& e) {
        return std::string("error: ") + e.what();
    }
}

std::vector<Writer> writers() {
    std::vector<Writer> list = {
        {"jpeg",
         [](const std::string& target, const std::string&) {
             return catching([&] {
                 JpegImage jpeg;
                 jpeg.compress(smallPicture());
                 jpeg.saveToFile(target);
             });
         }},
        {"bmp",
         [](const std::string& target, const std::string&) {
             return catching([&] { saveBmpFile(smallPicture(), target); });
         }},
        {"png",
         [](const std::string& target, const std::string&) {
             return catching([&] {
                 TGLDPNG png;
                 png.Image() = smallPicture();
                 png.SaveToFile(target);
             });
         }},
    };
#ifdef OLMO_IO_TEST_QT
    list.push_back({"settings", [](const std::string& target, const std::string&) {
                        return catching([&] {
                            SettingsFile ini(QString::fromStdString(target));
                            ini.WriteInteger("Window", "Width", 999);
                        });
                    }});
    list.push_back({"copy", [](const std::string& target, const std::string& source) {
                        const auto e = files::copyFileReplacing(source, target);
                        return e ? "error: " + e.message() : std::string();
                    }});
#endif
    return list;
}

const Writer* findWriter(const std::string& name) {
    static const std::vector<Writer> list = writers();
    for (const Writer& w : list)
        if (name == w.name) return &w;
    return nullptr;
}

// The child: one write with the writer named by the environment, its outcome on stdout.
TEST(WriterFaultChild, DISABLED_WriteOnce) {
    const char* writer = std::getenv("OLMO_IO_CHILD_WRITER");
    if (!writer) GTEST_SKIP() << "runs only as the child process of the fault tests";
    const Writer* w = findWriter(writer);
    ASSERT_NE(w, nullptr) << writer;
    std::cout << "outcome="
              << w->write(std::getenv("OLMO_IO_CHILD_TARGET"), std::getenv("OLMO_IO_CHILD_SOURCE"))
              << "\n";
    std::cout.flush();
}

struct ChildRun {
    int status = -1;
    std::string out;  // stdout and stderr: the outcome line and the shim's log
};

ChildRun runChild(const std::string& writer, const std::string& faults, const std::string& target,
                  const std::string& source) {
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return {};
    self[n] = 0;
    // A sanitizer build refuses to start with the shim preloaded ahead of its runtime.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asanOptions =
        (asan && *asan ? std::string(asan) + ":" : std::string()) + "verify_asan_link_order=0";
    const std::string cmd = "OLMO_IO_CHILD_WRITER=" + writer + " OLMO_IO_CHILD_TARGET='" + target +
                            "' OLMO_IO_CHILD_SOURCE='" + source + "' ASAN_OPTIONS='" + asanOptions +
                            "' FAULT_LOG=1 FAULTS='" + faults +
                            "' LD_PRELOAD=" OLMO_FAULTSHIM " '" + self +
                            "' --gtest_also_run_disabled_tests"
                            " --gtest_filter=WriterFaultChild.DISABLED_WriteOnce 2>&1";
    ChildRun run;
    FILE* pipe = ::popen(cmd.c_str(), "r");
    if (!pipe) return run;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) run.out += buffer;
    run.status = ::pclose(pipe);
    return run;
}

struct FaultCase {
    const char* writer;
    const char* faults;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.writer << " " << c.faults;
}

class WriterFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(WriterFaultTest, FailedStepKeepsTheOldFile) {
    const FaultCase& c = GetParam();
    if (!findWriter(c.writer)) GTEST_SKIP() << c.writer << " is not in this build";
    TempDir dir;
    TempDir sourceDir;
    const std::string target = dir.file("target");
    const std::string source = sourceDir.file("source");
    const std::string old = "[Window]\nWidth=602\nold bytes that must survive\n";
    spit(target, old);
    spit(source, std::string(100000, 's'));

    const ChildRun run = runChild(c.writer, c.faults, target, source);
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
    // The fault really happened, and the writer said so.
    const std::string function = std::string(c.faults).substr(0, std::string(c.faults).find(':'));
    EXPECT_NE(run.out.find("[faultshim] " + function + "#"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("outcome=error: "), std::string::npos) << run.out;

    EXPECT_EQ(slurp(target), old);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"target"})
        << "a temporary file was left behind";
}

// Runs the writer in a child over a file "target" holding "old" in dir (the copy reads a
// source from a folder of its own), with the given faults.
ChildRun replaceOldTarget(const char* writer, const char* faults, TempDir& dir) {
    TempDir sourceDir;
    spit(dir.file("target"), "old");
    spit(sourceDir.file("source"), "copied");
    return runChild(writer, faults, dir.file("target"), sourceDir.file("source"));
}

// The same child with a fault that never fires: each writer does replace the file there, so
// an old file that survived above survived the fault, not a writer that wrote elsewhere.
TEST(WriterFaultHarness, WithoutAFaultEveryWriterReplacesTheFile) {
    for (const char* writer : {"jpeg", "bmp", "png", "settings", "copy"}) {
        if (!findWriter(writer)) continue;
        TempDir dir;
        const ChildRun run = replaceOldTarget(writer, "linkat:99:EIO", dir);
        ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
        EXPECT_NE(run.out.find("outcome=\n"), std::string::npos) << writer << run.out;
        EXPECT_NE(slurp(dir.file("target")), "old") << writer;
        EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"target"}) << writer;
    }
}

// The second fsync flushes the folder after the rename. When it fails the new file is in
// place but may not survive a crash: the writer must say so rather than report success.
TEST(WriterFaultHarness, AFailedFolderFlushIsReported) {
    for (const char* writer : {"jpeg", "bmp", "png", "settings", "copy"}) {
        if (!findWriter(writer)) continue;
        TempDir dir;
        const ChildRun run = replaceOldTarget(writer, "fsync:2:EIO", dir);
        ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
        EXPECT_NE(run.out.find("[faultshim] fsync#2"), std::string::npos) << writer << run.out;
        EXPECT_NE(run.out.find("outcome=error: "), std::string::npos) << writer << run.out;
        EXPECT_NE(slurp(dir.file("target")), "old") << writer;
        EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"target"}) << writer;
    }
}

std::vector<FaultCase> faultCases() {
    std::vector<FaultCase> cases;
    for (const char* writer : {"jpeg", "bmp", "png", "settings", "copy"})
        for (const char* faults : {"write:1+:ENOSPC", "fsync:1+:EIO", "rename:1+:EIO"})
            cases.push_back({writer, faults});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Writers, WriterFaultTest, ::testing::ValuesIn(faultCases()),
                         [](const auto& info) {
                             std::string name =
                                 std::string(info.param.writer) + "_" + info.param.faults;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

}  // namespace
}  // namespace olmo
