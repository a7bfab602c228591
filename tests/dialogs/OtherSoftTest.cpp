// The external-program dialog, driven through its widgets on the program's settings file.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

#include "dialogs/OtherSoftP.h"
#include "settings/SettingsFile.h"
#include "support/ScriptedUiServices.h"

using namespace olmo;

namespace {

// Default handed to ReadString, so a key that was never written reads back as this text and not as
// an empty string; tests compare with it to prove the dialog wrote nothing.
const QString kAbsent = QStringLiteral("<absent>");

// Each test starts and ends with no file at SettingsFile::defaultPath, so any value read back came
// from set() or from the dialog itself.
class OtherSoftTest : public ::testing::Test {
protected:
    void SetUp() override { QFile::remove(SettingsFile::defaultPath()); }
    void TearDown() override {
        // The dialog is destroyed before the file is removed, so the removal is the last thing to
        // touch the settings file in a test.
        m_dialog.reset();
        QFile::remove(SettingsFile::defaultPath());
    }

    // set and stored each build a new SettingsFile, so no object is held between the dialog's
    // write and the test's later read; both use the OtherSoft section.
    static void set(const char* key, const QString& value) {
        SettingsFile().WriteString("OtherSoft", key, value);
    }
    static QString stored(const char* key) {
        return SettingsFile().ReadString("OtherSoft", key, kAbsent);
    }

    // Replaces any earlier dialog with a fresh one and shows it, so isVisible checks are
    // meaningful; a test calls set() before open() when the dialog must load a stored value.
    void open() {
        m_dialog = std::make_unique<TOtherSoft>();
        m_dialog->show();
    }
    QLineEdit* edit() { return m_dialog->findChild<QLineEdit*>("editSoftPath"); }
    void press(const char* name) {
        auto* b = m_dialog->findChild<QPushButton*>(name);
        // An ASSERT in a helper returns only from press itself, so the failure names the missing
        // button while the calling test goes on to its later checks.
        ASSERT_NE(b, nullptr) << name;
        b->click();
    }
    // Queues the answer the scripted chooser returns, then presses the browse button; an empty
    // QString is the answer used for a chooser that was cancelled.
    void browse(const QString& chosen) {
        m_ui.answerPath(chosen);
        press("btnPath");
    }

    // m_dialog is declared after m_ui, so it is destroyed first and never outlives the scripted
    // services it calls.
    ScriptedUiServices m_ui;
    std::unique_ptr<TOtherSoft> m_dialog;
};

}  // namespace

