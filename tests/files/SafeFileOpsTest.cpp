/*
 * Tests the no-replace rename, copy and move helpers on the normal path and under injected
 * system-call failures. The fault tests come in pairs. A public test calls runUnderFaults, which
 * runs this same binary again with the fault shim preloaded, a FAULTS spec and one DISABLED_ child
 * test selected. That child test skips unless OLMO_FAULT_CHILD is set, so in an ordinary run it
 * does nothing. The parent then checks the child's exit status and searches the shim's log for
 * proof that a fault really fired, so a fallback that never ran cannot pass by accident.
 */
#include <sys/stat.h>

#include <cstdlib>

#include "FilesTestUtil.h"
#include "platform/files/SafeFileOps.h"

using namespace olmo::files;
using namespace olmo::testing;

namespace {

// Runs this test program again with the fault shim preloaded and only the named test
// selected; the child does the work and checks the outcome itself.
struct ChildRun {
    // Stays -1 when the executable path or the pipe cannot be obtained. Otherwise it holds the raw
    // value from pclose, which is 0 only when the child exited with code 0, so the parents' checks
    // against 0 fail in both error cases.
    int status = -1;
    std::string log;  // what the shim reported injecting
};

ChildRun runUnderFaults(const char* test, const char* faults) {
    char self[4096];
    // readlink does not add a terminating NUL, so one byte of the buffer is held back for the
    // terminator written below.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return {};
    self[n] = 0;
    // The redirection order matters: "2>&1 >/dev/null" points stderr at the pipe first and then
    // discards stdout, so the captured log holds only the child's standard error. The
    // disabled-tests flag is needed because every child test carries the DISABLED_ prefix.
    const std::string cmd = std::string("OLMO_FAULT_CHILD=1 FAULT_LOG=1 FAULTS='") + faults +
                            "' LD_PRELOAD=" OLMO_FAULTSHIM " " + self +
                            " --gtest_also_run_disabled_tests --gtest_filter=" + test +
                            " 2>&1 >/dev/null";
    ChildRun run;
    FILE* pipe = ::popen(cmd.c_str(), "r");
    if (!pipe) return run;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) run.log += buffer;
    // pclose waits for the child to end and returns its wait status.
    run.status = ::pclose(pipe);
    return run;
}

// The variable is set only in the command built by runUnderFaults, so running the suite with
// disabled tests enabled still skips the children.
bool inFaultChild() {
    return std::getenv("OLMO_FAULT_CHILD") != nullptr;
}

}  // namespace

TEST(SafeFileOps, RenameRefusesToReplaceAndKeepsBothFiles) {
    QTemporaryDir dir;
    const auto a = writeFile(dir.filePath("a.jpg"), "AAA");
    const auto b = writeFile(dir.filePath("b.jpg"), "BBB");
    // renameNoReplace returns an error code that is empty, and so false, on success. When the
    // target exists it returns file_exists and must leave both contents untouched.
    EXPECT_EQ(renameNoReplace(a, b), std::errc::file_exists);
    EXPECT_EQ(readFile(dir.filePath("a.jpg")), "AAA");
    EXPECT_EQ(readFile(dir.filePath("b.jpg")), "BBB");
    EXPECT_FALSE(renameNoReplace(a, dir.filePath("c.jpg").toStdString()));
    EXPECT_EQ(readFile(dir.filePath("c.jpg")), "AAA");
    EXPECT_FALSE(pathExists(a));
}

// The fallbacks for file systems without RENAME_NOREPLACE (link + unlink) and without hard
// links either (an existence check before a plain rename) must refuse to replace as well.
TEST(SafeFileOps, DISABLED_FallbackRenamesChild) {
    if (!inFaultChild()) GTEST_SKIP();
    QTemporaryDir dir;
    const auto a = writeFile(dir.filePath("a.jpg"), "AAA");
    const auto b = writeFile(dir.filePath("b.jpg"), "BBB");
    ASSERT_EQ(renameNoReplace(a, b), std::errc::file_exists);
    ASSERT_EQ(readFile(dir.filePath("b.jpg")), "BBB");
    ASSERT_FALSE(renameNoReplace(a, dir.filePath("c.jpg").toStdString()));
    ASSERT_EQ(readFile(dir.filePath("c.jpg")), "AAA");
    ASSERT_FALSE(pathExists(a));
    // A name that differs only in case is refused when it exists.
    writeFile(dir.filePath("x.jpg"), "X");
    writeFile(dir.filePath("X.JPG"), "Y");
    // On a case-sensitive file system x.jpg and X.JPG are distinct files, so this rename must
    // report an error and X.JPG must keep "Y".
    ASSERT_TRUE(
        renameNoReplace(dir.filePath("x.jpg").toStdString(), dir.filePath("X.JPG").toStdString()));
    ASSERT_EQ(readFile(dir.filePath("X.JPG")), "Y");
}

