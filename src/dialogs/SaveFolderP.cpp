/*
 * Keeps a fixed-length list of save folders and writes it to the settings file. FormCreate builds
 * the list with one row per SaveFolderPaths key, and a placeholder row stands for an empty key.
 * m_folderCount counts the non-placeholder rows and feeds the caption. The add, delete and move
 * handlers change only row texts and m_folderCount, so the number of rows never changes after
 * FormCreate. Among the handlers, only btnOKClick writes the register, Path and Index, all in one
 * batch, and only then does the session receive the current folder. StoreInFreeSlot writes one key
 * directly and does not touch the list.
 */
#include "dialogs/SaveFolderP.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "model/BrowseSession.h"
#include "platform/ErrorHandler.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"
#include "widgets/NamedWidgets.h"
#include "widgets/UiServices.h"

namespace olmo {

TSaveFolder::TSaveFolder(QWidget* parent, BrowseSession* session)
    : QDialog(parent), m_session(session) {
    setObjectName(QStringLiteral("SaveFolder"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);

    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox1->setMinimumSize(320, 260);
    btnBrowse = namedButton(this, "btnBrowse", QStringLiteral("追加(&A)"));
    btnDelete = namedButton(this, "btnDelete", QStringLiteral("削除(&D)"));
    btnUp = namedButton(this, "btnUp", QStringLiteral("上へ(&U)"));
    btnDown = namedButton(this, "btnDown", QStringLiteral("下へ(&W)"));
    Label1 = new QLabel(QStringLiteral("現在の保存先フォルダ："), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    lblWarning = new QLabel(QStringLiteral("未登録"), this);
    lblWarning->setObjectName(QStringLiteral("lblWarning"));
    lblWarning->setStyleSheet(QStringLiteral("color: red;"));
    editSelectFolder = new QLineEdit(this);
    editSelectFolder->setObjectName(QStringLiteral("editSelectFolder"));
    btnSelectFolder = namedButton(this, "btnSelectFolder", QStringLiteral("登録"));
    btnOK = namedButton(this, "btnOK", QStringLiteral("OK"));
    btnOK->setDefault(true);
    btnCancel = namedButton(this, "btnCancel", QStringLiteral("キャンセル"));
    // No row is selected yet, so the buttons that act on a row start disabled; ListBox1Click turns
    // them on once a folder row becomes current.
    setRowButtonsEnabled(false);

    auto* side = new QVBoxLayout;
    side->addWidget(btnBrowse);
    side->addWidget(btnDelete);
    side->addSpacing(12);
    side->addWidget(btnUp);
    side->addWidget(btnDown);
    side->addStretch(1);
    auto* listRow = new QHBoxLayout;
    listRow->addWidget(ListBox1, 1);
    listRow->addLayout(side);
    auto* current = new QGridLayout;
    current->addWidget(Label1, 0, 0);
    current->addWidget(lblWarning, 0, 1, Qt::AlignRight);
    current->addWidget(editSelectFolder, 1, 0, 1, 2);
    current->addWidget(btnSelectFolder, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(listRow);
    layout->addLayout(current);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Both signals are needed. currentRowChanged covers keyboard moves and setCurrentRow calls.
    // itemClicked covers a click on the row that is already current, where the row does not
    // change.
    connect(ListBox1, &QListWidget::currentRowChanged, this,
            guarded(this, &TSaveFolder::ListBox1Click));
    connect(ListBox1, &QListWidget::itemClicked, this, guarded(this, &TSaveFolder::ListBox1Click));
    connect(btnBrowse, &QPushButton::clicked, this, guarded(this, &TSaveFolder::btnBrowseClick));
    connect(btnDelete, &QPushButton::clicked, this, guarded(this, &TSaveFolder::btnDeleteClick));
    connect(btnUp, &QPushButton::clicked, this, guarded(this, &TSaveFolder::btnUpClick));
    connect(btnDown, &QPushButton::clicked, this, guarded(this, &TSaveFolder::btnDownClick));
    connect(btnSelectFolder, &QPushButton::clicked, this,
            guarded(this, &TSaveFolder::btnSelectFolderClick));
    connect(editSelectFolder, &QLineEdit::textChanged, this,
            guarded(this, &TSaveFolder::editSelectFolderChange));
    connect(btnOK, &QPushButton::clicked, this, guarded(this, &TSaveFolder::btnOKClick));
    connect(btnCancel, &QPushButton::clicked, this, guarded(this, &TSaveFolder::btnCancelClick));

    // FormCreate runs after the textChanged connection exists, so setting the stored path there
    // already updates the warning label.
    FormCreate();
}

void TSaveFolder::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centring and FormShow happen on the first show only; a later show keeps the dialog where it
    // was.
    if (!m_shown) {
        m_shown = true;
        if (const QScreen* s = screen()) {
            adjustSize();
            // The available geometry leaves out screen areas the window manager reserves, so the
            // dialog centres within the usable area.
            move(s->availableGeometry().center() - rect().center());
        }
        FormShow();
    }
}

void TSaveFolder::FormCreate() {
    // The count starts from zero, and only non-empty keys add to it.
    m_folderCount = 0;
    const SettingsFile ini;
    const QString current = read(ini, keys::SaveFolderPath);
    // An empty stored path leaves the field empty, so the warning label stays visible.
    if (!current.isEmpty()) editSelectFolder->setText(current);
    // Slots keep their positions: a gap in the keys shows as a free row.
    for (const StringKey& key : keys::SaveFolderPaths) {
        const QString path = read(ini, key);
        if (path.isEmpty()) {
            ListBox1->addItem(kPlaceholder);
        } else {
            ListBox1->addItem(path);
            ++m_folderCount;
        }
    }
    // This call is explicit because an empty path never emits textChanged, yet the label must
    // still match the field.
    editSelectFolderChange();
    updateCaption();
}

void TSaveFolder::FormShow() {
    updateCaption();
    if (!editSelectFolder->text().isEmpty()) lblWarning->hide();
}

void TSaveFolder::updateCaption() {
    // Example: three registered folders give a title ending in "3/20".
    setWindowTitle(QStringLiteral("フォルダ設定 - 登録数： %1/%2").arg(m_folderCount).arg(kSlots));
}

bool TSaveFolder::isPlaceholder(int row) const {
    const QListWidgetItem* item = ListBox1->item(row);
    // A null item, such as row -1 when nothing is current, counts as a placeholder, so every
    // handler that checks this also rejects an empty selection.
    return item == nullptr || item->text() == kPlaceholder;
}

void TSaveFolder::setRowButtonsEnabled(bool enabled) {
    btnDelete->setEnabled(enabled);
    btnSelectFolder->setEnabled(enabled);
    btnUp->setEnabled(enabled);
    btnDown->setEnabled(enabled);
}

void TSaveFolder::setSessionSaveFolder(const QString& folder) {
    if (m_session) m_session->setSaveFolder(folder);
}

void TSaveFolder::ListBox1Click() {
    setRowButtonsEnabled(!isPlaceholder(ListBox1->currentRow()));
}

void TSaveFolder::btnBrowseClick() {
    const QString start = read(SettingsFile(), keys::SaveFolderOpenDir);
    const QString chosen = ui().chooseFolder(QStringLiteral("フォルダを選択して下さい。"), start);
    // An empty result adds nothing and leaves OpenDir as it was.
    if (chosen.isEmpty()) return;
    // Registered folders end in a separator; the root already does.
    AddFolder(chosen.endsWith(u'/') ? chosen : chosen + u'/');
    SettingsFile ini;
    // OpenDir gets the folder as chosen, without the separator that AddFolder received.
    write(ini, keys::SaveFolderOpenDir, chosen);
}

void TSaveFolder::AddFolder(const QString& path) {
    {
        const SettingsFile ini;
        for (const StringKey& key : keys::SaveFolderPaths) {
            if (read(ini, key) == path) {
                ui().information(QStringLiteral("このフォルダは既に登録されています。　"));
                return;
            }
        }
    }
    for (int row = 0; row < ListBox1->count(); ++row) {
        if (ListBox1->item(row)->text() == path) {
            ui().information(QStringLiteral("このフォルダは未確定リストに名前が存在します。　"));
            return;
        }
    }
    // This is the fallback when no row is free. Example: with folders in rows 0 to 4 and row 5
    // free, target is 5. With all twenty in use, target is 19, so that folder is overwritten and
    // the count stays at kSlots.
    int target = kSlots - 1;
    for (int row = 0; row < ListBox1->count(); ++row) {
        if (isPlaceholder(row)) {
            target = row;
            break;
        }
    }
    ListBox1->item(target)->setText(path);
    if (m_folderCount < kSlots) ++m_folderCount;
    updateCaption();
}

void TSaveFolder::StoreInFreeSlot(const QString& path) {
    SettingsFile ini;
    for (const StringKey& key : keys::SaveFolderPaths) {
        // Only an empty key counts as free. The write goes straight to the settings file, and no
        // list rows change.
        if (read(ini, key).isEmpty()) {
            write(ini, key, path);
            return;
        }
    }
}

void TSaveFolder::btnDeleteClick() {
    const int row = ListBox1->currentRow();
    if (isPlaceholder(row)) return;
    // Repaints are held off while one row is removed and a placeholder appended, so the list never
    // shows with a row missing.
    ListBox1->setUpdatesEnabled(false);
    // Deleting the current folder also clears the field; its textChanged then shows the warning
    // label.
    if (ListBox1->item(row)->text() == editSelectFolder->text()) {
        editSelectFolder->clear();
        // The session follows at once, whether or not the dialog ends with OK.
        setSessionSaveFolder(QString());
    }
    // The folders below close up; a free row takes the place at the end.
    delete ListBox1->takeItem(row);
    ListBox1->addItem(kPlaceholder);
    if (m_folderCount > 0) --m_folderCount;
    updateCaption();
    // After takeItem the current row may move onto another folder, but the buttons stay disabled
    // until the next click.
    setRowButtonsEnabled(false);
    ListBox1->setUpdatesEnabled(true);
}

void TSaveFolder::btnUpClick() {
    const int row = ListBox1->currentRow();
    // Row 0 cannot move up. A folder below a free row may move up, trading places with the
    // placeholder.
    if (isPlaceholder(row) || row <= 0) return;
    QListWidgetItem* above = ListBox1->item(row - 1);
    QListWidgetItem* here = ListBox1->item(row);
    const QString text = here->text();
    // Only the texts are swapped, and the selection follows the moved folder.
    here->setText(above->text());
    above->setText(text);
    ListBox1->setCurrentRow(row - 1);
}

void TSaveFolder::btnDownClick() {
    const int row = ListBox1->currentRow();
    // A folder never moves into the free rows.
    if (isPlaceholder(row) || row >= kSlots - 1 || isPlaceholder(row + 1)) return;
    QListWidgetItem* below = ListBox1->item(row + 1);
    QListWidgetItem* here = ListBox1->item(row);
    const QString text = here->text();
    here->setText(below->text());
    below->setText(text);
    ListBox1->setCurrentRow(row + 1);
}

void TSaveFolder::btnSelectFolderClick() {
    const int row = ListBox1->currentRow();
    // A placeholder or no selection leaves the field unchanged; otherwise its textChanged hides
    // the warning.
    if (isPlaceholder(row)) return;
    editSelectFolder->setText(ListBox1->item(row)->text());
}

void TSaveFolder::editSelectFolderChange() {
    lblWarning->setVisible(editSelectFolder->text().isEmpty());
}

void TSaveFolder::btnOKClick() {
    // Placeholders are dropped here, which compacts the register. Example: rows A, free, B yield
    // folders [A, B].
    QStringList folders;
    for (int row = 0; row < ListBox1->count(); ++row)
        if (!isPlaceholder(row)) folders.append(ListBox1->item(row)->text());

    SettingsFile ini;
    // All keys go in one rewrite of the file: twenty separate flushed writes would take a
    // noticeable moment, and a failure cannot leave half a register behind.
    SettingsFile::Batch batch(ini);
    // The register is stored compacted: the folders in list order from Path1, no key after
    // the last one.
    for (int k = 0; k < kSlots; ++k) {
        // With folders [A, B], Path1 = A and Path2 = B, and Path3 to Path20 are removed.
        if (k < folders.size())
            write(ini, keys::SaveFolderPaths[k], folders[k]);
        else
            remove(ini, keys::SaveFolderPaths[k]);
    }

    const QString current = editSelectFolder->text();
    if (!current.isEmpty()) {
        // Index is the folder's position in the register as just written, so it still
        // names the same folder when the list had free rows between folders.
        const qsizetype position = folders.indexOf(current);
        // Continuing the example, current B is written as Index 1 although it stood in row 2. A
        // current folder that is not in the list writes Path without an Index.
        if (position >= 0) write(ini, keys::SaveFolderIndex, static_cast<int>(position));
        write(ini, keys::SaveFolderPath, current);
    } else {
        // An empty field removes both keys, so no folder is current when the settings are next
        // read.
        remove(ini, keys::SaveFolderPath);
        remove(ini, keys::SaveFolderIndex);
    }
    // The session is told only after the batch has been committed; a null session is skipped
    // inside setSessionSaveFolder.
    batch.commit();
    setSessionSaveFolder(current);
    done(QDialog::Accepted);
}

void TSaveFolder::btnCancelClick() {
    reject();
}

}  // namespace olmo
