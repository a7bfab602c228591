// The registered-folders dialog, driven through its widgets on the program's settings file.

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <memory>

#include "dialogs/SaveFolderP.h"
#include "model/BrowseSession.h"
#include "settings/SettingsFile.h"
#include "support/ScriptedUiServices.h"

using namespace olmo;

namespace {

// Every key these tests read or write lives in this section.
const QString kSection = QStringLiteral("SaveFolder");
const QString kAbsent = QStringLiteral("<absent>");
// Message texts for a folder already in the stored register and for one already in the dialog's
// list; both are compared exactly.
const QString kStored = QStringLiteral("このフォルダは既に登録されています。　");
const QString kListed = QStringLiteral("このフォルダは未確定リストに名前が存在します。　");

class SaveFolderTest : public ::testing::Test {
protected:
    // Each test starts and ends with no settings file, so every key read back was written by set()
    // or by the dialog.
    void SetUp() override { QFile::remove(SettingsFile::defaultPath()); }
    void TearDown() override {
        m_dialog.reset();
        QFile::remove(SettingsFile::defaultPath());
    }

    static void set(const QString& key, const QString& value) {
        SettingsFile().WriteString(kSection, key, value);
    }
    static QString stored(const QString& key) {
        return SettingsFile().ReadString(kSection, key, kAbsent);
    }
    // Path1 ... Path20 as stored, absent keys left out.
    static QStringList storedPaths() {
        QStringList out;
        for (int k = 1; k <= 20; ++k)
            if (SettingsFile().KeyExists(kSection, QStringLiteral("Path%1").arg(k)))
                out << QStringLiteral("%1=%2").arg(k).arg(stored(QStringLiteral("Path%1").arg(k)));
        return out;
    }

