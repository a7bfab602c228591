/*
 * Builds the modal options dialog with PNG, JPEG, BMP, EMF and two common pages in one tab widget,
 * and moves option values between its widgets and the settings file. The constructor builds every
 * page, connects the handlers and then calls FormCreate, which loads the stored values into the
 * finished widgets; btnOKClick writes them all back in one batch. The size radio group and its
 * four spin fields share one rule: only the field beside the checked button is enabled and saved.
 * Enter in a size field is kept from the dialog and leads instead to that field's range check
 * through its KeyUp signal.
 */
#include "editor/ConvertP.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <array>

#include "platform/ErrorHandler.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"
#include "widgets/NamedWidgets.h"
#include "widgets/SpinEdit.h"
#include "widgets/UiServices.h"

namespace olmo {

namespace {

// The smallest client size the dialog takes; setFixedSize grows the layout's size hint to at least
// this.
constexpr QSize kClientSize(392, 218);
// Upper bound of the percentage field seSize, used both as its spin maximum and in the Enter
// check.
constexpr int kPercentLimit = 300;
// Upper bound shared by the three pixel fields: width, height and fit box.
constexpr int kPixelLimit = 2000;
// Starting value of every size field, and the value a refused entry is reset to.
constexpr int kSizeDefault = 100;

// Horizontal bar with ticks below. The page step equals the tick step, so Page Up or Page Down
// moves one tick, e.g. 5 on the JPEG bar's 1 to 100. position is set last, after the range, so it
// is clamped into that range.
QSlider* trackBar(QWidget* parent, const char* name, int min, int max, int tick, int position) {
    auto* s = named(new QSlider(Qt::Horizontal, parent), name);
    s->setRange(min, max);
    s->setTickInterval(tick);
    s->setTickPosition(QSlider::TicksBelow);
    s->setPageStep(tick);
    s->setValue(position);
    return s;
}

// A caption with its number label, then the track bar between "低" and "高".
void addTrackBarRows(QVBoxLayout* page, QWidget* parent, const QString& caption, QLabel* number,
                     QSlider* bar) {
    auto* top = new QHBoxLayout;
    auto* label = new QLabel(caption, parent);
    // The buddy makes the caption's & mnemonic move focus to the bar.
    label->setBuddy(bar);
    top->addWidget(label);
    top->addWidget(number);
    top->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("低"), parent));
    row->addWidget(bar, 1);
    row->addWidget(new QLabel(QStringLiteral("高"), parent));
    page->addLayout(top);
    page->addLayout(row);
}

// Group box of radio buttons laid out in columns, with the button group handed back through group.
// items must not be empty, because button 0 is checked at the end. Button ids equal item indexes,
// and callers use those ids as setting values.
QGroupBox* radioGroup(QWidget* parent, const char* name, const QString& title,
                      const QStringList& items, int columns, QButtonGroup** group) {
    auto* box = named(new QGroupBox(title, parent), name);
    auto* grid = new QGridLayout(box);
    *group = new QButtonGroup(box);
    // Rows per column, rounded up: 5 items in 1 column give 5 rows, and 4 items in 2 columns give
    // 2.
    const int rows = (static_cast<int>(items.size()) + columns - 1) / columns;
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], box);
        // Object names are the group name plus the index, e.g. rgSize_3.
        b->setObjectName(QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(i));
        (*group)->addButton(b, i);
        // Filled column by column: with 2 rows, items 0 and 1 go to column 0 and items 2 and 3 to
        // column 1.
        grid->addWidget(b, i % rows, i / rows);
    }
    (*group)->button(0)->setChecked(true);
    return box;
}

// Spin field for one size option, ranging from 1 to limit. It starts at kSizeDefault and stays
// disabled until its radio button is chosen.
TSpinEdit* sizeSpin(QWidget* parent, const char* name, int limit) {
    auto* s = named(new TSpinEdit(parent), name);
    s->SetMinValue(1);
    s->SetMaxValue(limit);
    s->SetValue(kSizeDefault);
    s->setEnabled(false);
    return s;
}

