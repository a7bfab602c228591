#pragma once
// TConvertF: the save and conversion options dialog. It reads the stored options when it is
// created and writes them all back, in one rewrite of the settings file, when OK is pressed;
// Cancel writes nothing. It applies nothing itself: the save commands read the settings at
// their next use.
//
// Pages: PNG (level, interlace, 236 colours), JPEG (quality, progressive, grey scale), BMP
// (236 colours), EMF (information only), 共通 (a size change) and 共通 2 (information only).

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;
class QTabWidget;
class QWidget;

namespace olmo {

class TSpinEdit;

class TConvertF : public QDialog {
    Q_OBJECT
public:
    static inline const QString kValueOutOfRange = QStringLiteral("値が制限値を超えています。");

    explicit TConvertF(QWidget* parent = nullptr);

    void FormCreate();
    void tbPNGChange();
    void tbJPEGChange();
    void rgSizeClick();
    void seSizeKeyUp(int key);
    void seWidthKeyUp(int key);
    void seHeightKeyUp(int key);
    void seSetSizeKeyUp(int key);
    void btnOKClick();
    void btnCancelClick();

    // As the editor's 保存オプション item shows it: caption "保存オプション", the PNG page
    // active, the grey-scale box and the pages 共通, 共通 2 and EMF hidden.
    void showAsSaveOptions();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The Enter check of one size field: a number at or below 0 or above limit is refused.
    void checkSizeField(TSpinEdit* field, int limit, int key);
    void buildPages();

    bool m_centred = false;
    QTabWidget* PageControl1;
    QWidget* tsPNG;
    QWidget* tsJPEG;
    QWidget* tsBMP;
    QWidget* tsEMF;
    QWidget* tsCommon1;
    QWidget* tsCommon2;
    QLabel* lblLevel;
    QSlider* tbPNG;
    QCheckBox* cbInterlace;
    QCheckBox* cbPNG256;
    QLabel* lblPosition;
    QSlider* tbJPEG;
    QCheckBox* cbProgressive;
    QCheckBox* cbGrayscale;
    QCheckBox* cb256;
    QCheckBox* cbEMF;
    QGroupBox* rgSize;
    QButtonGroup* m_sizeGroup;
    TSpinEdit* seSize;
    TSpinEdit* seWidth;
    TSpinEdit* seHeight;
    TSpinEdit* seSetSize;
    QCheckBox* cbSharp;
    QGroupBox* rgExt;
    QGroupBox* rgTurn;
    QPushButton* btnOK;
    QPushButton* btnCancel;
};

// The editor's 保存オプション(&O) command: the dialog shown modally as showAsSaveOptions
// prepares it, and destroyed afterwards.
void runSaveOptionsDialog(QWidget* parent);

}  // namespace olmo
