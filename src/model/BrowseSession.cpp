/*
 * Holds the browsing state behind its signals. setFolder normalises the path and re-lists through
 * refresh, which hands the matching files to setFiles. setFiles resets the selection and the
 * current row, so any new or shortened list drops both. Selection and entry edits change only the
 * in-memory list and never read the folder.
 */
#include "model/BrowseSession.h"

#include "platform/files/FolderListing.h"

namespace olmo {

BrowseSession::BrowseSession(QObject* parent, const QString& mask)
    : QObject(parent), m_mask(mask) {}

QString BrowseSession::folderWithSeparator() const {
    if (m_folder.isEmpty() || m_folder.endsWith(u'/')) return m_folder;
    return m_folder + u'/';
}

void BrowseSession::setFolder(const QString& folder) {
    QString clean = folder;
    while (clean.size() > 1 && clean.endsWith(u'/')) clean.chop(1);
    const bool changed = clean != m_folder;
    m_folder = clean;
    if (changed) emit folderChanged(m_folder);
    refresh();
}

void BrowseSession::refresh() {
    if (m_folder.isEmpty()) return;
    setFiles(collectMatchingFiles(folderWithSeparator(), m_mask));
}

void BrowseSession::setFiles(QStringList files) {
    m_files = std::move(files);
    // A new list moves rows and may drop selected paths, so both are reset without their own
    // signals; filesChanged stands for them.
    m_selection.clear();
    m_currentIndex = -1;
    emit filesChanged();
}

void BrowseSession::setCurrentFile(const QString& path) {
    if (path == m_currentFile) return;
    m_currentFile = path;
    emit currentFileChanged(m_currentFile);
}

void BrowseSession::clearCurrentFile() {
    m_currentFile.clear();
    emit currentFileChanged(m_currentFile);
}

void BrowseSession::setSaveFolder(const QString& folder) {
    if (folder == m_saveFolder) return;
    m_saveFolder = folder;
    emit saveFolderChanged(m_saveFolder);
}

void BrowseSession::setSelection(const QStringList& paths) {
    QStringList kept;
    // Walking m_files rather than paths drops unlisted and repeated paths and keeps list order:
    // paths {c, a, x} over the list {a, b, c} give {a, c}.
    for (const QString& file : m_files)
        if (paths.contains(file)) kept.push_back(file);
    if (kept == m_selection) return;
    m_selection = std::move(kept);
    emit selectionChanged();
}

void BrowseSession::setCurrentIndex(int row) {
    // Any row out of range, one past the end included, becomes -1 (no current row).
    if (row < -1 || row >= fileCount()) row = -1;
    if (row == m_currentIndex) return;
    m_currentIndex = row;
    emit currentIndexChanged(m_currentIndex);
}

void BrowseSession::removeEntries(const QStringList& paths) {
    QStringList kept;
    for (const QString& file : m_files) {
        if (!paths.contains(file)) kept.push_back(file);
    }
    // An unchanged size means no path was listed; skipping setFiles then keeps the selection and
    // the current row.
    if (kept.size() == m_files.size()) return;
    setFiles(std::move(kept));
}

bool BrowseSession::replaceEntry(const QString& oldPath, const QString& newPath) {
    const qsizetype row = m_files.indexOf(oldPath);
    if (row < 0) return false;
    m_files[row] = newPath;
    const qsizetype selected = m_selection.indexOf(oldPath);
    if (selected >= 0) m_selection[selected] = newPath;
    emit entryReplaced(static_cast<int>(row));
    return true;
}

}  // namespace olmo
