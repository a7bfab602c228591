// The file plumbing on its own: whole-file reads with their limits, and the atomic replace
// with its modes, its caller's check and commit steps.

#include <sys/stat.h>

#include <cstdint>
#include <vector>

#include "IoTestUtil.h"
#include "io/Fd.h"
#include "io/ReadFile.h"
#include "io/ReplaceFile.h"
#ifdef OLMO_IO_TEST_QT
#include <QByteArray>
#endif

namespace olmo::io {
namespace {

using iotest::entries;
using iotest::slurp;
using iotest::spit;
using iotest::TempDir;

// Copies each character of the text into a byte vector, so the byte overload of replaceFile can be
// fed plain text.
std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

// Masks the mode with 07777, which keeps the permission, setuid, setgid and sticky bits and drops
// the file-type bits. A failed stat is reported, and the zeroed struct then yields 0.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// The file holds 70000 'x' and then one 'y', so 70001 bytes in all. The trailing 'y' shows that
// the read reached the very end.
TEST(ReadWholeFile, ReadsAnyByteContainerAndStopsAtTheLimit) {
    TempDir dir;
    const std::string text(70000, 'x');
    spit(dir.file("a"), text + "y");

    std::vector<std::uint8_t> vec;
    ASSERT_TRUE(readWholeFile(dir.file("a"), vec).ok());
    EXPECT_EQ(vec.size(), text.size() + 1);
    EXPECT_EQ(vec.back(), 'y');
#ifdef OLMO_IO_TEST_QT
    QByteArray qt;  // the settings file reads into one
    ASSERT_TRUE(readWholeFile(dir.file("a"), qt).ok());
    EXPECT_EQ(qt.size(), static_cast<qsizetype>(text.size() + 1));
#endif

    // Exactly at the limit reads; one byte over does not, and leaves nothing behind.
    EXPECT_TRUE(readWholeFile(dir.file("a"), vec, {.maxBytes = text.size() + 1}).ok());
    // The limit is 70000 and the file is 70001 bytes, so it is one byte over. The failure is
    // reported at the Size step, and the buffer is emptied even though it held the previous read.
    const Status over = readWholeFile(dir.file("a"), vec, {.maxBytes = text.size()});
    EXPECT_EQ(over.step, Step::Size);
    EXPECT_EQ(over.error, std::errc::file_too_large);
    EXPECT_TRUE(vec.empty());
}

TEST(ReadWholeFile, FilesThatClaimNoSizeAreReadToTheEnd) {
    // /proc files report a size of 0; their text is still there.
    std::string text;
    ASSERT_TRUE(readWholeFile("/proc/self/status", text).ok());
    EXPECT_NE(text.find("Pid:"), std::string::npos);
    // ... and the limit holds for them as well, found while reading.
    EXPECT_EQ(readWholeFile("/proc/self/status", text, {.maxBytes = 10}).step, Step::Size);
}

// The buffer starts as "stale", so each failing case has to clear it rather than leave old content
// behind.
TEST(ReadWholeFile, FailuresNameTheirStep) {
    TempDir dir;
    std::string bytes = "stale";
    struct Case {
        std::string path;
        ReadOptions options;
        Step step;
        std::errc error;
    };
    const Case cases[] = {
        {dir.file("missing"), {}, Step::Open, std::errc::no_such_file_or_directory},
        {dir.path(), {}, Step::Type, std::errc::is_a_directory},
        {"/dev/null", {.regularOnly = true}, Step::Type, std::errc::invalid_argument},
    };
    for (const Case& c : cases) {
        const Status s = readWholeFile(c.path, bytes, c.options);
        EXPECT_EQ(s.step, c.step) << c.path;
        EXPECT_EQ(s.error, c.error) << c.path;
        EXPECT_TRUE(bytes.empty()) << c.path;
    }
    // Without regularOnly a device is read like a file.
    EXPECT_TRUE(readWholeFile("/dev/null", bytes).ok());
}

TEST(ReplaceFile, NewFileGetsTheUsualModeAndAReplacedOneKeepsItsOwn) {
    TempDir dir;
    // A fixed umask makes the new file's mode predictable: 0666 with 022 cleared gives 0644. The
    // caller's mask is put back right after.
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(replaceFile(dir.file("new"), bytesOf("one")).ok());
    EXPECT_EQ(modeOf(dir.file("new")), 0644u);
    ::umask(mask);

    spit(dir.file("old"), "before");
    // 0640 differs from the 0644 a new file would get, so finding it again afterwards proves that
    // the old mode was carried over.
    ASSERT_EQ(::chmod(dir.file("old").c_str(), 0640), 0);
    ASSERT_TRUE(replaceFile(dir.file("old"), bytesOf("after")).ok());
    EXPECT_EQ(slurp(dir.file("old")), "after");
    EXPECT_EQ(modeOf(dir.file("old")), 0640u);

    // An explicit mode takes the place of the usual one for a file that did not exist.
    ReplaceOptions given;
    given.mode = 0600;
    ASSERT_TRUE(replaceFile(dir.file("given"), bytesOf("x"), given).ok());
    EXPECT_EQ(modeOf(dir.file("given")), 0600u);
    // Only the three targets are listed, so no temporary file is left by any of the three
    // replacements.
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"given", "new", "old"}));
}

