// The file commands on a session, without a window: a temporary folder, the scripted UI
// services answering, and the session read back. The main window's flows are in
// tests/app/FileCommandsTest.cpp.

#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "model/BrowseSession.h"
#include "model/FileCommands.h"
#include "support/ScriptedUiServices.h"
#include "support/TestFiles.h"

using namespace olmo;
using namespace olmo::testing;

namespace {

// The refusal shared by copying under a new name and by renaming, whenever the chosen name is
// already taken.
const QString kNameExists =
    QStringLiteral("指定されたファイル名は既に存在します。設定し直して下さい。　");

class SessionFileCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_oldData = qgetenv("XDG_DATA_HOME");
        // Points the data folder into the temporary folder, so deleted files land in
        // data/Trash/files, where the delete test looks for them; TearDown restores the old value.
        qputenv("XDG_DATA_HOME", m_dir.filePath("data").toLocal8Bit());
        QDir(m_dir.path()).mkpath("photos");
        QDir(m_dir.path()).mkpath("dest");
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", m_oldData); }

    QString photo(const QString& name) const { return m_dir.filePath("photos/" + name); }
    QString dest(const QString& name = QString()) const {
        return name.isEmpty() ? m_dir.filePath("dest") : m_dir.filePath("dest/" + name);
    }
    // Files a.jpg, b.jpg, ... (their contents are their names), listed, a.jpg current.
    void open(int count) {
        for (int i = 0; i < count; ++i) {
            const QString name = QString("%1.jpg").arg(QChar('a' + i));
            put(photo(name), name.toUtf8());
        }
        m_session.setFolder(m_dir.filePath("photos"));
        m_session.setCurrentFile(photo("a.jpg"));
        m_session.setSaveFolder(dest());
    }
    QStringList listedNames() const {
        QStringList out;
        for (const QString& p : m_session.files()) out << QFileInfo(p).fileName();
        return out;
    }

    QTemporaryDir m_dir;
    QByteArray m_oldData;
    ScriptedUiServices m_ui;
    BrowseSession m_session;
    // Members are built in declaration order, so m_session exists before m_commands is given a
    // reference to it.
    FileCommands m_commands{m_session};
};

}  // namespace

TEST_F(SessionFileCommandsTest, NothingHappensWithoutACurrentFile) {
    open(2);
    m_session.setCurrentFile(QString());
    m_session.setSelection({photo("b.jpg")});
    // Every command returns early here, even with b.jpg selected, showing no message and touching
    // no file.
    m_commands.deleteFiles();
    m_commands.moveToSaveFolder();
    m_commands.copyToSaveFolder();
    m_commands.copyUnderNewName();
    m_commands.renameCurrent();
    EXPECT_TRUE(m_ui.calls().empty());
    EXPECT_EQ(names(m_dir.filePath("photos")), QStringList({"a.jpg", "b.jpg"}));
    EXPECT_TRUE(names(dest()).isEmpty());
}

TEST_F(SessionFileCommandsTest, SaveFolderIsCheckedBeforeCopyAndMove) {
    open(1);
    const struct {
        QString folder;
        QString message;
    } cases[] = {
        {"", "コピー・移動用のフォルダが設定されていません。　"},
        {"-", "保存用のフォルダが存在しません。確認して下さい。　"},
        {"/no/such/folder", "保存用のフォルダが存在しません。確認して下さい。　"},
    };
    for (const auto& c : cases) {
        m_session.setSaveFolder(c.folder);
        for (void (FileCommands::*command)() :
             {&FileCommands::copyToSaveFolder, &FileCommands::moveToSaveFolder,
              &FileCommands::copyUnderNewName}) {
            // Cleared for each command, so messageTexts() holds exactly the one message that
            // command produced.
            m_ui.clearCalls();
            (m_commands.*command)();
            EXPECT_EQ(m_ui.messageTexts(), QStringList{c.message}) << c.folder.toStdString();
        }
    }
    EXPECT_EQ(names(m_dir.filePath("photos")), QStringList{"a.jpg"});
}

TEST_F(SessionFileCommandsTest, DeleteSelectedReReadsTheListAndEmptiesTheCurrentFile) {
    open(3);
    m_session.setSelection({photo("b.jpg"), photo("c.jpg")});
    m_ui.answerButton(UiServices::Yes);
    // Two files are deleted, yet currentFileChanged must fire exactly once.
    QSignalSpy current(&m_session, &BrowseSession::currentFileChanged);
    m_commands.deleteFiles();
    EXPECT_EQ(listedNames(), QStringList{"a.jpg"});
    // The current file is emptied even though a.jpg itself was not deleted.
    EXPECT_EQ(m_session.currentFile(), "");
    EXPECT_EQ(current.count(), 1);
    EXPECT_EQ(names(m_dir.filePath("data/Trash/files")), QStringList({"b.jpg", "c.jpg"}));

    // Declined: nothing changes, not even the current file.
    m_session.setCurrentFile(photo("a.jpg"));
    m_ui.answerButton(UiServices::No);
    m_commands.deleteFiles();
    EXPECT_EQ(m_session.currentFile(), photo("a.jpg"));
    EXPECT_EQ(listedNames(), QStringList{"a.jpg"});
}

