#include <sys/mount.h>

#include <QDir>
#include <QElapsedTimer>
#include <cstdlib>

#include "FilesTestUtil.h"
#include "platform/files/Trash.h"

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
