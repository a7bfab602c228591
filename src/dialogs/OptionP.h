#pragma once
// TOption: the display options of the catalogue, the slideshow, the main window and the
// real-size and full-screen views, on four pages. Every option is read when the dialog is
// made; OK writes them all back in one rewrite of the settings file through Options (the
// pages that were hidden included, with the values read), so every open window applies its
// own at once. Cancel writes nothing.

#include <QDialog>
#include <QFrame>
#include <QString>

#include "model/Options.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;

namespace olmo {

class TSpinEdit;

// A clickable colour swatch holding a settings colour value; a system colour value shows
// the desktop's colour and is kept as such until another colour is chosen.
class TColorSwatch : public QFrame {
    Q_OBJECT
public:
    explicit TColorSwatch(QWidget* parent = nullptr);

    int value() const { return m_value; }
    void setValue(int value);
    QColor color() const;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showValue();

    int m_value = 0;
};

enum class OptionPage { Catalog, MainWindow, View, Slide };

class TOption : public QDialog {
    Q_OBJECT
public:
    explicit TOption(Options& options, QWidget* parent = nullptr);

    // Makes page the one shown.
    void showPage(OptionPage page);
    // Shows the slideshow page alone: the other pages' tabs are hidden.
    void showSlidePageOnly();

    void FormCreate();
    void plCatColorClick();
    void btnDefColorClick();
    void btnCatFontClick();
    void plFrameColorClick();
    void btnOKClick();
    void btnCancelClick();

    // The values the controls and the font hold now, as OK writes them.
    Options::Values editedValues() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeCatalogPage();
    QWidget* makeSlidePage();
    QWidget* makeMainWindowPage();
    QWidget* makeViewPage();
    QWidget* page(OptionPage page) const;
    void chooseColour(TColorSwatch* swatch);

    Options& m_options;
    bool m_shown = false;
    // The values read at creation: the keys the dialog has no control for keep them.
    Options::Values m_read;
    // The catalogue caption font, changed only through the font dialog.
    int FFontColor = 0;
    QString FFontName;
    int FFontSize = 0;

    QTabWidget* PageControl1;
    QWidget* tsCatalog;
    QWidget* tsSlide;
    QWidget* tsMainWindow;
    QWidget* tsView;

    QGroupBox* rgCatSize;
    QButtonGroup* m_catSizeItems;
    TColorSwatch* plCatColor;
    QPushButton* btnDefColor;
    QPushButton* btnCatFont;
    QCheckBox* cbCatQuality;

    TSpinEdit* seSlideTime;
    QCheckBox* cbSlideShowName;
    QCheckBox* cbSlideLoop;

    TColorSwatch* plFrameColor;
    QCheckBox* cbPreQuality;

    QCheckBox* cbAdjustSize;
    QCheckBox* cbFullShowName;
    QCheckBox* cbExifOrientation;

    QPushButton* btnOK;
    QPushButton* btnCancel;
};

// Runs the options dialog modally for owner with page active, or with the slideshow page
// alone when slideOnly. True when it ended with OK (and the options were written).
bool RunOptionDialog(QWidget* owner, Options& options, OptionPage active = OptionPage::Catalog,
                     bool slideOnly = false);

}  // namespace olmo
