// The fault injector that the file-operation tests rely on: a rule fails exactly the calls it
// names, the path filter narrows what is counted, and a rule it cannot read is reported
// rather than silently injecting nothing.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string outcome(int result) {
    if (result >= 0) return "ok";
    const char* name = ::strerrorname_np(errno);
    return name ? name : std::to_string(errno);
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A fresh folder with the files the child works on.
struct Scratch {
    Scratch() {
        char name[] = "/tmp/faultshim-XXXXXX";
        dir = ::mkdtemp(name);
        for (const char* file : {"w", "r1", "r2", "l", "u"}) std::ofstream(dir / file) << "x";
    }
    ~Scratch() { fs::remove_all(dir); }
    fs::path dir;
};

struct ChildRun {
    std::string out;  // the child's report
    std::string err;  // what the injector said
};

// Runs the child test of this program with the injector preloaded.
ChildRun runChild(const Scratch& scratch, const std::string& faults,
                  const std::string& pathFilter) {
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const fs::path out = scratch.dir / "out.txt";
    const fs::path err = scratch.dir / "err.txt";
    const std::string cmd = "OLMO_SHIM_CHILD='" + scratch.dir.string() + "' FAULTS='" + faults +
                            "' FAULT_PATH='" + pathFilter +
                            "' FAULT_LOG=1 ASAN_OPTIONS=\"$ASAN_OPTIONS:verify_asan_link_order=0\""
                            " LD_PRELOAD='" +
                            OLMO_FAULTSHIM "' '" + self.string() +
                            "' --gtest_also_run_disabled_tests"
                            " --gtest_filter=FaultShim.DISABLED_Child >/dev/null 2>'" +
                            err.string() + "'";
    const int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
    return {slurp(out), slurp(err)};
}

}  // namespace

// Makes each call once or a few times and writes what became of it, one word per call.
TEST(FaultShim, DISABLED_Child) {
    const char* where = std::getenv("OLMO_SHIM_CHILD");
    if (!where) GTEST_SKIP();
    const fs::path dir = where;
    const auto p = [&](const char* name) { return (dir / name).string(); };
    std::string report;
    const auto note = [&](const char* what, int result) {
        report += std::string(what) + "=" + outcome(result) + " ";
    };

    const int fd = ::open(p("w").c_str(), O_WRONLY);
    note("open", fd);
    for (int i = 0; i < 3; ++i) note("write", static_cast<int>(::write(fd, "abc", 3)));
    for (int i = 0; i < 2; ++i) note("fsync", ::fsync(fd));
    note("fdatasync", ::fdatasync(fd));
    if (fd >= 0) ::close(fd);
    const int fd2 = ::openat(AT_FDCWD, p("w").c_str(), O_RDONLY);
    note("openat", fd2);
    if (fd2 >= 0) ::close(fd2);
    note("rename", ::rename(p("r1").c_str(), p("r1.new").c_str()));
    note("rename", ::rename(p("r2").c_str(), p("keep.r2").c_str()));
    note("renameat2", ::renameat2(AT_FDCWD, p("keep.r2").c_str(), AT_FDCWD, p("keep.r3").c_str(),
                                  RENAME_NOREPLACE));
    note("link", ::link(p("l").c_str(), p("l.link").c_str()));
    note("unlink", ::unlink(p("u").c_str()));
    note("mkdir", ::mkdir(p("m").c_str(), 0700));
    report.pop_back();
    std::ofstream(dir / "out.txt") << report;
}

struct ShimCase {
    const char* faults;
    const char* pathFilter;
    const char* report;
};

TEST(FaultShim, FailsExactlyTheCallsItIsTold) {
    const ShimCase cases[] = {
        {"", "",
         "open=ok write=ok write=ok write=ok fsync=ok fsync=ok fdatasync=ok openat=ok rename=ok "
         "rename=ok renameat2=ok link=ok unlink=ok mkdir=ok"},
        // Only the second write.
        {"write:2:ENOSPC", "",
         "open=ok write=ok write=ENOSPC write=ok fsync=ok fsync=ok fdatasync=ok openat=ok "
         "rename=ok rename=ok renameat2=ok link=ok unlink=ok mkdir=ok"},
        // From the first call on, and two rules for one function; a number as the errno.
        {"fsync:1+:EIO,fdatasync:1:5,write:3:EFBIG,write:1:EDQUOT", "",
         "open=ok write=EDQUOT write=ok write=EFBIG fsync=EIO fsync=EIO fdatasync=EIO openat=ok "
         "rename=ok rename=ok renameat2=ok link=ok unlink=ok mkdir=ok"},
        // The path filter: the first rename's target does not match and is not counted; the
        // refused rename really did not happen.
        {"rename:1+:EXDEV", "keep",
         "open=ok write=ok write=ok write=ok fsync=ok fsync=ok fdatasync=ok openat=ok "
         "rename=ok rename=EXDEV renameat2=ENOENT link=ok unlink=ok mkdir=ok"},
        {"renameat2:1:EINVAL,link:1+:EPERM,unlink:1:EBUSY,mkdir:1:EROFS", "",
         "open=ok write=ok write=ok write=ok fsync=ok fsync=ok fdatasync=ok openat=ok "
         "rename=ok rename=ok renameat2=EINVAL link=EPERM unlink=EBUSY mkdir=EROFS"},
        // A failed open leaves nothing to write to.
        {"open:1:EACCES,openat:1:ENOENT", "faultshim-",
         "open=EACCES write=EBADF write=EBADF write=EBADF fsync=EBADF fsync=EBADF "
         "fdatasync=EBADF openat=ENOENT rename=ok rename=ok renameat2=ok link=ok unlink=ok "
         "mkdir=ok"},
    };
    for (const ShimCase& c : cases) {
        SCOPED_TRACE(c.faults);
        Scratch scratch;
        const ChildRun run = runChild(scratch, c.faults, c.pathFilter);
        EXPECT_EQ(run.out, c.report);
        // Every injected fault is logged under the function's name and call number.
        if (std::strstr(c.faults, "write:2:")) {
            EXPECT_NE(run.err.find("[faultshim] write#2("), std::string::npos) << run.err;
        }
        if (std::strstr(c.faults, "rename:")) {
            EXPECT_NE(run.err.find("[faultshim] rename#1(" + (scratch.dir / "keep.r2").string() +
                                   ") -> Invalid cross-device link"),
                      std::string::npos)
                << run.err;
        }
    }
}

TEST(FaultShim, ReportsRulesItCannotRead) {
    Scratch scratch;
    const ChildRun run =
        runChild(scratch, "write:x:ENOSPC,writ:1:EIO,fsync:0:EIO,fsync:1:ENOPE", "");
    EXPECT_EQ(run.out,
              "open=ok write=ok write=ok write=ok fsync=ok fsync=ok fdatasync=ok openat=ok "
              "rename=ok rename=ok renameat2=ok link=ok unlink=ok mkdir=ok");
    for (const char* rule : {"write:x:ENOSPC", "writ:1:EIO", "fsync:0:EIO", "fsync:1:ENOPE"})
        EXPECT_NE(run.err.find(std::string("ignored rule \"") + rule + "\""), std::string::npos)
            << run.err;
}