TEST_F(OtherSoftTest, ShowsTheRegisteredPathAndOkStoresTheTextAsTyped) {
    set("Path", "/opt/tools/edit");
    open();
    EXPECT_EQ(m_dialog->windowTitle(), "外部ソフトの登録");
    EXPECT_EQ(edit()->text(), "/opt/tools/edit");
    // The new text holds spaces, to show it is stored exactly as typed.
    edit()->setText("/opt/my tools/photo edit");
    press("btnOK");
    EXPECT_EQ(m_dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(m_dialog->isVisible());
    // No quotes, no check that the file exists.
    EXPECT_EQ(stored("Path"), "/opt/my tools/photo edit");
}

TEST_F(OtherSoftTest, OkWithAnEmptyFieldKeepsAnEmptyKey) {
    set("Path", "/opt/tools/edit");
    open();
    // OK with an emptied field writes an empty value instead of removing the key, and makes no UI
    // call at all: no warning and no question.
    edit()->clear();
    press("btnOK");
    EXPECT_TRUE(SettingsFile().KeyExists("OtherSoft", "Path"));
    EXPECT_EQ(stored("Path"), "");
    EXPECT_TRUE(m_ui.calls().empty());
}

// The chooser's start folder is kept at once, whether or not the dialog ends with OK.
TEST_F(OtherSoftTest, BrowsingStoresTheChosenFoldersAtOnceEvenWhenCancelled) {
    // Each case pairs the chosen file with the start folder expected afterwards: the text before
    // the last slash, with the root kept as "/", e.g. "/edit" gives "/".
    const struct {
        const char* chosen;
        const char* openDir;
    } cases[] = {
        {"/opt/tools/edit", "/opt/tools"},
        {"/edit", "/"},
        {"/opt/my tools/photo edit", "/opt/my tools"},
    };
    set("OpenDir", "/start");
    // The start folder the next chooser must be given: "/start" for the first round, then the
    // OpenDir stored by the round before.
    QString previous = "/start";
    for (const auto& c : cases) {
        open();
        browse(c.chosen);
        EXPECT_EQ(edit()->text(), c.chosen);
        // Checked before Cancel is pressed, so this proves the start folder is written when the
        // browse ends, not when the dialog closes.
        EXPECT_EQ(stored("OpenDir"), c.openDir) << c.chosen;
        press("btnCancel");
        EXPECT_EQ(m_dialog->result(), QDialog::Rejected);
        // Path stays absent because every round ends with Cancel.
        EXPECT_EQ(stored("Path"), kAbsent);
        EXPECT_EQ(stored("OpenDir"), c.openDir);

        const auto choosers = m_ui.calls(UiCall::Kind::OpenFile);
        ASSERT_FALSE(choosers.empty());
        // Each round opens a new dialog, so this shows the chooser starts at the folder stored on
        // disk by the previous round.
        EXPECT_EQ(choosers.back().initial, previous);
        EXPECT_EQ(choosers.back().filter, "アプリケーションファイル(*)");
        previous = c.openDir;
    }
}

TEST_F(OtherSoftTest, CancelledBrowseChangesNothing) {
    set("Path", "/opt/tools/edit");
    open();
    // The empty answer leaves the field, the stored start folder and the open dialog as they were.
    browse(QString());
    EXPECT_EQ(edit()->text(), "/opt/tools/edit");
    EXPECT_EQ(stored("OpenDir"), kAbsent);
    EXPECT_TRUE(m_dialog->isVisible());
}

TEST_F(OtherSoftTest, ClearAsksAndOnlyOkClearsAndCloses) {
    set("Path", "/opt/tools/edit");
    open();
    // First answer Cancel to the question, then Ok on the second press, to check both outcomes on
    // one dialog.
    m_ui.answerButton(UiServices::Cancel);
    press("btnDelete");
    const auto boxes = m_ui.calls(UiCall::Kind::MessageBox);
    // Exactly one box: the first press asks once and nothing else is shown.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "外部ソフトの設定を解除します。よろしいですか？　");
    EXPECT_EQ(boxes[0].caption, "確認");
    EXPECT_EQ(boxes[0].buttons, UiServices::Ok | UiServices::Cancel);
    EXPECT_TRUE(m_dialog->isVisible());
    EXPECT_EQ(edit()->text(), "/opt/tools/edit");
    EXPECT_EQ(stored("Path"), "/opt/tools/edit");

    m_ui.answerButton(UiServices::Ok);
    press("btnDelete");
    EXPECT_FALSE(m_dialog->isVisible());
    EXPECT_EQ(edit()->text(), "");
    // Confirmed clearing keeps the key with an empty value, as OK with an empty field does, and
    // closes the dialog.
    EXPECT_TRUE(SettingsFile().KeyExists("OtherSoft", "Path"));
    EXPECT_EQ(stored("Path"), "");
}

TEST_F(OtherSoftTest, ClearWithAnEmptyFieldAsksNothingAndDoesNothing) {
    // No Path is stored, so the field starts empty and pressing delete shows no box and changes
    // nothing.
    open();
    press("btnDelete");
    EXPECT_TRUE(m_ui.calls().empty());
    EXPECT_TRUE(m_dialog->isVisible());
    EXPECT_EQ(stored("Path"), kAbsent);
}

TEST_F(OtherSoftTest, ClosingTheWindowWritesNothing) {
    set("Path", "/opt/tools/edit");
    open();
    edit()->setText("/other");
    // Closing the window counts as Rejected, and the edited text is not saved.
    m_dialog->close();
    EXPECT_EQ(m_dialog->result(), QDialog::Rejected);
    EXPECT_EQ(stored("Path"), "/opt/tools/edit");
}

TEST_F(OtherSoftTest, FailedWriteKeepsTheDialogOpen) {
    open();
    edit()->setText("/opt/tools/edit");
    // A directory created at the settings file's path makes the write on OK fail.
    ASSERT_TRUE(QDir().mkpath(SettingsFile::defaultPath()));
    press("btnOK");
    // QFile::remove in TearDown does not delete directories, so the directory is removed here
    // before any later test runs.
    ASSERT_TRUE(QDir(SettingsFile::defaultPath()).removeRecursively());
    ASSERT_EQ(m_ui.calls(UiCall::Kind::MessageBox).size(), 1u);
    // calls()[0] is that box, since nothing else was shown before it; the dialog stays open and
    // keeps the text.
    EXPECT_EQ(m_ui.calls()[0].icon, UiServices::Icon::Error);
    EXPECT_TRUE(m_dialog->isVisible());
    EXPECT_EQ(edit()->text(), "/opt/tools/edit");
}
