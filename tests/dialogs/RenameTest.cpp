/*
 * Drives the renumbering dialog on files in a temporary folder through its radio buttons, number
 * fields and OK button, while ScriptedUiServices answers each confirmation and records each
 * message. Each test fills the folder with put, calls open to point a BrowseSession at the folder
 * and build the dialog on it, then presses OK and checks names, file bodies, the session's re-read
 * list and the message texts. Bodies are compared as a multiset, so a lost or overwritten file
 * shows even when every name looks right. files::setTestHook lets two tests run code at rename
 * steps, and one test makes the folder read-only with a bind mount.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <set>
#include <stdexcept>

#include "dialogs/RenameP.h"
#include "model/BrowseSession.h"
#include "platform/files/SafeFileOps.h"
#include "support/ScriptedUiServices.h"
#include "support/TestFiles.h"
#include "widgets/ShListbx.h"

using namespace olmo;
using namespace olmo::testing;

namespace {

// Contents of every file, whatever their names: nothing may be lost or overwritten.
std::multiset<QByteArray> contents(const QString& folder) {
    // A multiset keeps equal bodies twice, so two files with the same contents both have to
    // survive; names and get come from the test-files support.
    std::multiset<QByteArray> out;
    for (const QString& n : names(folder)) out.insert(get(folder + "/" + n));
    return out;
}

class RenameDialogTest : public ::testing::Test {
protected:
    // Folder and current file are set before TRename is built on the session; the current file
    // need not exist, and the first test checks that it is cleared after renaming.
    void open() {
        m_session.setFolder(m_dir.path());
        m_session.setCurrentFile(m_dir.filePath("shown.jpg"));
        // Counts each filesChanged emission, connected before the dialog exists so no refresh is
        // missed.
        QObject::connect(&m_session, &BrowseSession::filesChanged, [this] { ++m_refreshes; });
        m_dialog = std::make_unique<TRename>(m_session);
        m_dialog->show();
    }
    template <class T>
    T* child(const char* name) {
        // EXPECT rather than ASSERT, because gtest's fatal assertions only work in functions
        // returning void; a missing widget gives a failure with its name and then a null pointer.
        auto* w = m_dialog->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QString preview() { return child<QLabel>("lblPreview")->text(); }
    void pressOk() { child<QPushButton>("btnOK")->click(); }

    // m_dir is the first member, so it is destroyed last, after the dialog and the session that
    // point into it.
    QTemporaryDir m_dir;
    ScriptedUiServices m_ui;
    BrowseSession m_session;
    std::unique_ptr<TRename> m_dialog;
    int m_refreshes = 0;
};

}  // namespace

TEST_F(RenameDialogTest, DefaultsPreviewAndRenumberInListOrder) {
    put(m_dir.filePath("IMG_5.JPG"), "5");
    put(m_dir.filePath("k.jpg"), "k");
    // c.png is not among the listed files: the title counts two and it keeps its name.
    put(m_dir.filePath("c.png"), "not listed");
    open();
    EXPECT_EQ(m_dialog->windowTitle(), "連番で名前変更 - ファイル総数： 2枚");
    // The preview shows the first new name under the defaults: number only, start 1, width 3,
    // original extension.
    EXPECT_EQ(preview(), "001.JPG ～");
    EXPECT_FALSE(child<QLineEdit>("editPrevName")->isEnabled());
    m_ui.answerButton(UiServices::Ok);
    pressOk();
    // IMG_5.JPG comes first in the list, so it takes 001 and keeps its upper-case extension; k.jpg
    // becomes 002.jpg.
    EXPECT_EQ(names(m_dir.path()), QStringList({"001.JPG", "002.jpg", "c.png"}));
    EXPECT_EQ(get(m_dir.filePath("002.jpg")), "k");
    // The session re-reads its list once and the renamed file is no longer current.
    EXPECT_EQ(m_refreshes, 1);
    EXPECT_EQ(m_session.files(),
              QStringList({m_dir.filePath("001.JPG"), m_dir.filePath("002.jpg")}));
    EXPECT_EQ(m_session.currentFile(), "");
    // One confirmation and one completion message; calls()[1] is the second recorded call.
    ASSERT_EQ(m_ui.messageTexts().size(), 2);
    EXPECT_EQ(m_ui.messageTexts()[0], "2 枚のファイルをリネームします。よろしいですか？ ");
    EXPECT_EQ(m_ui.messageTexts()[1], "リネームが完了しました。 ");
    EXPECT_EQ(m_ui.calls()[1].caption, "確認");
}

TEST_F(RenameDialogTest, NameNumberLowerCaseAndReplacedExtensions) {
    put(m_dir.filePath("A.JPG"), "a");
    open();
    // rgForm_1 enables the prefix field; the number fields are spin widgets reached through their
    // inner QLineEdit named "edit".
    child<QRadioButton>("rgForm_1")->click();
    EXPECT_TRUE(child<QLineEdit>("editPrevName")->isEnabled());
    child<QLineEdit>("editPrevName")->setText("trip");
    m_dialog->findChild<QWidget*>("seStartNum")->findChild<QLineEdit*>("edit")->setText("0");
    m_dialog->findChild<QWidget*>("seZeroNum")->findChild<QLineEdit*>("edit")->setText("2");
    child<QRadioButton>("rgExt_2")->click();
    // Prefix "trip", start 0 and width 2 give "trip00"; rgExt_2 lowers the extension to jpg.
    EXPECT_EQ(preview(), "trip00.jpg ～");
    child<QRadioButton>("rgExt_3")->click();
    for (const char* ext : {"png", ".png"}) {
        child<QLineEdit>("editExt")->setText(ext);
        // With rgExt_3 the typed extension gives the same name with or without its leading dot.
        EXPECT_EQ(preview(), "trip00.png ～") << ext;
    }
}

TEST_F(RenameDialogTest, ChecksStopBeforeAnythingIsRenamed) {
    open();
    // The checks run in order: no files, then an empty name under rgForm_2, then an empty
    // extension under rgExt_3, each stopping before any rename.
    pressOk();
    EXPECT_EQ(m_ui.messageTexts().back(), "リネームするファイルがありません。");
    put(m_dir.filePath("a.jpg"), "a");
    // The file was added after the dialog opened, so its list has to be refilled before the next
    // check can pass the no-files test.
    m_dialog->ShellListBox2->FillList();
    child<QRadioButton>("rgForm_2")->click();
    pressOk();
    EXPECT_EQ(m_ui.messageTexts().back(), "ファイル名が設定されていません。");
    child<QRadioButton>("rgForm_0")->click();
    child<QRadioButton>("rgExt_3")->click();
    pressOk();
    EXPECT_EQ(m_ui.messageTexts().back(), "拡張子が設定されていません。");
    child<QRadioButton>("rgExt_0")->click();
    // Cancel at the confirmation leaves a.jpg and keeps the dialog open.
    m_ui.answerButton(UiServices::Cancel);
    pressOk();
    EXPECT_EQ(names(m_dir.path()), QStringList({"a.jpg"}));
    EXPECT_TRUE(m_dialog->isVisible());
}

// Names already taken (an interim "_001.jpg", a final name held by a file outside the mask)
// and a file deleted between the two passes: no file is lost or overwritten, and the
// completion message says how many could not be renamed.
TEST_F(RenameDialogTest, CollisionsAndVanishingFilesLoseNothing) {
    put(m_dir.filePath("_001.jpg"), "underscore");
    put(m_dir.filePath("a.jpg"), "a");
    put(m_dir.filePath("b.jpg"), "b");
    put(m_dir.filePath("d.jpg"), "d");
    put(m_dir.filePath("002.png"), "outside");
    open();
    child<QRadioButton>("rgExt_3")->click();
    child<QLineEdit>("editExt")->setText("png");
    // The interim name the test expects d.jpg to have after the first pass; the hook deletes it
    // when the second pass is about to rename _002.jpg.
    const QString doomed = m_dir.filePath("_004.jpg");
    files::setTestHook([&](const std::string& step, const std::string& path) {
        if (step == "before-rename" && QString::fromStdString(path).endsWith("/_002.jpg") &&
            QFile::exists(doomed))
            QFile::remove(doomed);  // d.jpg vanishes in the second pass
    });
    auto before = contents(m_dir.path());
    // d's body is dropped from the expected set because that file is deleted on purpose; every
    // other body must still be present.
    before.erase(before.find("d"));
    m_ui.answerButton(UiServices::Ok);
    pressOk();
    files::setTestHook({});
    EXPECT_EQ(contents(m_dir.path()), before);
    // 002.png lies outside the listed files and already holds a final name; its body must be
    // untouched.
    EXPECT_EQ(get(m_dir.filePath("002.png")), "outside");
    EXPECT_TRUE(m_ui.messageTexts().back().contains("個のファイルは名前を変更できませんでした"))
        << m_ui.messageTexts().back().toStdString();
}

TEST_F(RenameDialogTest, WidthOneWithTwelveFilesKeepsEveryFile) {
    for (int i = 0; i < 12; ++i)
        put(m_dir.filePath(QString("f%1.jpg").arg(QChar('a' + i))), QByteArray(1, char('a' + i)));
    const auto before = contents(m_dir.path());
    open();
    m_dialog->findChild<QWidget*>("seZeroNum")->findChild<QLineEdit*>("edit")->setText("1");
    m_ui.answerButton(UiServices::Ok);
    pressOk();
    EXPECT_EQ(contents(m_dir.path()), before);
    // fj.jpg is the tenth file, so its interim name is _10, which sorts second and so is renamed
    // to 2.jpg.
    EXPECT_EQ(get(m_dir.filePath("2.jpg")), "j");  // interim names sort _1, _10, _11, _12, _2
    EXPECT_EQ(m_ui.messageTexts().back(), "リネームが完了しました。 ");
}

TEST_F(RenameDialogTest, ReadOnlyFolderRenamesNothingAndSaysSo) {
    put(m_dir.filePath("a.jpg"), "a");
    put(m_dir.filePath("b.jpg"), "b");
    const std::string path = m_dir.path().toStdString();
    // Bind-mounting needs privileges the test run may lack, in which case the test is skipped
    // rather than failed.
    if (::mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "cannot bind-mount here";
    const int remount =
        ::mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr);
    // The folder must really refuse writes, or the test would pass for the wrong reason.
    const bool probeCreated = QFile(m_dir.filePath("probe")).open(QIODevice::WriteOnly);
    // The mount is detached before failing, so the temporary folder can still be deleted.
    if (remount != 0 || probeCreated) {
        ::umount2(path.c_str(), MNT_DETACH);
        FAIL() << "the read-only mount did not take effect";
    }
    open();
    m_ui.answerButton(UiServices::Ok);
    pressOk();
    ::umount2(path.c_str(), MNT_DETACH);
    EXPECT_EQ(names(m_dir.path()), QStringList({"a.jpg", "b.jpg"}));
    // Both files are counted in the completion message as not renamed.
    EXPECT_TRUE(m_ui.messageTexts().back().contains("2 個のファイルは名前を変更できませんでした"));
}

// The number fields may hold any digits while the user types: the preview and OK use the
// values brought within the fields' ranges (start 0..99999, width 1..10).
TEST_F(RenameDialogTest, OutOfRangeNumbersAreClampedForPreviewAndRename) {
    put(m_dir.filePath("a.JPG"), "a");
    open();
    auto* width = m_dialog->findChild<QWidget*>("seZeroNum")->findChild<QLineEdit*>("edit");
    auto* start = m_dialog->findChild<QWidget*>("seStartNum")->findChild<QLineEdit*>("edit");
    width->setText("1000");
    // Width 1000 is taken as 10 with start 1; start 1234567 is then taken as 99999.
    EXPECT_EQ(preview(), "0000000001.JPG ～");
    start->setText("1234567");
    EXPECT_EQ(preview(), "0000099999.JPG ～");
    width->setText("99999999");
    m_ui.answerButton(UiServices::Ok);
    pressOk();
    // Width 99999999 is taken as 10 too, so the file gets the ten-digit name the preview showed.
    EXPECT_EQ(names(m_dir.path()), QStringList({"0000099999.JPG"}));
}

// A failure inside a handler is reported by the program's error box; it never escapes into
// Qt's signal machinery, and nothing is renamed.
TEST_F(RenameDialogTest, HandlerErrorsAreReportedNotThrown) {
    put(m_dir.filePath("a.jpg"), "a");
    open();
    // Throws at the first rename step, before anything is renamed.
    files::setTestHook([](const std::string& step, const std::string&) {
        if (step == "before-rename") throw std::runtime_error("disk went away");
    });
    m_ui.answerButton(UiServices::Ok);
    // An exception leaving pressOk would fail this check rather than end the test run.
    EXPECT_NO_THROW(pressOk());
    // The hook is reset so later tests rename normally.
    files::setTestHook({});
    EXPECT_EQ(m_ui.messageTexts().back(), "disk went away");
    // The error box shows the exception's own text with the error icon.
    EXPECT_EQ(m_ui.calls().back().icon, UiServices::Icon::Error);
    EXPECT_EQ(names(m_dir.path()), QStringList({"a.jpg"}));
}
