#pragma once
// TSaveFolder: edits the twenty registered destination folders and chooses the current one.
//
// The list always holds twenty rows; a free slot shows "......". The register, the current
// folder (Path) and its row (Index) reach the settings file only on OK, compacted into
// Path1, Path2, ... in list order. Cancel writes nothing, except the chooser's start folder
// (OpenDir) that the add command stores after every choice, and the session's save folder,
// which a delete of the current folder empties at once.

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace olmo {

class BrowseSession;

class TSaveFolder : public QDialog {
    Q_OBJECT
public:
    static constexpr int kSlots = 20;
    // The text of a free row.
    static inline const QString kPlaceholder = QStringLiteral("......");

    // session: whose save folder OK sets (and a delete of the current folder empties); may
    // be null.
    explicit TSaveFolder(QWidget* parent = nullptr, BrowseSession* session = nullptr);

    // The number of registered (non-placeholder) rows.
    int FolderCount() const { return m_folderCount; }

    void FormCreate();
    void FormShow();
    void ListBox1Click();
    void btnBrowseClick();
    void btnDeleteClick();
    void btnUpClick();
    void btnDownClick();
    void btnSelectFolderClick();
    void editSelectFolderChange();
    void btnOKClick();
    void btnCancelClick();

    // Adds one folder after the duplicate checks: into the first free row, or in place of
    // the last row when all twenty are in use.
    void AddFolder(const QString& path);
    // Writes path into the first empty key of Path1 ... Path20; nothing when all are used.
    static void StoreInFreeSlot(const QString& path);

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool isPlaceholder(int row) const;
    void setRowButtonsEnabled(bool enabled);
    void updateCaption();
    void setSessionSaveFolder(const QString& folder);

    BrowseSession* m_session;
    int m_folderCount = 0;
    bool m_shown = false;

    QListWidget* ListBox1;
    QPushButton* btnBrowse;
    QPushButton* btnDelete;
    QPushButton* btnUp;
    QPushButton* btnDown;
    QLabel* Label1;
    QLabel* lblWarning;
    QLineEdit* editSelectFolder;
    QPushButton* btnSelectFolder;
    QPushButton* btnOK;
    QPushButton* btnCancel;
};

}  // namespace olmo
