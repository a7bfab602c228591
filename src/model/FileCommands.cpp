/*
 * Runs the browsing window's file commands against a BrowseSession. Each command takes the
 * selected entries, or the current file when none are selected. It hands them to
 * ShellFileOperation or to the no-replace copy and rename helpers, then brings the session in line
 * with what is left on disk. A shell operation can finish part of its work before reporting
 * failure, so the code checks the files themselves afterwards rather than trusting the result
 * alone. Names the user types pass through askNewFileName, which keeps the old extension and
 * refuses a folder part.
 */
#include "model/FileCommands.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "model/BrowseSession.h"
#include "model/ShellFileOp.h"
#include "model/UiPrompts.h"
#include "platform/files/SafeFileOps.h"

namespace olmo {

namespace {

const QString kNewNamePrompt = QStringLiteral("新しいファイル名を入力して下さい(拡張子不要）");
const QString kNameExists =
    QStringLiteral("指定されたファイル名は既に存在します。設定し直して下さい。　");
const QString kNoSlash = QStringLiteral("ファイル名に \"/\" は使えません。");

// Paths go to the file helpers in the file system's local 8-bit encoding, as QFile::encodeName
// produces it.
std::string localPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// True only for an existing regular file, so a folder or a vanished path is skipped.
bool fileExists(const QString& path) {
    return QFileInfo(path).isFile();
}

// True as soon as one path no longer exists; this tells whether a failed or cancelled operation
// still removed something from the list's folder.
bool anyGone(const QStringList& paths) {
    return std::any_of(paths.begin(), paths.end(),
                       [](const QString& p) { return !QFileInfo::exists(p); });
}

// A name typed for a file must stay a name: no folder part.
bool isPlainName(const QString& name) {
    return !name.contains(u'/') && name != u"." && name != u"..";
}

}  // namespace

QString extensionWithDot(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    // Only the last dot of the file name counts, so a dotted folder does not matter:
    // "a.b/photo.tar.gz" gives ".gz", "README" gives an empty string, and ".profile" gives all of
    // ".profile".
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot >= 0 ? name.mid(dot) : QString();
}

QString withSeparator(QString folder) {
    if (!folder.endsWith(u'/')) folder += u'/';
    return folder;
}

std::optional<QString> askNewFileName(const QString& caption, const QString& path) {
    const auto answer = prompts().inputText(caption + QFileInfo(path).fileName(), kNewNamePrompt);
    // A cancelled dialog and an empty answer both end the command without a message.
    if (!answer || answer->isEmpty()) return std::nullopt;
    if (!isPlainName(*answer)) {
        prompts().information(kNoSlash);
        return std::nullopt;
    }
    // Example: renaming "IMG_1.JPG" with the answer "trip" yields "trip.JPG".
    return *answer + extensionWithDot(path);
}

bool FileCommands::checkSaveFolder() const {
    const QString folder = m_session.saveFolder();
    if (folder.isEmpty()) {
        prompts().information(QStringLiteral("コピー・移動用のフォルダが設定されていません。　"));
        return false;
    }
    if (!QFileInfo(folder).isDir()) {
        prompts().information(QStringLiteral("保存用のフォルダが存在しません。確認して下さい。　"));
        return false;
    }
    return true;
}

void FileCommands::reloadAfterRemoval() {
    m_session.refresh();
    m_session.clearCurrentFile();
}

void FileCommands::deleteFiles() {
    const QString current = m_session.currentFile();
    if (current.isEmpty()) return;
    const QStringList selected = m_session.selection();
    if (selected.isEmpty()) {
        if (!fileExists(current)) return;
        // The operation's result is not used; whether the file is gone afterwards decides whether
        // the list is reloaded.
        ShellFileOperation({current}, QString(), FileOperation::Delete);
        if (!QFileInfo::exists(current)) reloadAfterRemoval();
        return;
    }
    ShellFileOperation(selected, QString(), FileOperation::Delete);
    if (anyGone(selected)) reloadAfterRemoval();
}

void FileCommands::moveToSaveFolder() {
    const QString current = m_session.currentFile();
    if (current.isEmpty() || !checkSaveFolder()) return;
    const QString destination = m_session.saveFolder();
    const QStringList selected = m_session.selection();
    if (selected.isEmpty()) {
        if (!fileExists(current)) return;
        const int result = ShellFileOperation({current}, destination, FileOperation::Move);
        // A refused move may still have taken the file: never list a file that is gone.
        if (result == 0 || !QFileInfo::exists(current)) m_session.refresh();
        // The current file is emptied whether or not the move succeeded.
        m_session.clearCurrentFile();
        return;
    }
    if (ShellFileOperation(selected, destination, FileOperation::Move) != 0) {
        // Some files may have moved before a refusal or a cancel: the list must not keep them.
        if (anyGone(selected)) reloadAfterRemoval();
        return;
    }
    // A few moved entries leave the list; after many, reading the folder again is quicker.
    if (selected.size() > 10)
        m_session.refresh();
    else
        m_session.removeEntries(selected);
    m_session.clearCurrentFile();
}

void FileCommands::copyToSaveFolder() {
    const QString current = m_session.currentFile();
    if (current.isEmpty() || !checkSaveFolder()) return;
    const QStringList selected = m_session.selection();
    if (selected.isEmpty()) {
        if (fileExists(current))
            ShellFileOperation({current}, m_session.saveFolder(), FileOperation::Copy);
        return;
    }
    // A copy leaves every source in place, so the session is not touched.
    ShellFileOperation(selected, m_session.saveFolder(), FileOperation::Copy);
}

void FileCommands::copyUnderNewName() {
    const QString current = m_session.currentFile();
    if (current.isEmpty() || !checkSaveFolder() || !fileExists(current)) return;
    const auto name = askNewFileName(QStringLiteral("名前を変更してコピー： "), current);
    if (!name) return;
    const QString target = withSeparator(m_session.saveFolder()) + *name;
    // Checked first so that a taken name gets its own message before any copy is tried.
    if (QFileInfo::exists(target)) {
        prompts().information(kNameExists);
        return;
    }
    if (const auto error = files::copyFileNoReplace(localPath(current), localPath(target))) {
        prompts().warning(
            QStringLiteral("コピーできませんでした。\n%1")
                .arg(QString::fromStdString(files::describe(localPath(target), error))));
    }
}

void FileCommands::renameCurrent() {
    const QString current = m_session.currentFile();
    if (current.isEmpty() || !fileExists(current)) return;
    const auto name = askNewFileName(QStringLiteral("名前の変更： "), current);
    if (!name) return;
    // The file keeps its folder: a rename never moves it elsewhere.
    const QString newPath = withSeparator(QFileInfo(current).path()) + *name;
    if (QFileInfo::exists(newPath)) {
        prompts().information(kNameExists);
        return;
    }
    if (const auto error = files::renameNoReplace(localPath(current), localPath(newPath))) {
        prompts().warning(
            QStringLiteral("名前を変更できませんでした。\n%1")
                .arg(QString::fromStdString(files::describe(localPath(current), error))));
        return;
    }
    // With entries selected the renamed one keeps its place; otherwise the list is re-read
    // and sorted.
    if (m_session.selection().isEmpty() || !m_session.replaceEntry(current, newPath))
        m_session.refresh();
    // The renamed file becomes current, whichever way the list was updated.
    m_session.setCurrentFile(newPath);
}

bool FileCommands::canRenameAll() const {
    if (m_session.fileCount() == 0) {
        prompts().information(QStringLiteral("フォルダを選択して下さい。　"));
        return false;
    }
    return true;
}

}  // namespace olmo
