// olmo-tool renumber end to end: runs the built program on a temporary folder.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ToolRun.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;
using namespace olmo::testing;

namespace {

// Each test gets its own folder under the system temp folder, named by process id and test name,
// so that parallel runs and separate tests never share files. m_root holds only the photos folder,
// which every test fills through put().
class RenumberTest : public ::testing::Test {
protected:
    // Any folder left over from an earlier run is removed first, so each test starts from an empty
    // photos folder. The probe run with no folder argument also checks the build: if it reports an
    // unknown subcommand, the test is skipped rather than failed.
    void SetUp() override {
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_root = fs::temp_directory_path() /
                 ("olmo-renumber-" + std::to_string(::getpid()) + "-" + test);
        fs::remove_all(m_root);
        m_dir = m_root / "photos";
        fs::create_directories(m_dir);
        // The subcommand exists only where olmo-tool was built with the file operations.
        if (run({"renumber"}).err.find("unknown subcommand") != std::string::npos)
            GTEST_SKIP() << "olmo-tool has no renumber subcommand in this build";
    }
    void TearDown() override { fs::remove_all(m_root); }

    // Writes in binary mode, so the content is stored byte for byte, with no newline translation.
    void put(const std::string& name, const std::string& content) {
        std::ofstream(m_dir / name, std::ios::binary) << content;
    }
    // Name -> content of every file in the folder.
    std::map<std::string, std::string> folder() const {
        // A std::map keeps the entries sorted by name, so comparing two folders does not depend on
        // the order in which the directory is listed.
        std::map<std::string, std::string> out;
        for (const auto& e : fs::directory_iterator(m_dir))
            out[e.path().filename()] = slurp(e.path());
        return out;
    }

    // Runs olmo-tool in the folder's parent; the renumbered folder holds only the photos.
    ToolRun run(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
        // The tool runs with m_root as its folder, so the relative argument "photos" names m_dir.
        // The extra env entries let a test add variables such as LD_PRELOAD.
        return runTool(m_root, m_root, args, env);
    }

    fs::path m_root;
    fs::path m_dir;
};

using Files = std::map<std::string, std::string>;

}  // namespace

