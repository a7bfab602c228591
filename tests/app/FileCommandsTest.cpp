// The main window's file commands driven end to end through its menu items: delete, move,
// copy, copy under a new name, rename, sequential rename and the registered-folder menu.
// What the window shows is read from its session. Every data safety case ends by checking
// that no file content was lost.

#include <gtest/gtest.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <set>

#include "app/MainP.h"
#include "app/Startup.h"
#include "settings/SettingsFile.h"
#include "support/ScriptedUiServices.h"
#include "support/TestFiles.h"
#include "support/Wait.h"
#include "widgets/PreviewPane.h"
#include "widgets/ShListbx.h"
#include "widgets/StatusBar.h"
#include "widgets/TImage.h"

using namespace olmo;
using namespace olmo::testing;

namespace {

// Each test gets a temporary directory with empty photos and dest folders, a removed settings file
// and a data folder inside the temporary directory. A scripted UI answers prompts from queued
// replies, and the window is built later, usually by openWith.
class FileCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerPictureFormats();
        QFile::remove(SettingsFile::defaultPath());
        ASSERT_TRUE(m_dir.isValid());
        // With XDG_DATA_HOME inside the temporary directory, deleted files go to data/Trash/files
        // there, which is where the delete tests look for them.
        m_oldData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", m_dir.filePath("data").toLocal8Bit());
        QDir(m_dir.path()).mkpath("photos");
        QDir(m_dir.path()).mkpath("dest");
    }
    void TearDown() override {
        // The window is destroyed first, while the test's data folder is still in effect; only
        // then are the environment and the settings file restored.
        m_window.reset();
        qputenv("XDG_DATA_HOME", m_oldData);
        QFile::remove(SettingsFile::defaultPath());
    }
    QString photo(const QString& name) const { return m_dir.filePath("photos/" + name); }
    // With no name this returns the dest folder itself, which the tests use as the save folder.
    QString dest(const QString& name = QString()) const {
        return name.isEmpty() ? m_dir.filePath("dest") : m_dir.filePath("dest/" + name);
    }
    // Files a.jpg, b.jpg, ... (their contents are their names) and the window showing a.jpg.
    void openWith(int count) {
        for (int i = 0; i < count; ++i) {
            // With count 3 the files are a.jpg, b.jpg and c.jpg, each holding its own name, so
            // get() later shows which file's content ended up where.
            const QString name = QString("%1.jpg").arg(QChar('a' + i));
            put(photo(name), name.toUtf8());
        }
        m_window = std::make_unique<TMain>(QStringList{photo("a.jpg")});
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        // Waits for the preview of a.jpg to finish loading, so that commands do not overlap the
        // loader.
        ASSERT_TRUE(waitUntil([&] { return !m_window->Preview->isLoading(); }));
        // At least count entries, because files already in photos, such as A.JPG in one test, are
        // listed too.
        ASSERT_GE(m_window->ShellListBox1->count(), count);
        // Cleared so that commands act on the current file unless a test selects entries itself.
        m_window->ShellListBox1->clearSelection();
    }
    void select(const QStringList& files) {
        // List entries hold full paths, so the match is made on the file name; every entry that is
        // not named is deselected.
        for (int i = 0; i < list()->count(); ++i)
            list()->item(i)->setSelected(
                files.contains(QFileInfo(list()->item(i)->text()).fileName()));
    }
    void run(const char* action) {
        // Finds the action by object name anywhere under the window; a missing name fails the test
        // and reports that name.
        auto* a = m_window->findChild<QAction*>(action);
        ASSERT_NE(a, nullptr) << action;
        a->trigger();
    }
    TShellListBox* list() const { return m_window->ShellListBox1; }
    // A mouse click on a list entry, left or right as the window system delivers it.
    void clickRow(int row, Qt::MouseButton button) {
        QWidget* viewport = list()->viewport();
        const QPoint pos = list()->visualItemRect(list()->item(row)).center();
        QTest::mousePress(viewport, button, {}, pos);
        // QTest's press does not produce a context-menu event, so one with the mouse reason is
        // sent between press and release, at the same point.
        if (button == Qt::RightButton) {
            QContextMenuEvent menu(QContextMenuEvent::Mouse, pos, viewport->mapToGlobal(pos));
            QCoreApplication::sendEvent(viewport, &menu);
        }
        QTest::mouseRelease(viewport, button, {}, pos);
    }
    // Panel 0 shows the file total and panel 1 shows something about the current file, which is
    // empty when there is none.
    QString status(int i) const { return m_window->StatusBar1->panelText(i); }
    void setSaveFolder(const QString& folder) { m_window->session().setSaveFolder(folder); }

    QTemporaryDir m_dir;
    QByteArray m_oldData;
    ScriptedUiServices m_ui;
    std::unique_ptr<TMain> m_window;
};

}  // namespace

