#pragma once
// TOtherSoft: registers the one external program pictures can be opened in, or clears the
// registration. Only its full path is kept (OtherSoft/Path), written by OK or by the clear
// command, as typed: the dialog neither checks that the file exists nor quotes it. Cancel
// writes nothing, except the browse button's start folder (OpenDir), stored after every
// choice.

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace olmo {

class TOtherSoft : public QDialog {
    Q_OBJECT
public:
    explicit TOtherSoft(QWidget* parent = nullptr);

    void FormCreate();
    void btnPathClick();
    void btnOKClick();
    void btnCancelClick();
    void btnDeleteClick();

    // The folder part of a program path, as OpenDir keeps it: no trailing "/" except for
    // the root.
    static QString folderOf(const QString& path);

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_shown = false;

    QLabel* Label1;
    QLineEdit* editSoftPath;
    QPushButton* btnPath;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QPushButton* btnDelete;
};

// Runs the dialog modally for owner; returns true when it ended with OK or a confirmed clear.
bool RunOtherSoftDialog(QWidget* owner);

}  // namespace olmo