// Return is the main keyboard key and Enter is the keypad key; both count.
bool isEnter(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

// Construction order matters: buildPages must create the widgets before they are connected and
// filtered, and FormCreate runs last so stored values land in finished widgets.
TConvertF::TConvertF(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ConvertF"));
    setWindowTitle(QStringLiteral("変換設定"));
    // A dialog frame with the system menu (close box) only, always on top.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);

    PageControl1 = named(new QTabWidget(this), "PageControl1");
    buildPages();

    btnOK = named(new QPushButton(QStringLiteral("OK"), this), "btnOK");
    btnOK->setDefault(true);
    btnCancel = named(new QPushButton(QStringLiteral("キャンセル"), this), "btnCancel");
    btnCancel->setAutoDefault(false);
    auto* buttons = new QVBoxLayout;
    // A spacing of the tab bar's height puts OK level with the top of the page area rather than
    // with the tabs.
    buttons->addSpacing(PageControl1->tabBar()->sizeHint().height());
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    buttons->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(buttons);

    // FormCreate's setValue calls fire these as well, so the number labels follow the loaded
    // values.
    connect(tbPNG, &QSlider::valueChanged, this, guarded(this, &TConvertF::tbPNGChange));
    connect(tbJPEG, &QSlider::valueChanged, this, guarded(this, &TConvertF::tbJPEGChange));
    // idClicked fires only on user clicks, not on setChecked, which is why FormCreate enables the
    // chosen field itself.
    connect(m_sizeGroup, &QButtonGroup::idClicked, this, guarded([this] { rgSizeClick(); }));
    connect(seSize, &TSpinEdit::KeyUp, this, guarded(this, &TConvertF::seSizeKeyUp));
    connect(seWidth, &TSpinEdit::KeyUp, this, guarded(this, &TConvertF::seWidthKeyUp));
    connect(seHeight, &TSpinEdit::KeyUp, this, guarded(this, &TConvertF::seHeightKeyUp));
    connect(seSetSize, &TSpinEdit::KeyUp, this, guarded(this, &TConvertF::seSetSizeKeyUp));
    connect(btnOK, &QPushButton::clicked, this, guarded(this, &TConvertF::btnOKClick));
    connect(btnCancel, &QPushButton::clicked, this, guarded(this, &TConvertF::btnCancelClick));
    // Enter in a size field is its check, not the default button.
    for (TSpinEdit* field : {seSize, seWidth, seHeight, seSetSize})
        field->editor()->installEventFilter(this);

    // The size is fixed from the layout's hint, grown to at least kClientSize, so the dialog
    // cannot be resized.
    setFixedSize(sizeHint().expandedTo(kClientSize));
    btnOK->setFocus();
    FormCreate();
}

// Creates the six tab pages in tab order, with their widgets and layouts, and stores every widget
// in its member; the constructor connects them afterwards.
void TConvertF::buildPages() {
    const auto addPage = [this](const char* name, const QString& caption) {
        auto* w = named(new QWidget(PageControl1), name);
        PageControl1->addTab(w, caption);
        return w;
    };

    tsPNG = addPage("tsPNG", QStringLiteral("  PNG  "));
    lblLevel = named(new QLabel(QStringLiteral("-"), tsPNG), "lblLevel");
    // Compression level 0 to 9, default 5.
    tbPNG = trackBar(tsPNG, "tbPNG", 0, 9, 1, 5);
    cbInterlace = namedCheckBox(tsPNG, "cbInterlace", QStringLiteral("インターレース(&I)"));
    cbPNG256 = namedCheckBox(tsPNG, "cbPNG256", QStringLiteral("256色に減色(&E)"));
    auto* png = new QVBoxLayout(tsPNG);
    addTrackBarRows(png, tsPNG, QStringLiteral("圧縮レベル(&L) ："), lblLevel, tbPNG);
    png->addWidget(cbInterlace);
    png->addWidget(cbPNG256);
    png->addWidget(new QLabel(QStringLiteral("* フィルタ処理は自動的に最適化されます"), tsPNG));
    png->addStretch(1);

    tsJPEG = addPage("tsJPEG", QStringLiteral("  JPEG  "));
    lblPosition = named(new QLabel(QStringLiteral("-"), tsJPEG), "lblPosition");
    // Quality 1 to 100 in steps of 5, default 80.
    tbJPEG = trackBar(tsJPEG, "tbJPEG", 1, 100, 5, 80);
    cbProgressive =
        namedCheckBox(tsJPEG, "cbProgressive", QStringLiteral("プログレッシブJPEG(&P)"));
    cbGrayscale = namedCheckBox(tsJPEG, "cbGrayscale", QStringLiteral("グレイスケール(&G)"));
    auto* jpeg = new QVBoxLayout(tsJPEG);
    addTrackBarRows(jpeg, tsJPEG, QStringLiteral("保存品質(&M) ："), lblPosition, tbJPEG);
    jpeg->addWidget(cbProgressive);
    jpeg->addWidget(cbGrayscale);
    jpeg->addStretch(1);

    tsBMP = addPage("tsBMP", QStringLiteral("  BMP  "));
    cb256 = namedCheckBox(tsBMP, "cb256", QStringLiteral("256色に減色(&C)"));
    auto* bmp = new QVBoxLayout(tsBMP);
    bmp->addWidget(cb256);
    bmp->addStretch(1);

    tsEMF = addPage("tsEMF", QStringLiteral("  EMF  "));
    cbEMF = namedCheckBox(tsEMF, "cbEMF", QStringLiteral("EMF 形式（デフォルト）"));
    // Checked and disabled, it shows a fixed choice and is neither read nor written.
    cbEMF->setChecked(true);
    cbEMF->setEnabled(false);
    auto* emf = new QVBoxLayout(tsEMF);
    emf->addWidget(cbEMF);
    emf->addWidget(new QLabel(QStringLiteral("* WMF（Windows 3.1 メタファイル）は不可。"), tsEMF));
    emf->addStretch(1);

    tsCommon1 = addPage("tsCommon1", QStringLiteral("  共通  "));
    rgSize = radioGroup(tsCommon1, "rgSize", QStringLiteral("サイズ変更"),
                        {QStringLiteral("サイズ変更なし(&D)"), QStringLiteral("倍率を指定(&R)："),
                         QStringLiteral("横幅を指定(&W)："), QStringLiteral("高さを指定(&H)："),
                         QStringLiteral("範囲に収める(&S)：")},
                        1, &m_sizeGroup);
    // Parented to the group box so they can sit in its grid beside the radio buttons.
    seSize = sizeSpin(rgSize, "seSize", kPercentLimit);
    seWidth = sizeSpin(rgSize, "seWidth", kPixelLimit);
    seHeight = sizeSpin(rgSize, "seHeight", kPixelLimit);
    seSetSize = sizeSpin(rgSize, "seSetSize", kPixelLimit);
    auto* grid = static_cast<QGridLayout*>(rgSize->layout());
    const std::array<TSpinEdit*, 4> spins{seSize, seWidth, seHeight, seSetSize};
    for (int i = 0; i < 4; ++i) {
        // Row i+1 puts each spin beside radio button i+1, leaving row 0 to the no-change button
        // alone. Column 2 carries the unit: % for the percentage and Pixels for the rest.
        grid->addWidget(spins[static_cast<std::size_t>(i)], i + 1, 1);
        grid->addWidget(new QLabel(i == 0 ? QStringLiteral("%") : QStringLiteral("Pixels"), rgSize),
                        i + 1, 2);
    }
    auto* common1 = new QVBoxLayout(tsCommon1);
    common1->addWidget(rgSize);
    common1->addStretch(1);

    tsCommon2 = addPage("tsCommon2", QStringLiteral("  共通 2  "));
    cbSharp = namedCheckBox(tsCommon2, "cbSharp",
                            QStringLiteral("アンシャープマスクを適用（デフォルト）"));
    cbSharp->setChecked(true);
    cbSharp->setEnabled(false);
    // The button groups of rgExt and rgTurn are not kept, and neither group is read or stored
    // anywhere here.
    QButtonGroup* unused = nullptr;
    rgExt = radioGroup(tsCommon2, "rgExt", QStringLiteral("拡張子"),
                       {QStringLiteral("小文字"), QStringLiteral("大文字")}, 2, &unused);
    rgTurn = radioGroup(tsCommon2, "rgTurn", QStringLiteral("回転（時計回り）"),
                        {QStringLiteral("回転しない"), QStringLiteral("90度回転"),
                         QStringLiteral("180度回転"), QStringLiteral("270度回転")},
                        2, &unused);
    rgExt->hide();
    rgTurn->hide();
    auto* common2 = new QVBoxLayout(tsCommon2);
    common2->addWidget(cbSharp);
    common2->addWidget(rgExt);
    common2->addWidget(rgTurn);
    common2->addStretch(1);

    PageControl1->setCurrentWidget(tsPNG);
}

// Centres the dialog on its screen on the first show only; later shows keep wherever the user
// moved it. Example: a 392×218 dialog on a 1920×1080 screen at the origin moves to (765, 432),
// since rect().center() is (195, 108).
void TConvertF::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_centred) return;
    m_centred = true;
    if (const QScreen* s = screen()) move(s->geometry().center() - rect().center());
}