// A No answer keeps all three entries, the current file and its picture; a Yes answer trashes
// a.jpg, clears the current file and picture, and empties panel 1.
TEST_F(FileCommandsTest, DeleteCurrentFileDeclinedThenConfirmed) {
    openWith(3);
    m_ui.answerButton(UiServices::No);
    run("Delete1");
    EXPECT_EQ(list()->count(), 3);
    EXPECT_EQ(m_window->session().currentFile(), photo("a.jpg"));
    EXPECT_FALSE(m_window->Image1->picture().isEmpty());

    m_ui.answerButton(UiServices::Yes);
    run("Delete1");
    EXPECT_EQ(list()->count(), 2);
    EXPECT_EQ(m_window->session().currentFile(), "");
    EXPECT_TRUE(m_window->Image1->picture().isEmpty());
    EXPECT_EQ(status(0), " Total： 2 files");
    EXPECT_EQ(status(1), "");
    // The trashed copy still holds a.jpg's content, so nothing was lost.
    EXPECT_EQ(get(m_dir.filePath("data/Trash/files/a.jpg")), "a.jpg");
}

TEST_F(FileCommandsTest, DeleteSeveralSelected) {
    openWith(4);
    select({"b.jpg", "c.jpg", "d.jpg"});
    m_ui.answerButton(UiServices::Yes);
    run("Delete1");
    EXPECT_EQ(m_ui.messageTexts().front(), "これら 3 個のファイルをごみ箱に移動しますか？");
    EXPECT_EQ(names(m_dir.filePath("photos")), QStringList{"a.jpg"});
    EXPECT_EQ(status(0), " Total： 1 files");
    EXPECT_EQ(names(m_dir.filePath("data/Trash/files")).size(), 3);
}

TEST_F(FileCommandsTest, MoveTenEditsTheListAndElevenRereadsIt) {
    for (int count : {10, 11}) {
        SCOPED_TRACE(count);
        // Each round starts with empty photos and dest folders, because the previous round's files
        // and window are left behind.
        QDir(m_dir.filePath("photos")).removeRecursively();
        QDir(dest()).removeRecursively();
        QDir(m_dir.path()).mkpath("photos");
        QDir(m_dir.path()).mkpath("dest");
        openWith(count + 1);
        setSaveFolder(dest());
        QStringList chosen;
        // For count 10 this chooses b.jpg to k.jpg and leaves a.jpg unselected as the one entry
        // that stays.
        for (int i = 1; i <= count; ++i) chosen << QString("%1.jpg").arg(QChar('a' + i));
        select(chosen);
        // A file appearing meanwhile shows only when the list is re-read.
        put(photo("zz.jpg"), "new");
        run("GoTo1");
        EXPECT_EQ(names(dest()).size(), count);
        EXPECT_EQ(list()->count(), count > 10 ? 2 : 1);
        EXPECT_EQ(m_window->session().currentFile(), "");
        EXPECT_EQ(status(0), QString(" Total： %1 files").arg(list()->count()));
        m_window.reset();
    }
}