// Only .JPG and .jpeg files are numbered, and each keeps its extension with its own case.
// notes.txt is neither renamed nor counted, so the summary reads 2 of 2.
TEST_F(RenumberTest, DefaultsNumberTheJpegFilesInListOrder) {
    put("IMG_5.JPG", "5");
    put("k.jpeg", "k");
    put("notes.txt", "not a picture");
    const ToolRun r = run({"renumber", "photos"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "IMG_5.JPG → 001.JPG\nk.jpeg → 002.jpeg\n2 of 2 files renamed\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(folder(),
              (Files{{"001.JPG", "5"}, {"002.jpeg", "k"}, {"notes.txt", "not a picture"}}));
}

// Form 1 puts --name before the number and form 2 after it. --digits sets the zero padding and
// --start the first number. --ext lower or upper changes only the case, while any other value
// replaces the extension, with or without a leading dot.
TEST_F(RenumberTest, PatternOptions) {
    struct Case {
        std::vector<std::string> options;
        Files expected;
    };
    const Case cases[] = {
        {{"--form", "1", "--name", "trip", "--start", "0", "--digits", "2", "--ext", "lower"},
         {{"trip00.jpg", "a"}, {"trip01.jpeg", "b"}}},
        {{"--form", "2", "--name", "_rome", "--start", "7", "--digits", "1", "--ext", "upper"},
         {{"7_rome.JPG", "a"}, {"8_rome.JPEG", "b"}}},
        {{"--ext", "png"}, {{"001.png", "a"}, {"002.png", "b"}}},
        {{"--ext", ".png"}, {{"001.png", "a"}, {"002.png", "b"}}},
    };
    // The folder is rebuilt for each case, because the previous case has already renamed a.JPG and
    // b.jpeg.
    for (const Case& c : cases) {
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        put("a.JPG", "a");
        put("b.jpeg", "b");
        std::vector<std::string> args{"renumber", "photos"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolRun r = run(args);
        // The last option labels a failing case, because it differs between every pair of cases.
        EXPECT_EQ(r.exitCode, 0) << c.options.back() << r.err;
        EXPECT_EQ(folder(), c.expected) << c.options.back();
    }
}

// Each line must fail with exit code 2 and print the usage text. The folder is checked once at the
// end, so a single stray rename in any case would show there.
TEST_F(RenumberTest, BadCommandLinesRenameNothing) {
    put("a.jpg", "a");
    const std::vector<std::string> bad[] = {
        {},
        {"--form", "3"},
        {"--form", "1"},
        {"--form", "2", "--name", ""},
        {"--name", "x"},
        {"--digits", "0"},
        {"--start", "-1"},
        {"--start", "12x"},
        {"--ext", ""},
        {"--ext"},
        {"--colour", "red"},
        {"--form", "1", "--name", "sub/x"},
    };
    for (const auto& options : bad) {
        std::vector<std::string> args{"renumber", "photos"};
        // The empty case drops "photos" as well, which tests a command line that names no folder.
        if (options.empty()) args.pop_back();
        args.insert(args.end(), options.begin(), options.end());
        const ToolRun r = run(args);
        EXPECT_EQ(r.exitCode, 2) << (options.empty() ? "no folder" : options.front());
        EXPECT_NE(r.err.find("usage: olmo-tool renumber FOLDER"), std::string::npos);
    }
    // A second folder argument is also a usage error.
    EXPECT_EQ(run({"renumber", "photos", "other"}).exitCode, 2);
    EXPECT_EQ(folder(), (Files{{"a.jpg", "a"}}));
}

// A folder that does not exist is a failure with exit code 1. A folder with no JPEG files is not
// an error: the tool exits with 0 and leaves the PNG untouched.
TEST_F(RenumberTest, MissingFolderFailsAndAnEmptyOneHasNothingToDo) {
    const ToolRun missing = run({"renumber", "nowhere"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("nowhere: no such folder"), std::string::npos) << missing.err;
    put("only.png", "p");
    const ToolRun empty = run({"renumber", "photos"});
    EXPECT_EQ(empty.exitCode, 0);
    EXPECT_EQ(empty.out, "no JPEG files to rename in photos\n");
    EXPECT_EQ(folder(), (Files{{"only.png", "p"}}));
}

// 002.png belongs to another file, so b.jpg cannot take that name. b.jpg keeps its name and the
// other file keeps its content. c.jpg still becomes 003.png, because each number follows the
// file's place in the list. The run ends with exit code 1.
TEST_F(RenumberTest, ANameTakenByAnotherFileKeepsTheFileAndFails) {
    put("a.jpg", "a");
    put("b.jpg", "b");
    put("c.jpg", "c");
    put("002.png", "someone else's picture");
    const ToolRun r = run({"renumber", "photos", "--ext", "png"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out,
              "a.jpg → 001.png\nc.jpg → 003.png\n2 of 3 files renamed, 1 could not be renamed\n");
    EXPECT_NE(r.err.find("b.jpg: could not be renamed; it keeps its name"), std::string::npos)
        << r.err;
    EXPECT_EQ(folder(), (Files{{"001.png", "a"},
                               {"002.png", "someone else's picture"},
                               {"003.png", "c"},
                               {"b.jpg", "b"}}));
}

// 001.jpg already has the name it would get, so it is counted as already named and not renamed.
// The summary then reads 1 of 2.
TEST_F(RenumberTest, FilesAlreadyNumberedKeepTheirNames) {
    put("001.jpg", "1");
    put("x.jpg", "x");
    const ToolRun r = run({"renumber", "photos"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "x.jpg → 002.jpg\n1 of 2 files renamed, 1 already had their name\n");
    EXPECT_EQ(folder(), (Files{{"001.jpg", "1"}, {"002.jpg", "x"}}));
}

// The preloaded shim makes chosen system calls fail as FAULTS lists them. Per the case comments, a
// rename failure in the first pass can be made up later, while a failure in the final pass costs
// only that file its new name. When every rename fails, all three names stay unchanged.
TEST_F(RenumberTest, FailingRenamesKeepEveryFileAndReportFailure) {
    struct Case {
        const char* fault;
        int exitCode;
        Files expected;
    };
    const Case cases[] = {
        // The first pass leaves c.jpg under its name; the second pass still numbers it.
        {"renameat2:3:EIO", 0, {{"001.jpg", "a"}, {"002.jpg", "b"}, {"003.jpg", "c"}}},
        // b's final rename fails: it goes back to its own name.
        {"renameat2:5:EIO", 1, {{"001.jpg", "a"}, {"b.jpg", "b"}, {"003.jpg", "c"}}},
        {"renameat2:1+:EIO", 1, {{"a.jpg", "a"}, {"b.jpg", "b"}, {"c.jpg", "c"}}},
    };
    for (const Case& c : cases) {
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        put("a.jpg", "a");
        put("b.jpg", "b");
        put("c.jpg", "c");
        // link fails too, so that no fallback hides the fault.
        const ToolRun r =
            run({"renumber", "photos"}, {std::string("LD_PRELOAD=") + OLMO_FAULTSHIM,
                                         std::string("FAULTS=") + c.fault + ",link:1+:EIO",
                                         "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.fault << r.out << r.err;
        EXPECT_EQ(folder(), c.expected) << c.fault;
        // Only runs that end in failure must report the failed file, both in the summary on stdout
        // and on stderr.
        if (c.exitCode != 0) {
            EXPECT_NE(r.out.find("could not be renamed\n"), std::string::npos) << c.fault;
            EXPECT_NE(r.err.find("could not be renamed"), std::string::npos) << c.fault;
        }
    }
}