TEST_F(SessionFileCommandsTest, MoveOfTheCurrentFileThatIsRefusedKeepsItListed) {
    open(2);
    put(dest("a.jpg"), "old a");
    // Declining the replace leaves the old a.jpg in dest and a.jpg still in the folder and the
    // list.
    m_ui.answerButton(UiServices::No);  // do not replace
    m_commands.moveToSaveFolder();
    EXPECT_EQ(get(dest("a.jpg")), "old a");
    EXPECT_EQ(listedNames(), QStringList({"a.jpg", "b.jpg"}));
    // The current file is emptied all the same, as after every move.
    EXPECT_EQ(m_session.currentFile(), "");

    m_session.setCurrentFile(photo("b.jpg"));
    // The No answer is still set, but dest has no b.jpg, so no question is asked and the move goes
    // ahead.
    m_commands.moveToSaveFolder();
    EXPECT_EQ(get(dest("b.jpg")), "b.jpg");
    EXPECT_EQ(listedNames(), QStringList{"a.jpg"});
}

TEST_F(SessionFileCommandsTest, CopyUnderANewNameKeepsTheExtensionAndRefusesPathsAndTakenNames) {
    open(1);
    m_ui.answerText("copy");
    // Only "copy" is typed; the ".jpg" comes from the current file.
    m_commands.copyUnderNewName();
    EXPECT_EQ(get(dest("copy.jpg")), "a.jpg");

    const struct {
        QString typed;
        QString message;
    } refused[] = {
        {"copy", kNameExists},
        {"../escape", "ファイル名に \"/\" は使えません。"},
        {"..", "ファイル名に \"/\" は使えません。"},
    };
    for (const auto& r : refused) {
        m_ui.answerText(r.typed);
        m_commands.copyUnderNewName();
        EXPECT_EQ(m_ui.messageTexts().back(), r.message) << r.typed.toStdString();
    }
    m_ui.cancelText();
    m_commands.copyUnderNewName();
    EXPECT_EQ(names(dest()), QStringList{"copy.jpg"});
    // No file was created in the temporary folder itself by either refused name.
    EXPECT_EQ(names(m_dir.path()), QStringList());  // nothing escaped into the parent
}

TEST_F(SessionFileCommandsTest, RenameStaysInTheFilesFolderAndUpdatesTheSession) {
    open(3);
    // Selected: the entry keeps its place.
    m_session.setSelection({photo("a.jpg")});
    m_ui.answerText("zebra");
    m_commands.renameCurrent();
    // zebra.jpg keeps the first place although it sorts last, showing the entry was replaced in
    // place.
    EXPECT_EQ(listedNames(), QStringList({"zebra.jpg", "b.jpg", "c.jpg"}));
    EXPECT_EQ(m_session.currentFile(), photo("zebra.jpg"));

    // Not selected: the list is read again, in order.
    m_session.setSelection({});
    m_ui.answerText("aardvark");
    m_commands.renameCurrent();
    // The list is read from the folder again, so aardvark.jpg sorts first.
    EXPECT_EQ(listedNames(), QStringList({"aardvark.jpg", "b.jpg", "c.jpg"}));
    EXPECT_EQ(get(photo("aardvark.jpg")), "a.jpg");

    // A taken name is refused and both files are kept.
    m_ui.answerText("b");
    m_commands.renameCurrent();
    EXPECT_EQ(m_ui.messageTexts().back(), kNameExists);
    EXPECT_EQ(get(photo("b.jpg")), "b.jpg");
    EXPECT_EQ(m_session.currentFile(), photo("aardvark.jpg"));
}

TEST_F(SessionFileCommandsTest, SequentialRenameNeedsListedFiles) {
    // With no folder set, the check shows a message; the later true result adds none, which keeps
    // the count at one.
    EXPECT_FALSE(m_commands.canRenameAll());
    EXPECT_EQ(m_ui.messageTexts(), QStringList{"フォルダを選択して下さい。　"});
    open(1);
    EXPECT_TRUE(m_commands.canRenameAll());
    EXPECT_EQ(m_ui.messageTexts().size(), 1);
}