// Each move onto an existing file in dest asks again. No and Cancel both keep both contents and
// the list, while Yes replaces the destination and removes the entry.
TEST_F(FileCommandsTest, MoveOntoSameNamedFileAsksEachTime) {
    openWith(2);
    setSaveFolder(dest());
    put(dest("a.jpg"), "old a");
    select({"a.jpg"});

    m_ui.answerButton(UiServices::No);
    run("GoTo1");
    EXPECT_EQ(get(dest("a.jpg")), "old a");
    EXPECT_EQ(get(photo("a.jpg")), "a.jpg");
    EXPECT_EQ(list()->count(), 2);  // nothing moved, nothing changes

    m_ui.answerButton(UiServices::Cancel);
    run("GoTo1");
    EXPECT_EQ(get(dest("a.jpg")), "old a");
    EXPECT_EQ(get(photo("a.jpg")), "a.jpg");

    m_ui.answerButton(UiServices::Yes);
    run("GoTo1");
    EXPECT_EQ(get(dest("a.jpg")), "a.jpg");
    EXPECT_FALSE(QFile::exists(photo("a.jpg")));
    EXPECT_EQ(list()->count(), 1);
}

// A refused move of the current file leaves it where it was, but the window lets go of it.
TEST_F(FileCommandsTest, RefusedMoveOfTheCurrentFileStillClearsThePreview) {
    openWith(2);
    setSaveFolder(dest());
    put(dest("a.jpg"), "old a");
    m_ui.answerButton(UiServices::No);  // do not replace the file at the destination
    run("GoTo1");
    EXPECT_EQ(get(photo("a.jpg")), "a.jpg");
    EXPECT_EQ(get(dest("a.jpg")), "old a");
    EXPECT_EQ(list()->count(), 2);
    // The current file is released even though it stayed in photos.
    EXPECT_EQ(m_window->session().currentFile(), "");
    EXPECT_TRUE(m_window->Image1->picture().isEmpty());
    EXPECT_EQ(status(0), " Total： 2 files");
}

// Names that differ only in case are different files here: moving a.jpg keeps A.JPG listed.
TEST_F(FileCommandsTest, MoveRemovesOnlyTheEntryOfTheMovedFile) {
    // Created before the window opens, so the first listing already has three entries.
    put(photo("A.JPG"), "upper");
    openWith(2);  // a.jpg, b.jpg
    ASSERT_EQ(list()->count(), 3);
    setSaveFolder(dest());
    select({"a.jpg"});
    run("GoTo1");
    EXPECT_EQ(names(dest()), QStringList({"a.jpg"}));
    EXPECT_EQ(list()->entries(), QStringList({photo("A.JPG"), photo("b.jpg")}));
}

// Copying with the initial save folder and moving with an empty one each report their own message
// and copy nothing; the messages appear in that order.
TEST_F(FileCommandsTest, SaveFolderChecksComeFirst) {
    openWith(1);
    run("Copy1");  // the initial save folder "-" is not a folder
    setSaveFolder("");
    run("GoTo1");
    EXPECT_EQ(m_ui.messageTexts(),
              QStringList({"保存用のフォルダが存在しません。確認して下さい。　",
                           "コピー・移動用のフォルダが設定されていません。　"}));
    EXPECT_TRUE(names(dest()).isEmpty());
}

// A copy leaves the source, the list and the current file unchanged.
TEST_F(FileCommandsTest, CopyCurrentFileKeepsListAndPreview) {
    openWith(2);
    setSaveFolder(dest());
    run("Copy1");
    EXPECT_EQ(get(dest("a.jpg")), "a.jpg");
    EXPECT_EQ(get(photo("a.jpg")), "a.jpg");
    EXPECT_EQ(m_window->session().currentFile(), photo("a.jpg"));
    EXPECT_EQ(list()->count(), 2);
}

// The answer is a name without an extension, and .jpg is added. The save folder works with or
// without a trailing slash, giving one.jpg and two.jpg.
TEST_F(FileCommandsTest, CopyUnderNewNameWithAndWithoutTrailingSlash) {
    openWith(1);
    for (const QString& folder : {dest(), dest() + "/"}) {
        setSaveFolder(folder);
        m_ui.answerText(folder.endsWith('/') ? "two" : "one");
        run("NameChCopy1");
    }
    EXPECT_EQ(names(dest()), QStringList({"one.jpg", "two.jpg"}));
    // The prompt's caption names the file being copied.
    EXPECT_EQ(m_ui.calls().front().caption, "名前を変更してコピー： a.jpg");
    EXPECT_EQ(m_ui.calls().front().text, "新しいファイル名を入力して下さい(拡張子不要）");
    // An existing name is refused and its file kept.
    m_ui.answerText("one");
    run("NameChCopy1");
    EXPECT_EQ(m_ui.messageTexts().back(),
              "指定されたファイル名は既に存在します。設定し直して下さい。　");
    EXPECT_EQ(names(dest()).size(), 2);
}

