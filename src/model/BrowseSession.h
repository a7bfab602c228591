#pragma once
// BrowseSession: what the user is looking at. The folder listed, its matching files in
// display order, the entries selected in the list, the current file (shown in the preview)
// and the save folder that copy and move use. Windows show the session and change it
// through its setters; every change is announced by its own signal, and only when the value
// really changed.

#include <QObject>
#include <QString>
#include <QStringList>

namespace olmo {

class BrowseSession : public QObject {
    Q_OBJECT
public:
    // The main window lists JPEG files.
    static inline const QString kJpegMask = QStringLiteral("*.jpg;*.jpeg");
    // The save folder until one is chosen: not a folder, so copy and move refuse it.
    static inline const QString kNoSaveFolder = QStringLiteral("-");

    explicit BrowseSession(QObject* parent = nullptr, const QString& mask = kJpegMask);

    // The folder listed, without a trailing "/" (except the root); empty before any.
    QString folder() const { return m_folder; }
    // The folder with its trailing "/"; empty before any.
    QString folderWithSeparator() const;
    QString mask() const { return m_mask; }
    // The listed files: full paths, in display order.
    const QStringList& files() const { return m_files; }
    int fileCount() const { return static_cast<int>(m_files.size()); }
    // The selected entries, in list order.
    const QStringList& selection() const { return m_selection; }
    // The row of the list's current entry; -1 when none.
    int currentIndex() const { return m_currentIndex; }
    // The file shown; empty when none.
    QString currentFile() const { return m_currentFile; }
    // The destination of copy and move: kNoSaveFolder until set; empty once cleared.
    QString saveFolder() const { return m_saveFolder; }

    // Lists folder (given with or without its trailing "/"). The list is re-read even when
    // the folder stays the same.
    void setFolder(const QString& folder);
    // Re-reads the folder's files. Without a folder there is nothing to read.
    void refresh();
    void setCurrentFile(const QString& path);
    void setSaveFolder(const QString& folder);
    // Keeps the entries of paths that are listed, in list order.
    void setSelection(const QStringList& paths);
    void setCurrentIndex(int row);

    // Takes entries out of the list without reading the folder (files that left it). Paths
    // compare exactly: names that differ only in case are different files.
    void removeEntries(const QStringList& paths);
    // Replaces the entry of oldPath with newPath in place (a rename keeps the entry where
    // it was, selected or not, and the list is not re-sorted); returns false when oldPath is
    // not listed.
    bool replaceEntry(const QString& oldPath, const QString& newPath);
    // The current file went away or the list changed under it: the current file is emptied
    // and currentFileChanged("") is emitted even when it was empty already, so that what
    // shows it is reset.
    void clearCurrentFile();

signals:
    void folderChanged(const QString& folder);
    // The list was re-read or edited; the selection and the current row are reset.
    void filesChanged();
    void selectionChanged();
    // One entry now names another file (replaceEntry); the rest of the list is unchanged.
    void entryReplaced(int row);
    void currentIndexChanged(int row);
    void currentFileChanged(const QString& path);
    void saveFolderChanged(const QString& folder);

private:
    void setFiles(QStringList files);

    QString m_mask;
    QString m_folder;
    QStringList m_files;
    QStringList m_selection;
    int m_currentIndex = -1;
    QString m_currentFile;
    QString m_saveFolder = kNoSaveFolder;
};

}  // namespace olmo
