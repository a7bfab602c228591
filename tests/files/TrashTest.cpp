#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <cstdlib>

#include "FilesTestUtil.h"
#include "platform/files/SafeFileOps.h"
#include "platform/files/Trash.h"
#include "platform/files/TrashJournal.h"

using namespace olmo::files;
using namespace olmo::testing;

namespace {

// Points the home trash into a temporary folder for the life of the object.
class HomeTrash {
public:
    explicit HomeTrash(const QString& dataHome) {
        const char* old = std::getenv("XDG_DATA_HOME");
        if (old) m_old = old;
        m_had = old != nullptr;
        ::setenv("XDG_DATA_HOME", dataHome.toLocal8Bit().constData(), 1);
    }
    ~HomeTrash() {
        if (m_had)
            ::setenv("XDG_DATA_HOME", m_old.c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }

private:
    std::string m_old;
    bool m_had = false;
};

}  // namespace

TEST(Trash, HomeTrashGetsFileAndInfo) {
    QTemporaryDir dir;
    HomeTrash home(dir.filePath("data"));
    const auto file = writeFile(dir.filePath("a b%.jpg"), "photo");
    const auto first = moveToTrash(file);
    ASSERT_TRUE(first.ok()) << first.error.message();
    EXPECT_FALSE(QFile::exists(dir.filePath("a b%.jpg")));
    EXPECT_EQ(readFile(dir.filePath("data/Trash/files/a b%.jpg")), "photo");
    const QString info =
        QString::fromUtf8(readFile(dir.filePath("data/Trash/info/a b%.jpg.trashinfo")));
    EXPECT_TRUE(info.startsWith("[Trash Info]\nPath=/")) << info.toStdString();
    EXPECT_TRUE(info.contains("a%20b%25.jpg\nDeletionDate=")) << info.toStdString();

    // A second file of the same name gets a free name; nothing in the trash is replaced.
    writeFile(dir.filePath("a b%.jpg"), "second");
    const auto second = moveToTrash(dir.filePath("a b%.jpg").toStdString());
    ASSERT_TRUE(second.ok());
    EXPECT_NE(second.trashedAs, first.trashedAs);
    EXPECT_EQ(readFile(dir.filePath("data/Trash/files/a b%.jpg")), "photo");
    EXPECT_EQ(readFile(QString::fromStdString(second.trashedAs)), "second");
}

TEST(Trash, OtherFileSystemUsesItsOwnTopFolderTrash) {
    QTemporaryDir dir;
    HomeTrash home(dir.filePath("data"));
    TmpfsMount other(dir.filePath("usb"));
    if (!other.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    QDir().mkpath(dir.filePath("usb/photos"));
    const auto file = writeFile(dir.filePath("usb/photos/p.jpg"), "photo");
    const auto r = moveToTrash(file);
    ASSERT_TRUE(r.ok()) << r.error.message();
    const QString trash = dir.filePath("usb/.Trash-" + QString::number(::getuid()));
    EXPECT_EQ(readFile(trash + "/files/p.jpg"), "photo");
    EXPECT_TRUE(readFile(trash + "/info/p.jpg.trashinfo").contains("\nPath=photos/p.jpg\n"));
}

// A read-only info folder must fail at once with the file untouched, never loop.
TEST(Trash, ReadOnlyInfoFolderFailsFastAndKeepsTheFile) {
    QTemporaryDir dir;
    HomeTrash home(dir.filePath("data"));
    QDir().mkpath(dir.filePath("data/Trash/files"));
    QDir().mkpath(dir.filePath("data/Trash/info"));
    const std::string info = dir.filePath("data/Trash/info").toStdString();
    if (::mount(info.c_str(), info.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "cannot bind-mount here";
    ASSERT_EQ(::mount(nullptr, info.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr),
              0);
    const auto file = writeFile(dir.filePath("a.jpg"), "photo");
    QElapsedTimer timer;
    timer.start();
    const auto r = moveToTrash(file);
    ::umount2(info.c_str(), MNT_DETACH);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.error, std::errc::read_only_file_system);
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(readFile(dir.filePath("a.jpg")), "photo");
}

TEST(Trash, FullDiskLeavesNoEmptyInfoAndKeepsTheFile) {
    QTemporaryDir dir;
    TmpfsMount data(dir.filePath("data"), "size=64k");
    if (!data.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    HomeTrash home(dir.filePath("data"));
    QDir().mkpath(dir.filePath("data/Trash/files"));
    QDir().mkpath(dir.filePath("data/Trash/info"));
    writeFile(dir.filePath("data/filler"), QByteArray(64 * 1024, 'f'));  // fills the disk
    // The file lives on the same tmpfs so the home trash applies.
    QFile::remove(dir.filePath("data/filler"));
    writeFile(dir.filePath("data/a.jpg"), QByteArray(1000, 'p'));
    writeFile(dir.filePath("data/filler"), QByteArray(80 * 1024, 'f'));
    const auto r = moveToTrash(dir.filePath("data/a.jpg").toStdString());
    if (r.ok()) GTEST_SKIP() << "the info file still fitted on this tmpfs";
    EXPECT_EQ(readFile(dir.filePath("data/a.jpg")).size(), 1000);
    EXPECT_TRUE(QDir(dir.filePath("data/Trash/info")).entryList(QDir::Files).isEmpty());
}

namespace {

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

}  // namespace

// One batch over two folders: equal names get distinct trash names, a missing file fails
// alone, every trashed file has its info, and the batch leaves no journal behind.
TEST(Trash, BatchTrashesEachFileWithItsInfo) {
    QTemporaryDir dir;
    HomeTrash home(dir.filePath("data"));
    QDir().mkpath(dir.filePath("a"));
    QDir().mkpath(dir.filePath("b"));
    const std::vector<std::string> paths = {
        writeFile(dir.filePath("a/p.jpg"), "a/p"), writeFile(dir.filePath("b/p.jpg"), "b/p"),
        dir.filePath("a/missing.jpg").toStdString(), writeFile(dir.filePath("b/q.jpg"), "b/q")};
    const char* contents[] = {"a/p", "b/p", "", "b/q"};
    const auto results = moveAllToTrash(paths);
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[2].status, TrashResult::Status::Failed);
    EXPECT_EQ(results[2].error, std::errc::no_such_file_or_directory);
    const QString trash = dir.filePath("data/Trash");
    for (const int i : {0, 1, 3}) {
        ASSERT_TRUE(results[i].ok()) << i << results[i].error.message();
        const QString trashed = QString::fromStdString(results[i].trashedAs);
        const QString name = QFileInfo(trashed).fileName();
        EXPECT_EQ(readFile(trashed), QByteArray(contents[i]));
        EXPECT_TRUE(readFile(trash + "/info/" + name + ".trashinfo")
                        .contains(("\nPath=" + paths[i] + "\n").c_str()));
    }
    EXPECT_NE(results[0].trashedAs, results[1].trashedAs);
    EXPECT_EQ(entries(trash), QStringList());
    EXPECT_EQ(entries(trash + "/files").size(), 3);
    EXPECT_EQ(entries(trash + "/info").size(), 3);
}

// The machine stopping half-way through a batch (here: the process ending before its third
// rename) leaves every moved file with its info and the rest in place; the info files of the
// files that never arrived are removed by the next batch on that trash.
TEST(Trash, BatchCutShortLeavesNoStrayInfoAfterTheNextBatch) {
    QTemporaryDir dir;
    HomeTrash home(dir.filePath("data"));
    std::vector<std::string> paths;
    for (int i = 1; i <= 5; ++i)
        paths.push_back(writeFile(dir.filePath(QString("p%1.jpg").arg(i)), "photo"));
    const QString trash = dir.filePath("data/Trash");

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int renames = 0;
        setTestHook([&](const std::string& step, const std::string&) {
            if (step == "before-rename" && ++renames == 3) ::_exit(0);
        });
        moveAllToTrash(paths);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_EQ(entries(trash + "/files"), QStringList({"p1.jpg", "p2.jpg"}));
    EXPECT_EQ(entries(trash + "/info").size(), 5);  // three claim files that never arrived
    EXPECT_EQ(entries(trash).size(), 1);            // the dead batch's journal

    const auto next = moveToTrash(writeFile(dir.filePath("q.jpg"), "q"));
    ASSERT_TRUE(next.ok()) << next.error.message();
    EXPECT_EQ(entries(trash + "/info"),
              QStringList({"p1.jpg.trashinfo", "p2.jpg.trashinfo", "q.jpg.trashinfo"}));
    EXPECT_EQ(entries(trash), QStringList());
    for (int i = 3; i <= 5; ++i)
        EXPECT_EQ(readFile(dir.filePath(QString("p%1.jpg").arg(i))), "photo");
}

// A journal still locked by a running batch (another process) is left alone, and so are the
// info files it names.
TEST(Trash, RunningBatchJournalIsNotRecovered) {
    QTemporaryDir dir;
    HomeTrash home(dir.filePath("data"));
    const QString trash =
        QString::fromStdString(trashFolderFor(writeFile(dir.filePath("a.jpg"), "a"), true));
    ASSERT_FALSE(trash.isEmpty());
    TrashJournal running;
    ASSERT_FALSE(running.open(trash.toStdString()));
    ASSERT_FALSE(running.add("b.jpg"));
    writeFile(trash + "/info/b.jpg.trashinfo", "[Trash Info]\n");

    // flock locks belong to the open file, so the check must come from another process.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(moveToTrash(dir.filePath("a.jpg").toStdString()).ok() ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(QFile::exists(trash + "/info/b.jpg.trashinfo"));
    EXPECT_TRUE(QFile::exists(trash + "/files/a.jpg"));
    running.finish();
    EXPECT_EQ(entries(trash), QStringList());
}
