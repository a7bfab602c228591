/*
 * Builds a modal, stay-on-top dialog that keeps one external program path in the settings file.
 * FormCreate fills the field from OtherSoftPath. The browse button sets the field and stores the
 * chosen program's folder in OtherSoftOpenDir at once. OK writes the field's text, while the clear
 * button writes an empty value after a confirmation; both close the dialog as accepted. Each write
 * opens its own SettingsFile.
 */
#include "dialogs/OtherSoftP.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/ErrorHandler.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"
#include "widgets/NamedWidgets.h"
#include "widgets/UiServices.h"

namespace olmo {

TOtherSoft::TOtherSoft(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("OtherSoft"));
    setWindowTitle(QStringLiteral("外部ソフトの登録"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);

    Label1 = new QLabel(QStringLiteral("外部ソフトのパス："), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    editSoftPath = new QLineEdit(this);
    editSoftPath->setObjectName(QStringLiteral("editSoftPath"));
    editSoftPath->setMinimumWidth(320);
    Label1->setBuddy(editSoftPath);
    btnPath = namedButton(this, "btnPath", QStringLiteral("..."));
    // The browse button is as wide as its caption plus 24 pixels, so it stays narrow beside the
    // stretching path field.
    btnPath->setFixedWidth(btnPath->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);
    btnOK = namedButton(this, "btnOK", QStringLiteral("OK"));
    btnOK->setDefault(true);
    btnCancel = namedButton(this, "btnCancel", QStringLiteral("キャンセル"));
    btnDelete = namedButton(this, "btnDelete", QStringLiteral("設定解除(&C)"));

    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(editSoftPath, 1);
    pathRow->addWidget(btnPath);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnDelete);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addLayout(pathRow);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(btnPath, &QPushButton::clicked, this, guarded(this, &TOtherSoft::btnPathClick));
    connect(btnOK, &QPushButton::clicked, this, guarded(this, &TOtherSoft::btnOKClick));
    connect(btnCancel, &QPushButton::clicked, this, guarded(this, &TOtherSoft::btnCancelClick));
    connect(btnDelete, &QPushButton::clicked, this, guarded(this, &TOtherSoft::btnDeleteClick));

    FormCreate();
}

void TOtherSoft::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centring runs on the first show only, after adjustSize has given rect() its final size.
    if (m_shown) return;
    m_shown = true;
    if (const QScreen* s = screen()) {
        adjustSize();
        move(s->availableGeometry().center() - rect().center());
    }
}

void TOtherSoft::FormCreate() {
    editSoftPath->setText(read(SettingsFile(), keys::OtherSoftPath));
}

// Examples: "/usr/bin/viewer" gives "/usr/bin", "/viewer" gives "/", and "viewer", with no slash,
// gives an empty string.
QString TOtherSoft::folderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0) return QString();
    if (slash == 0) return QStringLiteral("/");
    return path.left(slash);
}

void TOtherSoft::btnPathClick() {
    const QString start = read(SettingsFile(), keys::OtherSoftOpenDir);
    const QString chosen = ui().chooseProgram(QStringLiteral("開く"), start,
                                              QStringLiteral("アプリケーションファイル(*)"));
    // An empty result means the chooser was cancelled; the field and OpenDir stay unchanged.
    if (chosen.isEmpty()) return;
    editSoftPath->setText(chosen);
    // Kept at once: the next browse starts here even when this dialog is cancelled.
    SettingsFile ini;
    write(ini, keys::OtherSoftOpenDir, folderOf(chosen));
}

void TOtherSoft::btnOKClick() {
    // An empty field is stored as an empty value: the key stays and means "none".
    SettingsFile ini;
    write(ini, keys::OtherSoftPath, editSoftPath->text());
    done(QDialog::Accepted);
}

void TOtherSoft::btnCancelClick() {
    reject();
}

void TOtherSoft::btnDeleteClick() {
    // With an empty field there is nothing to clear, so no question is asked and the dialog stays
    // open.
    if (editSoftPath->text().isEmpty()) return;
    if (ui().confirm(QStringLiteral("外部ソフトの設定を解除します。よろしいですか？　"),
                     UiServices::Ok | UiServices::Cancel) != UiServices::Ok)
        return;
    SettingsFile ini;
    write(ini, keys::OtherSoftPath, QString());
    // The field is cleared so that it matches the stored empty value before the dialog closes.
    editSoftPath->clear();
    done(QDialog::Accepted);
}

bool RunOtherSoftDialog(QWidget* owner) {
    TOtherSoft dialog(owner);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace olmo