// Swallows Enter presses in the size field editors it is installed on, so the default OK button
// does not fire. Key releases and all other keys go on to the base filter.
bool TConvertF::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && isEnter(static_cast<QKeyEvent*>(event)->key())) {
        event->accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Loads each stored option into its widget. The size choice is read as an index, where 1 to 4
// select the four size fields.
void TConvertF::FormCreate() {
    const SettingsFile ini;
    // The bar keeps to its range; the label shows the stored number as it is.
    const int level = read(ini, keys::PngLevel);
    tbPNG->setValue(level);
    lblLevel->setText(QString::number(level));
    cbInterlace->setChecked(read(ini, keys::PngInterlace));
    cbPNG256->setChecked(read(ini, keys::PngColor));
    tbJPEG->setValue(read(ini, keys::JpegCompress));
    lblPosition->setText(QString::number(tbJPEG->value()));
    cbProgressive->setChecked(read(ini, keys::JpegProgressive));
    cbGrayscale->setChecked(read(ini, keys::JpegGrayscale));
    cb256->setChecked(read(ini, keys::ColorBit));

    // A stored 0 means no change, and any value outside 1 to 4 is treated the same way.
    const int item = read(ini, keys::ConvertItem);
    const std::array<TSpinEdit*, 4> spins{seSize, seWidth, seHeight, seSetSize};
    // Example: item 3 checks the height button, enables seHeight and loads the third ConvertSizes
    // entry into it. The other three fields stay disabled at 100.
    if (item >= 1 && item <= 4) {
        m_sizeGroup->button(item)->setChecked(true);
        TSpinEdit* spin = spins[static_cast<std::size_t>(item - 1)];
        spin->setEnabled(true);
        spin->SetValue(read(ini, keys::ConvertSizes[item - 1]));
    } else {
        m_sizeGroup->button(0)->setChecked(true);
    }
}

void TConvertF::tbPNGChange() {
    lblLevel->setText(QString::number(tbPNG->value()));
}

void TConvertF::tbJPEGChange() {
    lblPosition->setText(QString::number(tbJPEG->value()));
}

// Enables only the field whose index plus 1 equals the checked id, so id 0 (no change) disables
// all four.
void TConvertF::rgSizeClick() {
    const int chosen = m_sizeGroup->checkedId();
    const std::array<TSpinEdit*, 4> spins{seSize, seWidth, seHeight, seSetSize};
    for (int i = 0; i < 4; ++i) spins[static_cast<std::size_t>(i)]->setEnabled(chosen == i + 1);
}

// Runs only on Enter. A value from 1 to limit passes silently; any other value shows the warning
// and resets the field to 100. Example: 350 in the percentage field exceeds 300, so it warns and
// becomes 100; 0 warns as well.
void TConvertF::checkSizeField(TSpinEdit* field, int limit, int key) {
    if (!isEnter(key)) return;
    const int value = field->Value();
    if (value > 0 && value <= limit) return;
    ui().warning(kValueOutOfRange);
    field->SetValue(kSizeDefault);
}

void TConvertF::seSizeKeyUp(int key) {
    checkSizeField(seSize, kPercentLimit, key);
}

void TConvertF::seWidthKeyUp(int key) {
    checkSizeField(seWidth, kPixelLimit, key);
}

void TConvertF::seHeightKeyUp(int key) {
    checkSizeField(seHeight, kPixelLimit, key);
}

void TConvertF::seSetSizeKeyUp(int key) {
    checkSizeField(seSetSize, kPixelLimit, key);
}

// Writes every option inside one batch that is committed only after all the writes, then closes
// the dialog as accepted.
void TConvertF::btnOKClick() {
    SettingsFile ini;
    SettingsFile::Batch batch(ini);
    write(ini, keys::PngLevel, tbPNG->value());
    write(ini, keys::PngInterlace, cbInterlace->isChecked());
    write(ini, keys::PngColor, cbPNG256->isChecked());
    write(ini, keys::JpegCompress, tbJPEG->value());
    write(ini, keys::JpegProgressive, cbProgressive->isChecked());
    write(ini, keys::JpegGrayscale, cbGrayscale->isChecked());
    write(ini, keys::ColorBit, cb256->isChecked());
    // Only the chosen field's size is written; the stored sizes of the other three are left as
    // they were.
    const int item = m_sizeGroup->checkedId();
    const std::array<TSpinEdit*, 4> spins{seSize, seWidth, seHeight, seSetSize};
    if (item >= 1 && item <= 4)
        write(ini, keys::ConvertSizes[item - 1],
              spins[static_cast<std::size_t>(item - 1)]->Value());
    // No change, or no checked button at all (id -1), is stored as 0, which FormCreate reads back
    // as no change.
    write(ini, keys::ConvertItem, item >= 1 && item <= 4 ? item : 0);
    batch.commit();
    done(QDialog::Accepted);
}

void TConvertF::btnCancelClick() {
    done(QDialog::Rejected);
}

// Call before exec, to adapt the same dialog for the save options command. Options on the hidden
// pages are still loaded, and on OK they are written back unchanged.
void TConvertF::showAsSaveOptions() {
    PageControl1->setCurrentWidget(tsPNG);
    setWindowTitle(QStringLiteral("保存オプション"));
    cbGrayscale->hide();
    for (QWidget* hidden : {tsCommon1, tsCommon2, tsEMF})
        PageControl1->setTabVisible(PageControl1->indexOf(hidden), false);
}

// exec blocks until OK or Cancel. Its result is not used, because OK has already stored the
// settings.
void runSaveOptionsDialog(QWidget* parent) {
    TConvertF dialog(parent);
    dialog.showAsSaveOptions();
    dialog.exec();
}

}  // namespace olmo
