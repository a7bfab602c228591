#pragma once
// TRename: renumbers every listed JPEG file of a folder with a name pattern.

#include <QDialog>

#include "platform/files/SequentialRename.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace olmo {

class BrowseSession;
class TGauge;
class TShellListBox;
class TSpinEdit;

class TRename : public QDialog {
    Q_OBJECT
public:
    // Renames the files of the session's folder. Once files were renamed the session
    // re-reads its list and empties its current file.
    explicit TRename(BrowseSession& session, QWidget* parent = nullptr);

    // The files to rename, listed from the session's folder when the dialog is made.
    TShellListBox* ShellListBox2 = nullptr;

    // The pattern the controls describe now.
    files::RenamePattern pattern() const;

    void FormShow();
    void rgFormClick();
    void rgExtClick();
    void seStartNumChange();
    void btnOKClick();
    void btnCancelClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QRadioButton* formButton(int index) const;
    int checkedForm() const;
    int checkedExt() const;
    void setFieldEnabled(QLineEdit* field, bool enabled);
    void updateCaption();

    BrowseSession& m_session;
    QButtonGroup* m_formGroup;
    QButtonGroup* m_extGroup;
    QGroupBox* rgForm;
    QGroupBox* rgExt;
    TSpinEdit* seStartNum;
    TSpinEdit* seZeroNum;
    QLineEdit* editPrevName;
    QLineEdit* editLastName;
    QLineEdit* editExt;
    QLabel* lblPreview;
    TGauge* Gauge1;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    bool m_shown = false;
};

}  // namespace olmo
