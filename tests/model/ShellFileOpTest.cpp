/*
 * Checks the file operation that copies, moves or trashes a list of paths, with every prompt
 * answered from a script and recorded so the tests can check both the answers' effect and the text
 * shown. Each test gets a fresh temporary folder holding src and dest, and XDG_DATA_HOME points
 * into it, so the home trash lands under data/Trash. Answers are queued with answerButton before
 * the call and are used in the order the prompts come. The return value is checked too: -1 for an
 * empty list, 0 when all was done, and nonzero when anything was declined, cancelled or failed.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

#include "model/ShellFileOp.h"
#include "support/ScriptedUiServices.h"
#include "support/TestFiles.h"

using namespace olmo;
using namespace olmo::testing;

namespace {

// Every test works in a temporary folder with its own home trash.
class ShellFileOpTest : public ::testing::Test {
protected:
    // An invalid temporary folder would make every path below meaningless, so the test stops here.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // The old value is kept so TearDown can put it back and later tests see the environment
        // unchanged.
        m_oldData = qgetenv("XDG_DATA_HOME");
        // The freedesktop trash lives under $XDG_DATA_HOME/Trash, so this sends every trashed file
        // into the temporary folder, where trashed() finds it.
        qputenv("XDG_DATA_HOME", m_dir.filePath("data").toLocal8Bit());
        QDir(m_dir.path()).mkpath("src");
        QDir(m_dir.path()).mkpath("dest");
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", m_oldData); }
    QString src(const QString& name) const { return m_dir.filePath("src/" + name); }
    // With no name this gives the folder itself, which is what Copy and Move take as their target.
    QString dest(const QString& name = QString()) const {
        return name.isEmpty() ? m_dir.filePath("dest") : m_dir.filePath("dest/" + name);
    }
    // Trashed files keep their name under Trash/files, with a matching info entry under
    // Trash/info.
    QString trashed(const QString& name) const {
        return m_dir.filePath("data/Trash/files/" + name);
    }

    QTemporaryDir m_dir;
    QByteArray m_oldData;
    ScriptedUiServices m_ui;
};

}  // namespace

TEST_F(ShellFileOpTest, EmptyListDoesNothing) {
    // With nothing to do, -1 comes back before any prompt, so the UI records no call at all.
    EXPECT_EQ(ShellFileOperation({}, dest(), FileOperation::Copy), -1);
    EXPECT_TRUE(m_ui.calls().empty());
}

TEST_F(ShellFileOpTest, DeleteAsksThenMovesToTheTrash) {
    put(src("a.jpg"), "a");
    put(src("b.jpg"), "b");
    // The No is used by the single-file prompt below, so a.jpg must stay where it is.
    m_ui.answerButton(UiServices::No);
    EXPECT_NE(ShellFileOperation({src("a.jpg")}, {}, FileOperation::Delete), 0);
    EXPECT_TRUE(QFile::exists(src("a.jpg")));
    // With one file the prompt names it in corner brackets.
    EXPECT_EQ(m_ui.messageTexts().back(), "「a.jpg」をごみ箱に移動しますか？");

    m_ui.answerButton(UiServices::Yes);
    EXPECT_EQ(ShellFileOperation({src("a.jpg"), src("b.jpg")}, {}, FileOperation::Delete), 0);
    // With two or more files the prompt gives a count (2 here) in place of the names.
    EXPECT_EQ(m_ui.messageTexts().back(), "これら 2 個のファイルをごみ箱に移動しますか？");
    EXPECT_FALSE(QFile::exists(src("a.jpg")));
    EXPECT_EQ(get(trashed("a.jpg")), "a");
    EXPECT_EQ(get(trashed("b.jpg")), "b");
}

// More files than one batch: each is trashed with its content, and a file that vanished in
// the middle is named in the only warning.
TEST_F(ShellFileOpTest, DeleteOfManyFilesTrashesEachAndNamesTheOneThatFailed) {
    QStringList paths;
    for (int i = 0; i < 250; ++i) {
        paths << src(QString("p%1.jpg").arg(i));
        put(paths.back(), QByteArray::number(i));
    }
    // Removing p137 after the list is built makes that one entry fail when its turn comes, while
    // the rest still go through.
    QFile::remove(src("p137.jpg"));
    m_ui.answerButton(UiServices::Yes);
    // Exactly one file failed and the result is 1.
    EXPECT_EQ(ShellFileOperation(paths, {}, FileOperation::Delete), 1);
    // One confirmation plus one warning: the failure is reported once, not once per batch.
    ASSERT_EQ(m_ui.messageTexts().size(), 2);
    EXPECT_TRUE(m_ui.messageTexts()[1].startsWith("「p137.jpg」をごみ箱に移動できませんでした。"))
        << m_ui.messageTexts()[1].toStdString();
    // All 249 files that still existed have left src.
    EXPECT_TRUE(QDir(m_dir.filePath("src")).isEmpty());
    for (int i = 0; i < 250; ++i)
        if (i != 137) {
            EXPECT_EQ(get(trashed(QString("p%1.jpg").arg(i))), QByteArray::number(i));
        }
    // Trash/info holds one entry per trashed file, 249 here, and QDir's default listing adds the
    // two dot entries.
    EXPECT_EQ(QDir(m_dir.filePath("data/Trash/info")).count(), 249u + 2u);  // with . and ..
}

// A file whose trash is out of reach (here: a bind mount, where rename gives EXDEV) is
// deleted for good only after the user agrees.
TEST_F(ShellFileOpTest, NoTrashAsksBeforeDeletingForGood) {
    const std::string mnt = m_dir.filePath("mnt").toStdString();
    QDir(m_dir.path()).mkpath("mnt");
    // Bind mounting needs privileges, so without them the test is skipped rather than failed.
    if (::mount(m_dir.filePath("src").toLocal8Bit().constData(), mnt.c_str(), nullptr, MS_BIND,
                nullptr) != 0)
        GTEST_SKIP() << "cannot bind-mount here";
    put(src("a.jpg"), "a");
    const QString viaMount = m_dir.filePath("mnt/a.jpg");
    // The first prompt confirms the trash as usual; rename then fails across the mount, which
    // leads to a second prompt.
    m_ui.answerButton(UiServices::Yes);  // move to the trash?
    m_ui.answerButton(UiServices::No);   // delete for good?
    EXPECT_NE(ShellFileOperation({viaMount}, {}, FileOperation::Delete), 0);
    // Declining the second prompt leaves the file untouched, reached through the original path.
    EXPECT_EQ(get(src("a.jpg")), "a");
    ASSERT_EQ(m_ui.messageTexts().size(), 2);
    // The second message is the one offering to delete the file for good.
    EXPECT_TRUE(m_ui.messageTexts()[1].contains("完全に削除しますか"));

    m_ui.answerButton(UiServices::Yes);
    m_ui.answerButton(UiServices::Yes);
    // Yes to both prompts deletes it for good through the mount, so it is gone from src as well.
    EXPECT_EQ(ShellFileOperation({viaMount}, {}, FileOperation::Delete), 0);
    ::umount2(mnt.c_str(), MNT_DETACH);
    EXPECT_FALSE(QFile::exists(src("a.jpg")));
}

TEST_F(ShellFileOpTest, MoveAsksBeforeReplacingEachExistingFile) {
    put(src("a.jpg"), "new a");
    put(src("b.jpg"), "new b");
    put(src("c.jpg"), "new c");
    put(dest("a.jpg"), "old a");
    put(dest("b.jpg"), "old b");

    // No for a: a stays on both sides, b and c move; the result says not everything was done.
    m_ui.answerButton(UiServices::No);
    // This Yes goes to b, the second conflict; c has none and asks nothing.
    m_ui.answerButton(UiServices::Yes);
    EXPECT_EQ(
        ShellFileOperation({src("a.jpg"), src("b.jpg"), src("c.jpg")}, dest(), FileOperation::Move),
        1);
    EXPECT_EQ(get(src("a.jpg")), "new a");
    EXPECT_EQ(get(dest("a.jpg")), "old a");
    EXPECT_EQ(get(dest("b.jpg")), "new b");
    EXPECT_EQ(get(dest("c.jpg")), "new c");
    EXPECT_FALSE(QFile::exists(src("b.jpg")));

    // Cancel stops before anything is replaced.
    m_ui.answerButton(UiServices::Cancel);
    // Cancel on the first and only prompt ends the operation with 1 and leaves both copies as they
    // were.
    EXPECT_EQ(ShellFileOperation({src("a.jpg")}, dest(), FileOperation::Move), 1);
    EXPECT_EQ(get(src("a.jpg")), "new a");
    EXPECT_EQ(get(dest("a.jpg")), "old a");
}

TEST_F(ShellFileOpTest, CopyWithYesToAllReplacesAndKeepsSources) {
    put(src("a.jpg"), "new a");
    put(src("b.jpg"), "new b");
    put(dest("a.jpg"), "old a");
    put(dest("b.jpg"), "old b");
    // One YesToAll covers every later conflict, so b is replaced without a second prompt.
    m_ui.answerButton(UiServices::YesToAll);
    EXPECT_EQ(ShellFileOperation({src("a.jpg"), src("b.jpg")}, dest(), FileOperation::Copy), 0);
    EXPECT_EQ(get(dest("a.jpg")), "new a");
    EXPECT_EQ(get(dest("b.jpg")), "new b");
    // Copy leaves the source in place, unlike Move.
    EXPECT_EQ(get(src("a.jpg")), "new a");
    // Only the first conflict was asked about.
    EXPECT_EQ(m_ui.calls().size(), 1u);
}

TEST_F(ShellFileOpTest, CopyOntoItselfIsRefusedAndLosesNothing) {
    put(src("a.jpg"), "a");
    // The target folder is the one holding a.jpg, so source and target are the same file.
    EXPECT_EQ(ShellFileOperation({src("a.jpg")}, m_dir.filePath("src"), FileOperation::Copy), 1);
    EXPECT_EQ(get(src("a.jpg")), "a");
    // The refusal is reported with a message that names the case of the same file.
    EXPECT_TRUE(m_ui.messageTexts().back().contains("同じファイル"));
}
