/*
 * Builds the sequential-rename dialog for the files of the session's folder, which a hidden
 * TShellListBox lists using the session's mask. Radio groups choose the name form and the
 * extension handling, and spin edits and fields supply the start number, digit count, name and
 * extension. Every change rebuilds a one-line preview of the first new name through
 * files::newFileName. OK checks the choices, asks for confirmation, runs
 * files::runSequentialRename over the listed paths, refreshes the session and reports how many
 * files kept their names.
 */
#include "dialogs/RenameP.h"

#include <QButtonGroup>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "model/BrowseSession.h"
#include "platform/BusyCursor.h"
#include "platform/ErrorHandler.h"
#include "widgets/Gauge.h"
#include "widgets/RadioGroup.h"
#include "widgets/ShListbx.h"
#include "widgets/SpinEdit.h"
#include "widgets/UiServices.h"

namespace olmo {

namespace {

TSpinEdit* spin(QWidget* parent, const char* name, int min, int max, int value) {
    auto* s = new TSpinEdit(parent);
    s->setObjectName(QString::fromLatin1(name));
    s->SetMinValue(min);
    s->SetMaxValue(max);
    s->SetValue(value);
    return s;
}

QLineEdit* field(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

// Example: a start field holding 123456 with range 0..99999 yields 99999.
int withinRange(const TSpinEdit& field) {
    return std::clamp(field.Value(), field.MinValue(), field.MaxValue());
}

// Converts to the 8-bit local file name encoding that QFile uses, the form the files:: functions
// take.
std::string local(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

std::vector<std::string> localPaths(const QStringList& paths) {
    std::vector<std::string> out;
    out.reserve(static_cast<size_t>(paths.size()));
    for (const QString& p : paths) out.push_back(local(p));
    return out;
}

}  // namespace

TRename::TRename(BrowseSession& session, QWidget* parent) : QDialog(parent), m_session(session) {
    setObjectName(QStringLiteral("Rename"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);

    rgForm = radioGroup(this, "rgForm", QStringLiteral("形式："),
                        {QStringLiteral("連番のみ付加"), QStringLiteral("名前＋連番"),
                         QStringLiteral("連番＋名前")},
                        1, m_formGroup);
    rgExt = radioGroup(this, "rgExt", QStringLiteral("拡張子："),
                       {QStringLiteral("変更しない"), QStringLiteral("大文字に統一"),
                        QStringLiteral("小文字に統一"), QStringLiteral("指定：")},
                       2, m_extGroup);
    // The start number runs from 0 to 99999 with 1 as the default; the digit count runs from 1 to
    // 10 with 3 as the default.
    seStartNum = spin(this, "seStartNum", 0, 99999, 1);
    seZeroNum = spin(this, "seZeroNum", 1, 10, 3);
    editPrevName = field(this, "editPrevName");
    editLastName = field(this, "editLastName");
    editExt = field(this, "editExt");
    lblPreview = new QLabel(QStringLiteral("-"), this);
    lblPreview->setObjectName(QStringLiteral("lblPreview"));
    Gauge1 = new TGauge(this);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    Gauge1->SetForeColor(QColor(0, 0, 128));
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    // The list is the data source only; the user never sees it.
    ShellListBox2 = new TShellListBox(this);
    ShellListBox2->setObjectName(QStringLiteral("ShellListBox2"));
    ShellListBox2->SetMask(session.mask(), false);
    ShellListBox2->hide();
    // With no folder the list stays empty, so the caption shows 0 and OK reports that there is
    // nothing to rename.
    if (!session.folder().isEmpty()) ShellListBox2->SetDirectory(session.folder());
    auto* listLabel = new QLabel(QStringLiteral("リネーム対象ファイル"), this);
    listLabel->hide();

    // The extension field sits beside the fourth extension choice.
    if (auto* grid = qobject_cast<QGridLayout*>(rgExt->layout())) grid->addWidget(editExt, 2, 1);

    auto* numbers = new QFormLayout;
    numbers->addRow(QStringLiteral("開始番号："), seStartNum);
    numbers->addRow(QStringLiteral("連番桁数："), seZeroNum);
    numbers->addRow(QStringLiteral("名前(前)："), editPrevName);
    numbers->addRow(QStringLiteral("名前(後)："), editLastName);
    auto* top = new QHBoxLayout;
    top->addWidget(rgForm);
    top->addLayout(numbers);
    auto* preview = new QHBoxLayout;
    preview->addWidget(new QLabel(QStringLiteral("プレビュー："), this));
    preview->addWidget(lblPreview, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Gauge1, 1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(rgExt);
    layout->addLayout(preview);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // idClicked is not emitted by setChecked, so the constructor calls both handlers itself below
    // to set the first field states.
    connect(m_formGroup, &QButtonGroup::idClicked, this, guarded([this] { rgFormClick(); }));
    connect(m_extGroup, &QButtonGroup::idClicked, this, guarded([this] { rgExtClick(); }));
    connect(seStartNum, &TSpinEdit::Change, this, guarded(this, &TRename::seStartNumChange));
    // Every input reuses seStartNumChange, which only rebuilds the preview.
    connect(seZeroNum, &TSpinEdit::Change, this, guarded(this, &TRename::seStartNumChange));
    for (QLineEdit* text : {editPrevName, editLastName, editExt})
        connect(text, &QLineEdit::textChanged, this, guarded(this, &TRename::seStartNumChange));
    connect(btnOK, &QPushButton::clicked, this, guarded(this, &TRename::btnOKClick));
    connect(btnCancel, &QPushButton::clicked, this, guarded(this, &TRename::btnCancelClick));

    // Sets which name and extension fields are enabled for the initial checked items and builds a
    // first preview.
    rgFormClick();
    rgExtClick();
}

void TRename::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // FormShow runs on the first show only, so the caption count and preview are built once when
    // the dialog appears.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TRename::updateCaption() {
    setWindowTitle(
        QStringLiteral("連番で名前変更 - ファイル総数： %1枚").arg(ShellListBox2->count()));
}

void TRename::FormShow() {
    updateCaption();
    seStartNumChange();
}

int TRename::checkedForm() const {
    return m_formGroup->checkedId();
}
int TRename::checkedExt() const {
    return m_extGroup->checkedId();
}

// A disabled field also gets the Button colour as its base, so it visibly differs from an enabled
// white field.
void TRename::setFieldEnabled(QLineEdit* field, bool enabled) {
    field->setEnabled(enabled);
    QPalette p = field->palette();
    p.setColor(QPalette::Base, palette().color(enabled ? QPalette::Base : QPalette::Button));
    field->setPalette(p);
}

void TRename::rgFormClick() {
    // Form id 1 enables only the prefix name field and id 2 only the suffix field; id 0 enables
    // neither.
    setFieldEnabled(editPrevName, checkedForm() == 1);
    setFieldEnabled(editLastName, checkedForm() == 2);
    seStartNumChange();
}

void TRename::rgExtClick() {
    // Only id 3, the fourth extension choice, enables the extension field.
    setFieldEnabled(editExt, checkedExt() == 3);
    seStartNumChange();
}

files::RenamePattern TRename::pattern() const {
    files::RenamePattern p;
    // The button ids are cast directly, so they must match the RenamePattern Form and Extension
    // values in order.
    p.form = static_cast<files::RenamePattern::Form>(checkedForm());
    // Any form other than 1 takes the suffix field's text.
    p.name = (checkedForm() == 1 ? editPrevName : editLastName)->text().toStdString();
    // The fields may hold any number while the user types; their ranges apply here as they
    // do when a field loses the focus (a 1000-digit width would build 1000-digit names).
    p.start = withinRange(*seStartNum);
    p.digits = withinRange(*seZeroNum);
    p.extension = static_cast<files::RenamePattern::Extension>(checkedExt());
    p.newExtension = editExt->text().toStdString();
    return p;
}

void TRename::seStartNumChange() {
    // The preview uses the first listed file's extension, or an empty one when the list is empty,
    // and index 0 so it shows the first new name.
    const std::string ext = ShellListBox2->count() == 0
                                ? std::string()
                                : files::extensionOf(local(ShellListBox2->item(0)->text()));
    const std::string name = files::newFileName(pattern(), 0, ext);
    lblPreview->setText(QString::fromStdString(name) + QStringLiteral(" ～"));
}

void TRename::btnOKClick() {
    const QStringList listed = ShellListBox2->entries();
    // The checks run in order: an empty list, a missing name for forms 1 and 2, and then a missing
    // extension for choice 3. Each one stops before the confirmation is asked.
    if (listed.isEmpty()) {
        ui().plain(QStringLiteral("リネームするファイルがありません。"));
        return;
    }
    const int form = checkedForm();
    if ((form == 1 && editPrevName->text().isEmpty()) ||
        (form == 2 && editLastName->text().isEmpty())) {
        ui().warning(QStringLiteral("ファイル名が設定されていません。"));
        return;
    }
    if (checkedExt() == 3 && editExt->text().isEmpty()) {
        ui().warning(QStringLiteral("拡張子が設定されていません。"));
        return;
    }
    const QString question =
        QStringLiteral("%1 枚のファイルをリネームします。よろしいですか？ ").arg(listed.size());
    if (ui().confirm(question, UiServices::Ok | UiServices::Cancel,
                     UiServices::Icon::Information) != UiServices::Ok)
        return;

    files::RenameResult result;
    {
        // The busy cursor lasts until the end of this block, so it is gone before the result
        // message appears.
        BusyCursor busy;
        // Sweeps the gauge from 0 to 100 before the rename starts, apart from the rename's own
        // progress.
        for (int i = 0; i <= 100; ++i) Gauge1->SetProgress(i);
        // The callback re-reads the folder into the hidden list with repaints held off during
        // FillList, and returns the fresh entries as local paths.
        result = files::runSequentialRename(localPaths(listed), pattern(), [this] {
            ShellListBox2->setUpdatesEnabled(false);
            ShellListBox2->FillList();
            ShellListBox2->setUpdatesEnabled(true);
            return localPaths(ShellListBox2->entries());
        });
        // Resets the gauge, reloads the session's view of the folder and clears its current file.
        Gauge1->SetProgress(0);
        m_session.refresh();
        m_session.clearCurrentFile();
    }
    // Failed and stuck files are counted together; for example, 2 failed plus 1 stuck reports 3.
    const auto notRenamed = result.failed.size() + result.stuck.size();
    QString done = QStringLiteral("リネームが完了しました。 ");
    // Tell the user when some files kept their names instead of claiming full success.
    if (notRenamed > 0)
        done += QStringLiteral("\n%1 個のファイルは名前を変更できませんでした。").arg(notRenamed);
    ui().messageBox(done, QStringLiteral("確認"), UiServices::Icon::Information, UiServices::Ok);
    // The dialog closes as accepted after the message, even when some files kept their names.
    accept();
}

void TRename::btnCancelClick() {
    reject();
}

}  // namespace olmo