TEST(SafeFileOps, FallbacksNeverReplace) {
    const auto linkPath =
        runUnderFaults("SafeFileOps.DISABLED_FallbackRenamesChild", "renameat2:1+:EINVAL");
    EXPECT_EQ(linkPath.status, 0) << linkPath.log;
    EXPECT_NE(linkPath.log.find("renameat2"), std::string::npos) << "no fault was injected";
    const auto plainPath = runUnderFaults("SafeFileOps.DISABLED_FallbackRenamesChild",
                                          "renameat2:1+:EINVAL,link:1+:EPERM");
    EXPECT_EQ(plainPath.status, 0) << plainPath.log;
    // Looking for the link fault in the log proves the second fallback was actually reached.
    EXPECT_NE(plainPath.log.find("link#"), std::string::npos) << "no fault was injected";
}

TEST(SafeFileOps, CopyKeepsContentTimeAndRefusesExistingTarget) {
    QTemporaryDir dir;
    // The odd length and the single differing byte make a dropped tail or a misplaced block show
    // up in the content comparison.
    QByteArray big(3 * 1024 * 1024 + 17, 'x');
    big[12345] = 'y';
    const auto src = writeFile(dir.filePath("src.jpg"), big);
    // Both the access time and the modification time are set to 1000000000 seconds; the copy must
    // carry the modification time across.
    struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ::utimensat(AT_FDCWD, src.c_str(), times, 0);
    QDir(dir.path()).mkdir("dest");
    const auto dst = dir.filePath("dest/src.jpg").toStdString();
    ASSERT_FALSE(copyFileNoReplace(src, dst));
    EXPECT_EQ(readFile(QString::fromStdString(dst)), big);
    struct stat st;
    ::stat(dst.c_str(), &st);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(copyFileNoReplace(src, dst), std::errc::file_exists);
    // No temporary file is left behind.
    EXPECT_EQ(QDir(dir.filePath("dest")).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(SafeFileOps, DISABLED_CopyFailureChild) {
    if (!inFaultChild()) GTEST_SKIP();
    QTemporaryDir dir;
    const auto src = writeFile(dir.filePath("src.jpg"), QByteArray(200000, 'q'));
    const auto dst = dir.filePath("dst.jpg").toStdString();
    // For each injected fault the copy must report failure. Afterwards only src.jpg is left in the
    // folder, so neither the target nor a hidden temporary survives, and the source keeps its full
    // size.
    ASSERT_TRUE(copyFileNoReplace(src, dst));
    ASSERT_FALSE(pathExists(dst));
    ASSERT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    ASSERT_EQ(readFile(dir.filePath("src.jpg")).size(), 200000);
}

TEST(SafeFileOps, FailedCopyLeavesNothingBehind) {
    // Each spec fails a different system call the copy makes: a write, the fsync, and the final
    // renameat2.
    for (const char* faults : {"write:2:ENOSPC", "fsync:1+:EIO", "renameat2:1+:EIO"}) {
        const auto run = runUnderFaults("SafeFileOps.DISABLED_CopyFailureChild", faults);
        EXPECT_EQ(run.status, 0) << faults << "\n" << run.log;
        EXPECT_NE(run.log.find("[faultshim]"), std::string::npos) << faults;
    }
}

TEST(SafeFileOps, MoveAcrossFileSystemsCopiesThenDeletes) {
    QTemporaryDir dir;
    TmpfsMount other(dir.filePath("other"));
    if (!other.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    const auto src = writeFile(dir.filePath("a.jpg"), "photo");
    const auto dst = dir.filePath("other/a.jpg").toStdString();
    // The tmpfs is a separate file system, so the move cannot be a rename in place; the source
    // must disappear only after the copy has succeeded.
    ASSERT_FALSE(moveFileNoReplace(src, dst));
    EXPECT_FALSE(pathExists(src));
    EXPECT_EQ(readFile(QString::fromStdString(dst)), "photo");

    // A full target file system: the move fails and the source stays whole.
    const auto big = writeFile(dir.filePath("big.jpg"), QByteArray(6 * 1024 * 1024, 'b'));
    EXPECT_TRUE(moveFileNoReplace(big, dir.filePath("other/big.jpg").toStdString()));
    EXPECT_EQ(readFile(dir.filePath("big.jpg")).size(), 6 * 1024 * 1024);
    EXPECT_FALSE(pathExists(dir.filePath("other/big.jpg").toStdString()));
    // The single entry left is a.jpg from the first move, so the failed copy left no partial or
    // temporary file behind.
    EXPECT_EQ(QDir(dir.filePath("other")).entryList(QDir::Files | QDir::Hidden).size(), 1);
}