TEST(ReplaceFile, AFolderOrAMissingFolderIsRefusedBeforeAnythingIsWritten) {
    TempDir dir;
    const Status folder = replaceFile(dir.path(), bytesOf("x"));
    EXPECT_EQ(folder.step, Step::Type);
    // A missing parent folder fails when the temporary is created, and that failure surfaces as
    // no_such_file_or_directory.
    const Status missing = replaceFile(dir.file("none/out"), bytesOf("x"));
    EXPECT_EQ(missing.step, Step::Create);
    EXPECT_EQ(missing.error, std::errc::no_such_file_or_directory);
    EXPECT_TRUE(entries(dir.path()).empty());
}

TEST(ReplaceFile, FailuresOfTheCallersStepsKeepTheOldFileAndLeaveNoTemporary) {
    TempDir dir;
    const std::string target = dir.file("t.bin");
    spit(target, "old");
    const auto eio = std::make_error_code(std::errc::io_error);

    ReplaceOptions failingCheck;
    // The check receives the temporary's path. It fails only when that file already reads "new",
    // so reaching Step::Check with eio also proves the whole content was written before the check
    // ran.
    failingCheck.check = [&](const std::string& temp) {
        // The temporary is complete when it is checked.
        return slurp(temp) == "new" ? eio : std::error_code();
    };
    ReplaceOptions failingCommit;
    failingCommit.commit = [&](const std::string&, const std::string&) { return eio; };
    // A Fill gets the open descriptor of the temporary and returns an error code; writeAll writes
    // "new" in full.
    const Fill writeNew = [](int fd) { return writeAll(fd, "new", 3); };
    const Fill failPartWay = [&](int fd) {
        writeAll(fd, "ne", 2);  // part of the content, then a failure
        return eio;
    };
    struct Case {
        const char* name;
        Fill fill;
        ReplaceOptions options;
        Step step;
    };
    const Case cases[] = {
        {"fill", failPartWay, {}, Step::Write},
        {"check", writeNew, failingCheck, Step::Check},
        {"commit", writeNew, failingCommit, Step::Commit},
    };
    // Each case makes exactly one step fail: the fill, the check or the commit. Each must be
    // reported under that step with the caller's own error code.
    for (const Case& c : cases) {
        const Status s = replaceFile(target, c.fill, c.options);
        EXPECT_EQ(s.step, c.step) << c.name;
        EXPECT_EQ(s.error, eio) << c.name;
        // After every failure the target still reads "old", and the folder holds nothing but
        // t.bin.
        EXPECT_EQ(slurp(target), "old") << c.name;
        EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"t.bin"}) << c.name;
    }
}

}  // namespace
}  // namespace olmo::io