// The renamed entry keeps row 0 even though zebra.jpg would sort last, and the session follows the
// new name.
TEST_F(FileCommandsTest, RenameKeepsTheEntryInPlaceAndRefusesExistingNames) {
    openWith(3);
    list()->setCurrentRow(0);
    list()->item(0)->setSelected(true);
    m_ui.answerText("zebra");
    run("RenameFile1");
    EXPECT_TRUE(QFile::exists(photo("zebra.jpg")));
    EXPECT_EQ(list()->item(0)->text(), photo("zebra.jpg"));  // not re-sorted
    EXPECT_EQ(m_window->session().currentFile(), photo("zebra.jpg"));

    // b.jpg exists, so the rename is refused and both files keep their contents.
    m_ui.answerText("b");
    run("RenameFile1");
    EXPECT_EQ(m_ui.messageTexts().back(),
              "指定されたファイル名は既に存在します。設定し直して下さい。　");
    EXPECT_EQ(get(photo("b.jpg")), "b.jpg");
    EXPECT_EQ(get(photo("zebra.jpg")), "a.jpg");

    m_ui.answerText("../escape");  // a name, not a path
    run("RenameFile1");
    EXPECT_EQ(get(photo("zebra.jpg")), "a.jpg");
    // Nothing is created one level above photos.
    EXPECT_FALSE(QFile::exists(m_dir.filePath("escape.jpg")));
}

// With no selection the rename acts on the current file a.jpg, and the list is read again in
// sorted order, so zebra.jpg moves to the end.
TEST_F(FileCommandsTest, RenameWithNothingSelectedRereadsTheList) {
    openWith(3);
    m_ui.answerText("zebra");
    run("RenameFile1");
    EXPECT_EQ(list()->entries(), QStringList({photo("b.jpg"), photo("c.jpg"), photo("zebra.jpg")}));
    EXPECT_EQ(m_window->session().currentFile(), photo("zebra.jpg"));
    EXPECT_EQ(get(photo("zebra.jpg")), "a.jpg");
}

// A right click only opens the pop-up menu: the selection and the previewed entry stay, so
// the menu's commands act on what the user sees.
TEST_F(FileCommandsTest, RightClickLeavesSelectionAndCurrentEntry) {
    openWith(3);
    clickRow(1, Qt::LeftButton);
    ASSERT_EQ(m_window->session().currentFile(), photo("b.jpg"));
    // A right click on row 2 opens the pop-up, while the current row, the selection and the
    // previewed file all stay on b.jpg.
    clickRow(2, Qt::RightButton);
    EXPECT_TRUE(m_window->popupMenu()->isVisible());
    EXPECT_EQ(list()->currentRow(), 1);
    ASSERT_EQ(list()->selectedItems().size(), 1);
    EXPECT_EQ(list()->selectedItems()[0]->text(), photo("b.jpg"));
    EXPECT_EQ(m_window->session().currentFile(), photo("b.jpg"));

    // The rename therefore acts on b.jpg, the previewed file, not on the right-clicked c.jpg.
    m_ui.answerText("zebra");
    // The pop-up menu's entry is the menu bar's action.
    QAction* rename = nullptr;
    for (QAction* a : m_window->popupMenu()->actions())
        if (a->objectName() == "RenameFile1") rename = a;
    ASSERT_NE(rename, nullptr);
    rename->trigger();
    // Hidden here because triggering the action does not close the pop-up menu.
    m_window->popupMenu()->hide();
    EXPECT_EQ(names(m_dir.filePath("photos")), QStringList({"a.jpg", "c.jpg", "zebra.jpg"}));
    // zebra.jpg keeps b.jpg's row 1 and is not re-sorted.
    EXPECT_EQ(list()->entries(), QStringList({photo("a.jpg"), photo("zebra.jpg"), photo("c.jpg")}));
}

