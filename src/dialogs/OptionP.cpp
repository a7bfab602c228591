/*
 * Builds the modal options dialog and its colour swatch widget, loading every control from the
 * stored settings and writing them back as one Options::Values record on OK. The constructor has
 * each page builder create its controls and fill the member pointers, connects the buttons through
 * guarded, and then lets FormCreate overwrite the builders' defaults with Options::readStored.
 * That read record is kept in m_read, and editedValues starts from it and replaces only the fields
 * the dialog edits, so keys with no control are written back unchanged. TColorSwatch keeps an
 * integer colour value, paints it as its background, and repaints a system colour value when the
 * application palette changes.
 */
#include "dialogs/OptionP.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

#include "platform/ErrorHandler.h"
#include "settings/SettingsKeys.h"
#include "widgets/ColorValue.h"
#include "widgets/NamedWidgets.h"
#include "widgets/SpinEdit.h"
#include "widgets/UiServices.h"

namespace olmo {

namespace {

// The catalogue sizes by item; any other stored size shows as the default item.
constexpr std::array kCatalogSizes{48, 60, 72, 84};
// Index into kCatalogSizes, so item 2 is the 72-pixel entry, the caption marked with an asterisk.
constexpr int kDefaultCatalogItem = 2;
// The swatches' design colours, which a stored -1 leaves them in.
constexpr int kCatalogDesignColor = keys::kButtonFaceColor;
constexpr int kFrameDesignColor = 0x808080;
// Slide interval bounds and step in milliseconds; editedValues clamps the typed interval to the
// same 500..60000 range.
constexpr int kSlideTimeMin = 500;
constexpr int kSlideTimeMax = 60000;
constexpr int kSlideTimeStep = 100;

// Maps a stored pixel size to its radio button id: 60 gives 1 and 84 gives 3, while an unlisted
// size such as 100 gives item 2.
int catalogItemOf(int size) {
    const auto* it = std::find(kCatalogSizes.begin(), kCatalogSizes.end(), size);
    return it == kCatalogSizes.end() ? kDefaultCatalogItem
                                     : static_cast<int>(it - kCatalogSizes.begin());
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Colour swatch

TColorSwatch::TColorSwatch(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    setLineWidth(1);
    // Needed so that the Window colour set by showValue is actually painted as the frame's
    // background.
    setAutoFillBackground(true);
    setFixedSize(64, 22);
    setCursor(Qt::PointingHandCursor);
    // m_value is still 0 here, so the swatch shows colorFromValue(0) until a caller sets the real
    // value.
    showValue();
}

// Repaints at once so the swatch never shows a colour other than the one held in m_value.
void TColorSwatch::setValue(int value) {
    m_value = value;
    showValue();
}

QColor TColorSwatch::color() const {
    return colorFromValue(m_value);
}

// Works on a copy of the palette and sets it back, because setPalette is what makes the widget
// take the change.
void TColorSwatch::showValue() {
    QPalette p = palette();
    p.setColor(QPalette::Window, color());
    setPalette(p);
}

void TColorSwatch::mouseReleaseEvent(QMouseEvent* event) {
    QFrame::mouseReleaseEvent(event);
    // A click counts only when the left button is released inside the swatch, so pressing and
    // dragging off before release emits nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

// A system colour follows the desktop's palette when it changes.
void TColorSwatch::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    // A fixed colour value is left alone, because its colour does not depend on the desktop.
    if (event->type() == QEvent::ApplicationPaletteChange && isSystemColorValue(m_value))
        showValue();
}

// ---------------------------------------------------------------------------------------
// The dialog

TOption::TOption(Options& options, QWidget* parent) : QDialog(parent), m_options(options) {
    setObjectName(QStringLiteral("Option"));
    setWindowTitle(QStringLiteral("オプション"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // The page builders create the controls that the connects and FormCreate below use, so they
    // must run first.
    tsCatalog = makeCatalogPage();
    tsSlide = makeSlidePage();
    tsMainWindow = makeMainWindowPage();
    tsView = makeViewPage();
    PageControl1->addTab(tsCatalog, QStringLiteral(" カタログ "));
    PageControl1->addTab(tsSlide, QStringLiteral(" スライド "));
    PageControl1->addTab(tsMainWindow, QStringLiteral(" メイン画面 "));
    // The tab order differs from the OptionPage order, but page() maps by widget, so showPage is
    // not affected by the order here.
    PageControl1->addTab(tsView, QStringLiteral(" 表示 "));

    btnOK = namedButton(this, "btnOK", QStringLiteral("OK"));
    btnOK->setDefault(true);
    btnCancel = namedButton(this, "btnCancel", QStringLiteral("キャンセル"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addLayout(buttons);
    // Makes the dialog take the layout's size hint and keeps the user from resizing it, matching
    // the fixed-size window hint.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(plCatColor, &TColorSwatch::clicked, this, guarded(this, &TOption::plCatColorClick));
    connect(btnDefColor, &QPushButton::clicked, this, guarded(this, &TOption::btnDefColorClick));
    connect(btnCatFont, &QPushButton::clicked, this, guarded(this, &TOption::btnCatFontClick));
    connect(plFrameColor, &TColorSwatch::clicked, this, guarded(this, &TOption::plFrameColorClick));
    connect(btnOK, &QPushButton::clicked, this, guarded(this, &TOption::btnOKClick));
    connect(btnCancel, &QPushButton::clicked, this, guarded(this, &TOption::btnCancelClick));

    // Runs last, so the stored values replace the builders' placeholders, such as the default
    // slide interval and the frame design colour.
    FormCreate();
}

QWidget* TOption::makeCatalogPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsCatalog"));

    rgCatSize = new QGroupBox(QStringLiteral("カタログ サイズ"), page);
    rgCatSize->setObjectName(QStringLiteral("rgCatSize"));
    m_catSizeItems = new QButtonGroup(rgCatSize);
    auto* items = new QVBoxLayout(rgCatSize);
    const QString captions[] = {
        QStringLiteral("48 x 48 pixels"),
        QStringLiteral("60 x 60 pixels"),
        QStringLiteral("72 x 72 pixels *"),
        QStringLiteral("84 x 84 pixels"),
    };
    // Button ids equal the indexes into kCatalogSizes, which catalogItemOf and editedValues rely
    // on, so the captions must stay in the same order as the sizes.
    for (int i = 0; i < static_cast<int>(kCatalogSizes.size()); ++i) {
        auto* item = new QRadioButton(captions[i], rgCatSize);
        item->setObjectName(QStringLiteral("rgCatSize%1").arg(i));
        m_catSizeItems->addButton(item, i);
        items->addWidget(item);
    }

    plCatColor = new TColorSwatch(page);
    plCatColor->setObjectName(QStringLiteral("plCatColor"));
    btnDefColor = namedButton(page, "btnDefColor", QStringLiteral("初期色"));
    btnCatFont = namedButton(page, "btnCatFont", QStringLiteral("フォント..."));
    cbCatQuality = namedCheckBox(page, "cbCatQuality", QStringLiteral("カタログは画質を優先"));

    auto* grid = new QGridLayout;
    grid->addWidget(namedLabel(page, "Label1", QStringLiteral("ウィンドウの背景色：")), 0, 0);
    grid->addWidget(plCatColor, 0, 1);
    grid->addWidget(btnDefColor, 0, 2);
    grid->addWidget(namedLabel(page, "Label2", QStringLiteral("ウィンドウのフォント：")), 1, 0);
    grid->addWidget(btnCatFont, 1, 1, 1, 2);
    grid->setColumnStretch(3, 1);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(rgCatSize);
    layout->addLayout(grid);
    layout->addWidget(cbCatQuality);
    layout->addStretch(1);
    return page;
}

QWidget* TOption::makeSlidePage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsSlide"));
    seSlideTime = new TSpinEdit(page);
    seSlideTime->setObjectName(QStringLiteral("seSlideTime"));
    seSlideTime->SetMinValue(kSlideTimeMin);
    seSlideTime->SetMaxValue(kSlideTimeMax);
    seSlideTime->SetIncrement(kSlideTimeStep);
    // Placeholder only; FormCreate sets the stored interval.
    seSlideTime->SetValue(keys::SlideInterval.def);
    seSlideTime->setFixedWidth(90);
    cbSlideShowName =
        namedCheckBox(page, "cbSlideShowName", QStringLiteral("ファイル名を表示する"));
    cbSlideLoop = namedCheckBox(page, "cbSlideLoop", QStringLiteral("ループする"));

    auto* interval = new QHBoxLayout;
    interval->addWidget(namedLabel(page, "Label3", QStringLiteral("スライド間隔：")));
    interval->addWidget(seSlideTime);
    interval->addWidget(namedLabel(page, "Label4", QStringLiteral("ms")));
    interval->addStretch(1);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(interval);
    layout->addWidget(namedLabel(page, "Label5", QStringLiteral("( 1000 ms = 1秒 )")));
    layout->addSpacing(8);
    layout->addWidget(cbSlideShowName);
    layout->addWidget(cbSlideLoop);
    layout->addStretch(1);
    return page;
}

QWidget* TOption::makeMainWindowPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsMainWindow"));
    plFrameColor = new TColorSwatch(page);
    plFrameColor->setObjectName(QStringLiteral("plFrameColor"));
    // Placeholder only; FormCreate sets the stored or design colour.
    plFrameColor->setValue(kFrameDesignColor);
    cbPreQuality = namedCheckBox(page, "cbPreQuality", QStringLiteral("プレビューは画質を優先"));

    auto* colour = new QHBoxLayout;
    colour->addWidget(namedLabel(page, "Label6", QStringLiteral("プレビューの背景色：")));
    colour->addWidget(plFrameColor);
    colour->addStretch(1);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(colour);
    layout->addWidget(cbPreQuality);
    layout->addStretch(1);
    return page;
}

QWidget* TOption::makeViewPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsView"));
    cbAdjustSize = namedCheckBox(page, "cbAdjustSize",
                                 QStringLiteral("[実サイズ表示]で大きな画像はサイズを調整する"));
    cbFullShowName = namedCheckBox(
        page, "cbFullShowName", QStringLiteral("[全画面表示]でウィンドウにファイル名を表示する"));
    cbExifOrientation =
        namedCheckBox(page, "cbExifOrientation", QStringLiteral("EXIF の向きに従って表示する"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(cbAdjustSize);
    layout->addWidget(cbFullShowName);
    layout->addWidget(cbExifOrientation);
    layout->addStretch(1);
    return page;
}

void TOption::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centring happens only on the first show, so showing the same dialog again leaves it where
    // the user moved it.
    if (m_shown) return;
    m_shown = true;
    if (const QScreen* s = screen()) {
        // adjustSize comes first so that rect() has the final size. Example: a 400x300 dialog
        // whose screen's available area centres at (960,520) moves to (761,371), since
        // rect().center() is (199,149).
        adjustSize();
        move(s->availableGeometry().center() - rect().center());
    }
    btnOK->setFocus();
}

// Every OptionPage value has its own case; the trailing return is only reached with an
// out-of-range enum value.
QWidget* TOption::page(OptionPage which) const {
    switch (which) {
        case OptionPage::Catalog:
            return tsCatalog;
        case OptionPage::MainWindow:
            return tsMainWindow;
        case OptionPage::View:
            return tsView;
        case OptionPage::Slide:
            return tsSlide;
    }
    return tsCatalog;
}

void TOption::showPage(OptionPage which) {
    PageControl1->setCurrentWidget(page(which));
}

void TOption::showSlidePageOnly() {
    showPage(OptionPage::Slide);
    // The tabs are only hidden, so the other pages' controls keep the values read from settings
    // and OK still writes them.
    for (QWidget* other : {tsCatalog, tsMainWindow, tsView})
        PageControl1->setTabVisible(PageControl1->indexOf(other), false);
}

void TOption::FormCreate() {
    // The settings file, not the values a window holds: another window may have written.
    m_read = Options::readStored();
    const Options::Values& v = m_read;

    // An unlisted stored size checks the default item, so pressing OK then stores 72.
    m_catSizeItems->button(catalogItemOf(v.catalogSize))->setChecked(true);
    // kNoColor means no colour is stored. The swatch then holds the design value, and OK writes
    // that value rather than kNoColor.
    plCatColor->setValue(v.catalogColor == keys::kNoColor ? kCatalogDesignColor : v.catalogColor);
    // The font fields have no control of their own; only btnCatFontClick changes them, and
    // editedValues copies them back.
    FFontColor = v.catalogFontColor;
    FFontName = v.catalogFontName;
    FFontSize = v.catalogFontSize;
    cbCatQuality->setChecked(v.catalogQuality);

    seSlideTime->SetValue(v.slideInterval);
    cbSlideShowName->setChecked(v.slideShowName);
    cbSlideLoop->setChecked(v.slideLoop);

    // Same rule as the catalogue colour: a missing stored colour becomes the frame design colour.
    plFrameColor->setValue(v.frameColor == keys::kNoColor ? kFrameDesignColor : v.frameColor);
    cbPreQuality->setChecked(v.previewQuality);

    cbAdjustSize->setChecked(v.adjustSize);
    cbFullShowName->setChecked(v.showName);
    cbExifOrientation->setChecked(v.exifOrientation);
}

void TOption::chooseColour(TColorSwatch* swatch) {
    // The picker starts at the swatch's current colour. A cancelled picker returns nothing, and
    // the stored value, including a system colour value, stays as it was.
    const std::optional<QColor> chosen = ui().chooseColor(swatch->color());
    if (chosen) swatch->setValue(valueFromColor(*chosen));
}

void TOption::plCatColorClick() {
    chooseColour(plCatColor);
}

void TOption::plFrameColorClick() {
    chooseColour(plFrameColor);
}

void TOption::btnDefColorClick() {
    // Uses the same button-face value that kCatalogDesignColor gives when no colour is stored.
    plCatColor->setValue(keys::kButtonFaceColor);
}

void TOption::btnCatFontClick() {
    QFont initial(FFontName);
    // A size of 0 or less means no size is stored, so the font keeps QFont's default point size.
    if (FFontSize > 0) initial.setPointSize(FFontSize);
    const QColor initialColour = colorFromValue(FFontColor);
    // Passed by pointer so the font dialog can return a colour alongside the font; the untouched
    // initialColour is kept for the comparison below.
    QColor colour = initialColour;
    const std::optional<QFont> chosen = ui().chooseFont(initial, &colour);
    // A cancelled font dialog leaves the name, size and colour unchanged.
    if (!chosen) return;
    FFontName = chosen->family();
    // A font given in pixels has no point size; the size then stays as it was.
    if (chosen->pointSize() > 0) FFontSize = chosen->pointSize();
    // A desktop colour stays one unless another colour was chosen.
    if (colour.rgb() != initialColour.rgb()) FFontColor = valueFromColor(colour);
}

Options::Values TOption::editedValues() const {
    Options::Values v = m_read;
    // checkedId is -1 when no item is checked; the clamp turns that into item 0 (48 pixels) and
    // keeps every index within 0..3.
    v.catalogSize = kCatalogSizes[static_cast<std::size_t>(
        std::clamp(m_catSizeItems->checkedId(), 0, static_cast<int>(kCatalogSizes.size()) - 1))];
    v.catalogColor = plCatColor->value();
    v.catalogFontColor = FFontColor;
    v.catalogFontName = FFontName;
    v.catalogFontSize = FFontSize;
    v.catalogQuality = cbCatQuality->isChecked();
    // A text that is not a number counts as the lowest interval; a number typed beyond the
    // limits (and confirmed with Enter, before the field could correct it) is brought within.
    v.slideInterval = std::clamp(seSlideTime->Value(), kSlideTimeMin, kSlideTimeMax);
    v.slideShowName = cbSlideShowName->isChecked();
    v.slideLoop = cbSlideLoop->isChecked();
    // Stores the swatch's integer value as it stands, so a system colour value stays a system
    // colour.
    v.frameColor = plFrameColor->value();
    v.previewQuality = cbPreQuality->isChecked();
    v.adjustSize = cbAdjustSize->isChecked();
    v.showName = cbFullShowName->isChecked();
    v.exifOrientation = cbExifOrientation->isChecked();
    return v;
}

void TOption::btnOKClick() {
    // Receives every field, those of hidden tabs included, before the dialog closes as accepted.
    m_options.update(editedValues());
    done(QDialog::Accepted);
}

void TOption::btnCancelClick() {
    // Closes without writing; the values read at creation are simply dropped.
    reject();
}

bool RunOptionDialog(QWidget* owner, Options& options, OptionPage active, bool slideOnly) {
    // Lives on the stack and is destroyed when this function returns, after exec's modal loop has
    // ended.
    TOption dialog(options, owner);
    if (slideOnly)
        dialog.showSlidePageOnly();
    else
        dialog.showPage(active);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace olmo
