// The browsing session on a real folder: what it lists, what each change announces, and how
// the list is edited without reading the folder.

#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "model/BrowseSession.h"
#include "support/TestFiles.h"

using namespace olmo;
using namespace olmo::testing;

namespace {

class BrowseSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        for (const char* name : {"b.jpg", "A.JPG", "c.jpeg", "d.png"}) put(file(name), name);
        QDir(m_dir.path()).mkdir("sub.jpg");
    }
    QString file(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    BrowseSession m_session;
};

}  // namespace

TEST_F(BrowseSessionTest, ListsTheMatchingFilesOfItsFolderInDisplayOrder) {
    EXPECT_EQ(m_session.folder(), "");
    EXPECT_EQ(m_session.saveFolder(), "-");
    m_session.refresh();  // no folder yet: nothing is read
    EXPECT_EQ(m_session.fileCount(), 0);

    QSignalSpy folder(&m_session, &BrowseSession::folderChanged);
    QSignalSpy files(&m_session, &BrowseSession::filesChanged);
    m_session.setFolder(m_dir.path() + "/");
    EXPECT_EQ(m_session.folder(), m_dir.path());
    EXPECT_EQ(m_session.folderWithSeparator(), m_dir.path() + "/");
    EXPECT_EQ(m_session.files(), QStringList({file("A.JPG"), file("b.jpg"), file("c.jpeg")}));
    EXPECT_EQ(folder.count(), 1);
    EXPECT_EQ(files.count(), 1);

    // The same folder again is read again, but is no new folder.
    put(file("e.jpg"), "e");
    m_session.setFolder(m_dir.path());
    EXPECT_EQ(folder.count(), 1);
    EXPECT_EQ(files.count(), 2);
    EXPECT_EQ(m_session.fileCount(), 4);
}

TEST_F(BrowseSessionTest, EachChangeIsAnnouncedOnceAndOnlyWhenSomethingChanged) {
    m_session.setFolder(m_dir.path());
    QSignalSpy current(&m_session, &BrowseSession::currentFileChanged);
    QSignalSpy save(&m_session, &BrowseSession::saveFolderChanged);
    QSignalSpy selection(&m_session, &BrowseSession::selectionChanged);
    QSignalSpy row(&m_session, &BrowseSession::currentIndexChanged);

    m_session.setCurrentFile(file("b.jpg"));
    m_session.setCurrentFile(file("b.jpg"));
    m_session.setSaveFolder("/dest");
    m_session.setSaveFolder("/dest");
    m_session.setCurrentIndex(1);
    m_session.setCurrentIndex(1);
    m_session.setCurrentIndex(7);  // past the end: none
    EXPECT_EQ(current.count(), 1);
    EXPECT_EQ(save.count(), 1);
    EXPECT_EQ(row.count(), 2);
    EXPECT_EQ(m_session.currentIndex(), -1);

    // Only listed entries are selected, in list order.
    m_session.setSelection({file("c.jpeg"), file("d.png"), file("A.JPG")});
    EXPECT_EQ(m_session.selection(), QStringList({file("A.JPG"), file("c.jpeg")}));
    m_session.setSelection({file("A.JPG"), file("c.jpeg")});
    EXPECT_EQ(selection.count(), 1);

    // Emptying the current file is always announced, so that its display is reset.
    m_session.clearCurrentFile();
    m_session.clearCurrentFile();
    EXPECT_EQ(current.count(), 3);
    EXPECT_EQ(m_session.currentFile(), "");
}

TEST_F(BrowseSessionTest, EditingTheListWithoutReadingTheFolder) {
    m_session.setFolder(m_dir.path());
    m_session.setSelection({file("b.jpg")});
    put(file("new.jpg"), "not read");

    // A rename keeps the entry in its place and selected, without re-sorting.
    QSignalSpy replaced(&m_session, &BrowseSession::entryReplaced);
    EXPECT_TRUE(m_session.replaceEntry(file("b.jpg"), file("zz.jpg")));
    EXPECT_FALSE(m_session.replaceEntry(file("gone.jpg"), file("x.jpg")));
    ASSERT_EQ(replaced.count(), 1);
    EXPECT_EQ(replaced[0][0].toInt(), 1);
    EXPECT_EQ(m_session.files(), QStringList({file("A.JPG"), file("zz.jpg"), file("c.jpeg")}));
    EXPECT_EQ(m_session.selection(), QStringList{file("zz.jpg")});

    // Removed entries compare exactly: a name differing in case is another file. The
    // selection is reset.
    QSignalSpy files(&m_session, &BrowseSession::filesChanged);
    m_session.removeEntries({file("a.jpg"), file("A.JPG"), file("c.jpeg")});
    EXPECT_EQ(m_session.files(), QStringList{file("zz.jpg")});
    m_session.removeEntries({file("ZZ.jpg")});
    EXPECT_EQ(m_session.files(), QStringList{file("zz.jpg")});
    EXPECT_TRUE(m_session.selection().isEmpty());
    EXPECT_EQ(files.count(), 1);
}