    void open() {
        // Built with no parent widget and the fixture's session, whose save folder the tests read
        // after OK, Cancel or delete.
        m_dialog = std::make_unique<TSaveFolder>(nullptr, &m_session);
        m_dialog->show();
    }
    template <class T>
    T* child(const char* name) {
        auto* w = m_dialog->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QListWidget* list() { return child<QListWidget>("ListBox1"); }
    QStringList rows() {
        QStringList out;
        for (int i = 0; i < list()->count(); ++i) out << list()->item(i)->text();
        return out;
    }
    // The non-placeholder rows with their positions, and the number of rows.
    QStringList folders() {
        QStringList out;
        const QStringList all = rows();
        for (int i = 0; i < all.size(); ++i)
            if (all[i] != "......") out << QStringLiteral("%1:%2").arg(i).arg(all[i]);
        return out;
    }
    void select(int row) { list()->setCurrentRow(row); }
    void press(const char* name) { child<QPushButton>(name)->click(); }
    QLineEdit* edit() { return child<QLineEdit>("editSelectFolder"); }
    // isVisible is only true on a shown dialog, which open() ensures.
    bool warningShown() { return child<QLabel>("lblWarning")->isVisible(); }
    // Queues the chooser's answer and presses browse; an empty QString is the answer for a
    // cancelled chooser.
    void add(const QString& chosen) {
        m_ui.answerPath(chosen);
        press("btnBrowse");
    }

    ScriptedUiServices m_ui;
    BrowseSession m_session;
    std::unique_ptr<TSaveFolder> m_dialog;
};

}  // namespace

TEST_F(SaveFolderTest, GapInTheRegisterLoadsAsAFreeRowAndOkCompactsIt) {
    set("Path1", "/photos/a/");
    set("Path3", "/photos/c/");
    set("Path", "/photos/c/");
    set("Index", "2");
    open();
    // Path2 is missing, so row 1 loads as a free row; the list always has 20 rows.
    EXPECT_EQ(list()->count(), 20);
    EXPECT_EQ(rows().mid(0, 4), QStringList({"/photos/a/", "......", "/photos/c/", "......"}));
    EXPECT_EQ(m_dialog->windowTitle(), "フォルダ設定 - 登録数： 2/20");
    EXPECT_EQ(edit()->text(), "/photos/c/");
    EXPECT_FALSE(warningShown());
    // No row is selected yet, so delete is disabled.
    EXPECT_FALSE(child<QPushButton>("btnDelete")->isEnabled());

    press("btnOK");
    EXPECT_EQ(m_dialog->result(), QDialog::Accepted);
    // OK writes the folders without the gap, so /photos/c/ moves from Path3 to Path2.
    EXPECT_EQ(storedPaths(), QStringList({"1=/photos/a/", "2=/photos/c/"}));
    // Index names the current folder's place in the register as written.
    EXPECT_EQ(stored("Index"), "1");
    EXPECT_EQ(stored("Path"), "/photos/c/");
    EXPECT_EQ(m_session.saveFolder(), "/photos/c/");
}

TEST_F(SaveFolderTest, AddingAppendsASeparatorExceptToTheRootAndRemembersTheChoice) {
    set("OpenDir", "/start");
    open();
    // The root keeps its single slash, while "/home/me/Photos" gets a trailing one.
    add("/");
    add("/home/me/Photos");
    EXPECT_EQ(folders(), QStringList({"0:/", "1:/home/me/Photos/"}));
    EXPECT_EQ(m_dialog->windowTitle(), "フォルダ設定 - 登録数： 2/20");
    const auto choosers = m_ui.calls(UiCall::Kind::ChooseFolder);
    ASSERT_EQ(choosers.size(), 2u);
    EXPECT_EQ(choosers[0].caption, "フォルダを選択して下さい。");
    EXPECT_EQ(choosers[0].initial, "/start");
    // The second chooser starts at "/", the choice stored by the first browse.
    EXPECT_EQ(choosers[1].initial, "/");
    // OpenDir keeps the chosen text without the added slash.
    EXPECT_EQ(stored("OpenDir"), "/home/me/Photos");

    // A cancelled chooser changes nothing.
    add(QString());
    EXPECT_EQ(folders().size(), 2);
    EXPECT_EQ(stored("OpenDir"), "/home/me/Photos");

    // Cancel keeps the register as it was; only the start folder was written.
    press("btnCancel");
    EXPECT_EQ(m_dialog->result(), QDialog::Rejected);
    EXPECT_TRUE(storedPaths().isEmpty());
    EXPECT_EQ(stored("Path"), kAbsent);
    // Cancel leaves the session's save folder at the "-" the untouched session holds in these
    // tests.
    EXPECT_EQ(m_session.saveFolder(), "-");
    EXPECT_TRUE(m_ui.messageTexts().isEmpty());
}

TEST_F(SaveFolderTest, DuplicatesAreRefusedByTheStoredRegisterAndByTheList) {
    set("Path1", "/photos/a/");
    set("OpenDir", "/start");
    open();
    // Deleted from the list but still registered until OK.
    select(0);
    // Row 0 is deleted from the list, but Path1 stays stored until OK, so adding it again is still
    // refused.
    press("btnDelete");
    add("/photos/a");
    EXPECT_EQ(m_ui.messageTexts(), QStringList({kStored}));
    EXPECT_EQ(m_ui.calls(UiCall::Kind::MessageBox)[0].caption, "情報");
    EXPECT_TRUE(folders().isEmpty());
    // The start folder is remembered even when the folder was refused.
    EXPECT_EQ(stored("OpenDir"), "/photos/a");

    // The second add of the same folder is refused by the list, with the second message.
    add("/photos/b");
    add("/photos/b");
    EXPECT_EQ(m_ui.messageTexts(), QStringList({kStored, kListed}));
    EXPECT_EQ(folders(), QStringList({"0:/photos/b/"}));
    EXPECT_EQ(m_dialog->windowTitle(), "フォルダ設定 - 登録数： 1/20");

    // Comparisons are exact: another spelling is another folder.
    add("/Photos/B");
    EXPECT_EQ(folders(), QStringList({"0:/photos/b/", "1:/Photos/B/"}));
}

TEST_F(SaveFolderTest, DeletingTheCurrentFolderClosesUpAndClearsTheDestinationAtOnce) {
    set("Path1", "/a/");
    set("Path2", "/b/");
    set("Path3", "/c/");
    set("Path", "/b/");
    set("Index", "1");
    // The session's save folder matches row 1, the folder about to be deleted.
    m_session.setSaveFolder("/b/");
    open();
    select(1);
    EXPECT_TRUE(child<QPushButton>("btnDelete")->isEnabled());
    press("btnDelete");
    EXPECT_EQ(folders(), QStringList({"0:/a/", "1:/c/"}));
    // The rows below close up and a free row is appended, keeping 20 rows.
    EXPECT_EQ(list()->count(), 20);
    EXPECT_EQ(m_dialog->windowTitle(), "フォルダ設定 - 登録数： 2/20");
    EXPECT_EQ(edit()->text(), "");
    EXPECT_TRUE(warningShown());
    // The session is cleared at once, not on OK.
    EXPECT_EQ(m_session.saveFolder(), "");
    // After the delete no row is selected, so all four row buttons are disabled.
    for (const char* name : {"btnDelete", "btnSelectFolder", "btnUp", "btnDown"})
        EXPECT_FALSE(child<QPushButton>(name)->isEnabled()) << name;

    // The save folder stays cleared after a cancel; the register does not change.
    press("btnCancel");
    EXPECT_EQ(m_session.saveFolder(), "");
    // Cancel does not write the register, but the cleared session folder stays cleared.
    EXPECT_EQ(storedPaths(), QStringList({"1=/a/", "2=/b/", "3=/c/"}));
    EXPECT_EQ(stored("Path"), "/b/");
}

TEST_F(SaveFolderTest, DeletingAnotherFolderKeepsTheDestination) {
    set("Path1", "/a/");
    set("Path2", "/b/");
    set("Path", "/b/");
    open();
    select(0);
    press("btnDelete");
    // Deleting another row leaves the destination field and the session untouched.
    EXPECT_EQ(edit()->text(), "/b/");
    EXPECT_EQ(m_session.saveFolder(), "-");
    press("btnOK");
    EXPECT_EQ(storedPaths(), QStringList({"1=/b/"}));
    // /b/ moved to row 0, so Index becomes 0.
    EXPECT_EQ(stored("Index"), "0");
}

TEST_F(SaveFolderTest, UpAndDownNeverLeaveTheFoldersOrEnterTheFreeRows) {
    set("Path1", "/a/");
    set("Path2", "/b/");
    open();
    select(0);
    // Up on the top row does nothing; Down then swaps the two folders.
    press("btnUp");
    EXPECT_EQ(folders(), QStringList({"0:/a/", "1:/b/"}));
    press("btnDown");
    EXPECT_EQ(folders(), QStringList({"0:/b/", "1:/a/"}));
    select(1);
    // Down from the last folder does nothing because the row below is free.
    press("btnDown");  // the row below is free
    EXPECT_EQ(folders(), QStringList({"0:/b/", "1:/a/"}));
    press("btnUp");
    EXPECT_EQ(folders(), QStringList({"0:/a/", "1:/b/"}));

    // A free row enables nothing, and the buttons do nothing there.
    select(5);
    for (const char* name : {"btnDelete", "btnSelectFolder", "btnUp", "btnDown"})
        EXPECT_FALSE(child<QPushButton>(name)->isEnabled()) << name;
    // Calling the handlers directly gets past the disabled buttons, showing each handler checks
    // the row itself.
    m_dialog->btnUpClick();
    m_dialog->btnDeleteClick();
    m_dialog->btnSelectFolderClick();
    EXPECT_EQ(folders(), QStringList({"0:/a/", "1:/b/"}));
    EXPECT_EQ(edit()->text(), "");
}

TEST_F(SaveFolderTest, ChoosingTheDestinationWritesPathAndIndex) {
    set("Path1", "/a/");
    set("Path2", "/b/");
    set("Index", "7");
    open();
    EXPECT_TRUE(warningShown());
    select(1);
    press("btnSelectFolder");
    EXPECT_EQ(edit()->text(), "/b/");
    EXPECT_FALSE(warningShown());
    press("btnOK");
    EXPECT_EQ(stored("Path"), "/b/");
    // Index is the chosen row, replacing the stale 7.
    EXPECT_EQ(stored("Index"), "1");
    EXPECT_EQ(m_session.saveFolder(), "/b/");
}

TEST_F(SaveFolderTest, TypedDestinationKeepsTheOldIndex) {
    set("Path1", "/a/");
    set("Index", "0");
    open();
    // A text equal to a free row's placeholder is no registered folder either.
    for (const char* typed : {"/elsewhere/", "......"}) {
        edit()->setText(typed);
        press("btnOK");
        EXPECT_EQ(stored("Path"), typed);
        EXPECT_EQ(stored("Index"), "0");
    }
}

TEST_F(SaveFolderTest, EmptiedDestinationRemovesPathAndIndex) {
    set("Path1", "/a/");
    set("Path", "/a/");
    set("Index", "0");
    m_session.setSaveFolder("/a/");
    open();
    // An emptied field shows the warning at once; OK then removes Path and Index and clears the
    // session, but keeps the register.
    edit()->clear();
    EXPECT_TRUE(warningShown());
    press("btnOK");
    EXPECT_EQ(stored("Path"), kAbsent);
    EXPECT_EQ(stored("Index"), kAbsent);
    EXPECT_EQ(m_session.saveFolder(), "");
    EXPECT_EQ(storedPaths(), QStringList({"1=/a/"}));
}

TEST_F(SaveFolderTest, TwentyFoldersAddingReplacesTheLastRow) {
    for (int k = 1; k <= 20; ++k)
        set(QStringLiteral("Path%1").arg(k), QStringLiteral("/f%1/").arg(k));
    open();
    EXPECT_EQ(m_dialog->windowTitle(), "フォルダ設定 - 登録数： 20/20");
    // With all 20 rows in use, the new folder replaces the last row instead of growing the list,
    // so /f20/ is dropped.
    add("/new");
    EXPECT_EQ(m_dialog->FolderCount(), 20);
    EXPECT_EQ(m_dialog->windowTitle(), "フォルダ設定 - 登録数： 20/20");
    EXPECT_EQ(rows()[18], "/f19/");
    EXPECT_EQ(rows()[19], "/new/");
    press("btnOK");
    EXPECT_EQ(stored("Path20"), "/new/");
    EXPECT_EQ(storedPaths().size(), 20);
}