TEST_F(FileCommandsTest, SequentialRenameOfAnEmptyListAsksForAFolder) {
    // A window with no file: the command stops at the folder message before any dialog opens.
    m_window = std::make_unique<TMain>(QStringList{});
    run("RenameAll1");
    EXPECT_EQ(m_ui.messageTexts(), QStringList{"フォルダを選択して下さい。　"});
}

TEST_F(FileCommandsTest, SequentialRenameRefreshesTheList) {
    openWith(2);
    auto* timer = new QTimer(m_window.get());
    // The dialog is modal: answer its confirmation and press OK once it is up.
    QObject::connect(timer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == "Rename" && w->isVisible()) {
                timer->stop();
                // Queued before the click, because pressing OK raises a confirmation that takes
                // this answer.
                m_ui.answerButton(UiServices::Ok);
                w->findChild<QPushButton*>("btnOK")->click();
            }
        }
    });
    timer->start(10);
    run("RenameAll1");
    // The files are renamed 001.jpg and 002.jpg in list order, the list shows the new names, and
    // the preview is cleared.
    EXPECT_EQ(names(m_dir.filePath("photos")), QStringList({"001.jpg", "002.jpg"}));
    EXPECT_EQ(list()->item(0)->text(), photo("001.jpg"));
    EXPECT_TRUE(m_window->Image1->picture().isEmpty());
}

TEST_F(FileCommandsTest, FolderMenuMarksTheSavedIndex) {
    {
        SettingsFile ini;
        ini.WriteString("SaveFolder", "Path1", "/one/");
        ini.WriteString("SaveFolder", "Path2", "/two/");
    }
    openWith(1);
    auto* folderList = m_window->findChild<QMenu*>("FolderList");
    ASSERT_NE(folderList, nullptr);
    // Indexes -1, 0 and 20 (beyond the two paths): only 0 checks the first entry, and indexes out
    // of range check nothing.
    for (int index : {-1, 0, 20}) {
        SettingsFile().WriteInteger("SaveFolder", "Index", index);
        // Emitting aboutToShow makes the menu rebuild its entries and check marks from the
        // settings, as opening it would.
        emit m_window->findChild<QMenu*>("Folder1")->aboutToShow();
        ASSERT_EQ(folderList->actions().size(), 2);
        EXPECT_EQ(folderList->actions()[0]->isChecked(), index == 0) << index;
        EXPECT_FALSE(folderList->actions()[1]->isChecked());
    }
    // Choosing the second entry sets the session, the label and both the Index and Path settings.
    folderList->actions()[1]->trigger();
    EXPECT_EQ(m_window->session().saveFolder(), "/two/");
    EXPECT_EQ(m_window->lblSaveFolder->text(), "/two/");  // the label shows the session
    EXPECT_EQ(SettingsFile().ReadInteger("SaveFolder", "Index", -1), 1);
    EXPECT_EQ(SettingsFile().ReadString("SaveFolder", "Path", ""), "/two/");
}

TEST_F(FileCommandsTest, ExternalProgramMenuFollowsTheSettingAndUnbuiltWindowsSaySo) {
    openWith(1);
    auto* view = m_window->findChild<QMenu*>("Show1");
    auto* other = m_window->findChild<QAction*>("OtherSoftName");
    ASSERT_NE(view, nullptr);
    ASSERT_NE(other, nullptr);
    emit view->aboutToShow();
    // With no program set, the entry reads 未登録 and is disabled.
    EXPECT_EQ(other->text(), "未登録");
    EXPECT_FALSE(other->isEnabled());

    SettingsFile().WriteString("OtherSoft", "Path", m_dir.filePath("gone/viewer"));
    emit view->aboutToShow();
    // With a path set, its file name becomes the entry's text even though the file does not exist;
    // the missing file is reported only when the entry is triggered.
    EXPECT_EQ(other->text(), "viewer");
    EXPECT_TRUE(other->isEnabled());
    other->trigger();
    EXPECT_EQ(m_ui.messageTexts().back(), "指定されたソフトは存在しません。確認して下さい。　");
}
