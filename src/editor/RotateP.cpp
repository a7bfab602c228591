/*
 * Implements the picture editor window, which shows one picture from a file. For most edits it
 * rebuilds the shown picture from that file using the edit state gathered in m_state. The
 * constructor builds the widgets, then the action table, then the menus and tool buttons taken
 * from that table. open must then supply the file path and first picture before any edit. On the
 * first show the stored placement is applied; on close the placement is saved and the main window
 * is shown again. Saving hands the shown picture to saveEditedPicture, adding a lossless turn for
 * JPEG files when the edits allow one.
 */
#include "editor/RotateP.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <array>
#include <stdexcept>
#include <vector>

#include "codecs/ExifOrientation.h"
#include "codecs/Picture.h"
#include "editor/ConvertP.h"
#include "model/Options.h"
#include "model/PictureLoaders.h"
#include "platform/BitmapQt.h"
#include "platform/BusyCursor.h"
#include "platform/ErrorHandler.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"
#include "widgets/ActionTable.h"
#include "widgets/DragScroll.h"
#include "widgets/SpinEdit.h"
#include "widgets/TImage.h"
#include "widgets/ToolBarArea.h"
#include "widgets/UiServices.h"

// The tool-button glyphs live in this static library.
static void initEditorResources() {
    // The constructor calls this before createActions builds the tool buttons that use these
    // glyphs.
    Q_INIT_RESOURCE(editor);
}

namespace olmo {

namespace {

// Height of the tool bar strip above the picture.
constexpr int kToolBarHeight = 29;
// Pixels scrolled per arrow step on either scroll bar.
constexpr int kScrollStep = 24;
// Percentage shown in the field at start, after undo and after a refused entry.
constexpr int kInitialPercent = 100;
// Each value gets a Zoom<percent> action, e.g. Zoom150, which is listed in the 表示倍率 menu.
constexpr std::array<int, 7> kZoomPercents{25, 50, 75, 100, 150, 200, 300};

const QString kPercentOutOfRange = QStringLiteral("拡大・縮小率が制限値を超えています。");
// Message of the exception that CopyClipboard1Click throws when the clipboard write is refused.
const QString kClipboardFailed = QStringLiteral("クリップボードを開くことができません");

// The clipboard took the picture when it hands back the very data given to it: one that
// could not be taken over still shows what its owner put there.
bool writeToSystemClipboard(const QImage& image) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Without a clipboard object, the copy counts as failed.
    if (!clipboard) return false;
    auto* data = new QMimeData;
    data->setImageData(image);
    // The guarded pointer turns null if the clipboard deletes the data, so a deleted object counts
    // as not taken.
    const QPointer<QMimeData> given(data);
    clipboard->setMimeData(data);  // the clipboard owns it from here
    return given && clipboard->mimeData() == given.data();
}

}  // namespace

QString editorCaption(const QString& path, int width, int height) {
    return QStringLiteral("画像の編集 - %1 (%2×%3)")
        .arg(QFileInfo(path).fileName())
        .arg(width)
        .arg(height);
}

// With no Qt parent the window is top level, and mainWindow is kept only so it can be shown again
// when this window closes.
TRotateF::TRotateF(QWidget* mainWindow, const Options* options)
    : QMainWindow(nullptr), m_mainWindow(mainWindow), m_options(options) {
    initEditorResources();
    setObjectName(QStringLiteral("RotateF"));
    // A window of its own, with its own task bar entry: the main window is hidden meanwhile.
    setWindowFlag(Qt::Window);
    if (mainWindow) setFont(mainWindow->font());
    // Copying goes through this member, which holds the system clipboard writer from construction
    // onward.
    m_clipboardWriter = writeToSystemClipboard;
    // Order matters: createActions lays out the tool bar made here, and createMenus looks up the
    // actions created there.
    createWidgets();
    createActions();
    createMenus();
    // The stored default client size plus the menu bar height, because the settings hold client
    // sizes.
    resize(keys::RotateWidth.def, keys::RotateHeight.def + menuBar()->sizeHint().height());
}

TRotateF::~TRotateF() = default;

void TRotateF::createWidgets() {
    const ToolBarArea area = createToolBarArea(this, kToolBarHeight);
    QWidget* central = area.central;
    QVBoxLayout* column = area.column;
    plToolBar = area.toolBar;

    seSize = new TSpinEdit(plToolBar);
    seSize->setObjectName(QStringLiteral("seSize"));
    seSize->SetMinValue(EditState::kMinPercent);
    seSize->SetMaxValue(EditState::kMaxPercent);
    seSize->SetValue(kInitialPercent);
    seSize->setToolTip(QStringLiteral("拡大・縮小率"));
    seSize->setFixedSize(56, 21);
    // Enter in this field rebuilds the picture at the typed percentage, through seSizeKeyUp.
    connect(seSize, &TSpinEdit::KeyUp, this, guarded(this, &TRotateF::seSizeKeyUp));

    ScrollBox = new QScrollArea(central);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    // Not resizable: the image keeps the picture's own size, and the area scrolls when the picture
    // is larger than the view.
    ScrollBox->setWidgetResizable(false);
    ScrollBox->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Grey shows around a picture that is smaller than the view.
    QPalette grey = ScrollBox->palette();
    grey.setColor(QPalette::Window, Qt::gray);
    ScrollBox->viewport()->setPalette(grey);
    ScrollBox->viewport()->setAutoFillBackground(true);
    for (QScrollBar* bar : {ScrollBox->horizontalScrollBar(), ScrollBox->verticalScrollBar()}) {
        bar->setSingleStep(kScrollStep);
        // Tracking scrolls while the thumb is dragged, not only when it is released.
        bar->setTracking(true);
    }
    // Created without a parent; setWidget below hands it to the scroll area.
    Image = new TImage;
    Image->setObjectName(QStringLiteral("Image"));
    // Any button held on the picture drags it.
    new DragScroll(ScrollBox, Image, Qt::AllButtons, false);
    ScrollBox->setWidget(Image);
    column->addWidget(ScrollBox, 1);

    setCentralWidget(central);
}

// Registers every command once in the action table, from which menus and tool buttons are then
// filled by name. The names here must therefore match those used in createMenus.
void TRotateF::createActions() {
    m_actions = new ActionTable(this);
    // Adapts a member handler into a callable for an entry; mode does the same for one colour
    // mode.
    const auto run = [this](void (TRotateF::*handler)()) {
        return [this, handler] { (this->*handler)(); };
    };
    const auto mode = [this](ColorMode m) { return [this, m] { colorModeClick(m); }; };
    // UndoAll1 and SetSize are the two entries later made into tool buttons, and they carry extra
    // trailing fields for that purpose.
    const ActionEntry entries[] = {
        {"SaveBMP1", QStringLiteral("BMPで保存(&B)..."), [this] { save(SaveFormat::Bmp); }},
        {"SaveJPEG1", QStringLiteral("JPEGで保存(&J)..."), [this] { save(SaveFormat::Jpeg); }},
        {"SavePNG1", QStringLiteral("PNGで保存(&P)..."), [this] { save(SaveFormat::Png); }},
        {"SaveEMF1", QStringLiteral("EMFで保存(&E)..."), [this] { save(SaveFormat::Emf); }},
        {"SaveOption1", QStringLiteral("保存オプション(&O)..."),
         [this] { runSaveOptionsDialog(this); }},
        {"CopyClipboard1", QStringLiteral("クリップボードにコピー(&L)"),
         run(&TRotateF::CopyClipboard1Click)},
        {"Close1", QStringLiteral("閉じる(&C)"), run(&TRotateF::Close1Click)},
        {"UndoAll1", QStringLiteral("全て元に戻す(&U)"), run(&TRotateF::sbUndoClick),
         QKeySequence(Qt::CTRL | Qt::Key_Z), "undo-all", QStringLiteral("全て元に戻す")},
        {"Sharpen1", QStringLiteral("アンシャープマスク(&S)"), run(&TRotateF::Sharpen1Click)},
        {"Blur1", QStringLiteral("ぼかし(&B)"), {}},
        {"GammaPlus1", QStringLiteral("ガンマ補正＋(&G)"), run(&TRotateF::GammaPlus1Click),
         QKeySequence(Qt::Key_F5)},
        {"GammaMinus1", QStringLiteral("ガンマ補正－(&M)"), run(&TRotateF::GammaMinus1Click),
         QKeySequence(Qt::Key_F6)},
        {"BrightPlus1", QStringLiteral("明るさ補正＋(&B)"), run(&TRotateF::BrightPlus1Click),
         QKeySequence(Qt::Key_F7)},
        {"BrightMinus1", QStringLiteral("明るさ補正－(&D)"), run(&TRotateF::BrightMinus1Click),
         QKeySequence(Qt::Key_F8)},
        {"ContrastPlus1", QStringLiteral("コントラスト＋(&C)"), run(&TRotateF::ContrastPlus1Click),
         QKeySequence(Qt::Key_F9)},
        {"ContrastMinus1", QStringLiteral("コントラスト－(&T)"),
         run(&TRotateF::ContrastMinus1Click), QKeySequence(Qt::Key_F10)},
        {"RGB1", QStringLiteral("RGB補正(&R)..."), {}},
        {"Grayscale1", QStringLiteral("グレイスケール(&G)"), mode(ColorMode::Grey)},
        {"Negative1", QStringLiteral("ネガ・ポジ反転(&N)"), mode(ColorMode::Negative)},
        {"Sepia1", QStringLiteral("セピア(&S)"), mode(ColorMode::Sepia)},
        {"RedFilter1", QStringLiteral("レッドフィルタ(&R)"), mode(ColorMode::Red)},
        {"GreenFilter1", QStringLiteral("グリーンフィルタ(&E)"), mode(ColorMode::Green)},
        {"BlueFilter1", QStringLiteral("ブルーフィルタ(&B)"), mode(ColorMode::Blue)},
        {"YellowFilter1", QStringLiteral("イエローフィルタ(&Y)"), mode(ColorMode::Yellow)},
        {"Emboss1", QStringLiteral("エンボス(&M)"), mode(ColorMode::Emboss)},
        {"Solarize1", QStringLiteral("ソラリゼーション(&L)"), mode(ColorMode::Solarize)},
        {"ScaleByPercent1", QStringLiteral("倍率を指定(&P)"), run(&TRotateF::ScaleByPercent1Click)},
        {"ScaleToFit1", QStringLiteral("範囲に収める(&S)"), run(&TRotateF::ScaleToFit1Click)},
        {"RotateLeft1", QStringLiteral("左90度回転(&L)"), run(&TRotateF::RotateLeft1Click)},
        {"RotateRight1", QStringLiteral("右90度回転(&R)"), run(&TRotateF::RotateRight1Click)},
        {"MirrorH1", QStringLiteral("左右反転(&H)"), run(&TRotateF::MirrorH1Click)},
        {"MirrorV1", QStringLiteral("上下反転(&V)"), run(&TRotateF::MirrorV1Click)},
        {"SetSize",
         QStringLiteral("サイズ確定"),
         run(&TRotateF::sbSizeClick),
         {},
         "size-apply",
         QStringLiteral("サイズ確定")},
    };
    for (const ActionEntry& entry : entries) m_actions->add(entry);
    // Zoom actions are added after the table because their names are built at run time;
    // createMenus rebuilds the same names to find them.
    for (const int percent : kZoomPercents) {
        const QByteArray name = "Zoom" + QByteArray::number(percent);
        m_actions->add({name.constData(), QStringLiteral("%1%").arg(percent),
                        [this, percent] { zoomClick(percent); }});
    }
    // These stay registered and placed in the menus, but they are not visible.
    for (const char* hidden : {"SaveEMF1", "Sharpen1", "Blur1", "RGB1", "Emboss1", "Solarize1"})
        m_actions->action(hidden)->setVisible(false);

    // The group is exclusive, so checking one scale method unchecks the other; scaling by percent
    // is checked at start.
    m_scaleMethod = new QActionGroup(this);
    m_scaleMethod->setExclusive(true);
    for (const char* name : {"ScaleByPercent1", "ScaleToFit1"}) {
        QAction* item = m_actions->action(name);
        item->setCheckable(true);
        m_scaleMethod->addAction(item);
    }
    m_actions->action("ScaleByPercent1")->setChecked(true);

    // Tool bar row: the percentage field, its unit label, the apply-size button, a separator line
    // and the undo-all button, followed by stretch.
    auto* row = new QHBoxLayout(plToolBar);
    row->setContentsMargins(3, 2, 3, 2);
    row->setSpacing(0);
    row->addWidget(seSize);
    auto* percent = new QLabel(QStringLiteral(" %   "), plToolBar);
    percent->setObjectName(QStringLiteral("Label1"));
    row->addWidget(percent);
    sbSize = m_actions->toolButton("SetSize", "sbSize", plToolBar);
    row->addWidget(sbSize);
    auto* line = new QFrame(plToolBar);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedSize(8, 22);
    row->addWidget(line);
    sbUndo = m_actions->toolButton("UndoAll1", "sbUndo", plToolBar);
    row->addWidget(sbUndo);
    row->addStretch(1);
}

// Builds the menu bar from the action table. addMenu is generic, so it serves both the bar and a
// menu as parent.
void TRotateF::createMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    const auto addMenu = [](auto* parent, const char* name, const QString& caption) {
        QMenu* menu = parent->addMenu(caption);
        menu->setObjectName(QString::fromLatin1(name));
        return menu;
    };
    m_actions->fill(addMenu(bar, "File1", QStringLiteral("ファイル(&F)")),
                    {"SaveBMP1", "SaveJPEG1", "SavePNG1", "SaveEMF1", nullptr, "SaveOption1",
                     nullptr, "CopyClipboard1", nullptr, "Close1"});
    m_actions->fill(addMenu(bar, "Edit1", QStringLiteral("編集(&E)")),
                    {"UndoAll1", nullptr, "Sharpen1", "Blur1", nullptr, "GammaPlus1", "GammaMinus1",
                     nullptr, "BrightPlus1", "BrightMinus1", nullptr, "ContrastPlus1",
                     "ContrastMinus1", nullptr, "RGB1"});
    m_actions->fill(addMenu(bar, "Color1", QStringLiteral("カラー(&C)")),
                    {"Grayscale1", "Negative1", "Sepia1", nullptr, "RedFilter1", "GreenFilter1",
                     "BlueFilter1", "YellowFilter1", nullptr, "Emboss1", "Solarize1"});
    QMenu* view = addMenu(bar, "View1", QStringLiteral("表示(&V)"));
    QMenu* method = addMenu(view, "ScaleMethod1", QStringLiteral("拡大・縮小法(&M)"));
    m_actions->fill(method, {"ScaleByPercent1", "ScaleToFit1"});
    // The scale-method submenu is built but not shown.
    method->menuAction()->setVisible(false);
    QMenu* zoom = addMenu(view, "Zoom1", QStringLiteral("表示倍率(&Z)"));
    for (const int percent : kZoomPercents)
        zoom->addAction(m_actions->action(("Zoom" + QByteArray::number(percent)).constData()));
    m_actions->fill(view,
                    {nullptr, "RotateLeft1", "RotateRight1", nullptr, "MirrorH1", "MirrorV1"});
}

// ---------------------------------------------------------------------------------------
// Opening, showing and closing

void TRotateF::open(const QString& path, const QString& folder, const Bitmap& picture) {
    // The path is what every rebuild, undo, lossless check and caption reads; the given picture is
    // shown as it is.
    m_path = path;
    m_folder = folder;
    showPicture(picture);
}

// FormShow runs once, before the base handler, so the stored placement applies on the first show
// only.
void TRotateF::showEvent(QShowEvent* event) {
    if (!m_placed) {
        m_placed = true;
        FormShow();
    }
    QMainWindow::showEvent(event);
}

void TRotateF::FormShow() {
    const SettingsFile settings;
    const int menuHeight = menuBar()->sizeHint().height();
    // Fallback when no screen is known: 1024 by 768.
    const QRect screenRect = screen() ? screen()->geometry() : QRect(0, 0, 1024, 768);
    const StoredPlacement placement =
        readPlacement(settings, keys::RotatePlacement, screenRect.size(), [&](QSize client) {
            resize(client.width(), client.height() + menuHeight);
            return size();
        });
    if (placement.maximised)
        setWindowState(windowState() | Qt::WindowMaximized);
    else
        move(placement.bounds.topLeft());
}

void TRotateF::closeEvent(QCloseEvent* event) {
    // The close always goes ahead; a failed settings write has been reported by then.
    runGuarded([this] { FormClose(); });
    event->accept();
}

void TRotateF::FormClose() {
    {
        SettingsFile settings;
        SettingsFile::Batch batch(settings);
        // The client height excludes the menu bar, the reverse of what FormShow adds.
        const QSize client(width(), height() - menuBar()->height());
        writePlacement(settings, keys::RotatePlacement, isMaximized(), QRect(pos(), client));
        batch.commit();
    }
    if (m_mainWindow) {
        m_mainWindow->show();
        m_mainWindow->update();
        // Lets the main window repaint at once, rather than only after this window is gone.
        QCoreApplication::processEvents();
    }
}

void TRotateF::Close1Click() {
    close();
}

// ---------------------------------------------------------------------------------------
// Rebuild and undo

const Bitmap& TRotateF::picture() const {
    return Image->picture();
}

// EXIF orientation is honoured when no options object was given.
bool TRotateF::exifOrientation() const {
    return m_options ? m_options->exifOrientation() : true;
}

// Width and height are read before picture is moved into the image.
void TRotateF::showPicture(Bitmap picture) {
    const int width = picture.width();
    const int height = picture.height();
    Image->setPicture(std::move(picture));
    setWindowTitle(editorCaption(m_path, width, height));
}

// In percentage mode the field is read and checked first. A refused value warns, resets the field
// to 100, and leaves both the picture and m_percent unchanged. Fit mode ignores the field. The
// picture is then rebuilt from the file at m_path with the whole of m_state.
void TRotateF::rebuild() {
    if (m_state.scaleMode == ScaleMode::Percentage) {
        const int percent = seSize->Value();
        if (!percentInRange(percent)) {
            ui().warning(kPercentOutOfRange);
            seSize->SetValue(kInitialPercent);
            return;
        }
        m_state.percent = percent;
    }
    const BusyCursor busy;
    // A failing stage throws before anything is shown: the previous picture stays.
    showPicture(rebuildPicture(m_path, m_state, exifOrientation()));
}

void TRotateF::sbSizeClick() {
    rebuild();
}

// Only Return or Enter rebuilds; other keys do nothing.
void TRotateF::seSizeKeyUp(int key) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter) rebuild();
}

// Loads first, so a failing load leaves the field, picture and state as they were. The state is
// reset only once the original is shown.
void TRotateF::sbUndoClick() {
    const BusyCursor busy;
    Bitmap original = loadFullSizeBitmap(m_path, exifOrientation());
    seSize->SetValue(kInitialPercent);
    showPicture(std::move(original));
    m_state.reset();
}

// Applies one EditState step, then rebuilds with it.
void TRotateF::edit(void (EditState::*command)()) {
    (m_state.*command)();
    rebuild();
}

void TRotateF::GammaPlus1Click() {
    edit(&EditState::gammaDown);  // a lower gamma brightens
}
void TRotateF::GammaMinus1Click() {
    edit(&EditState::gammaUp);
}
void TRotateF::BrightPlus1Click() {
    edit(&EditState::brightnessUp);
}
void TRotateF::BrightMinus1Click() {
    edit(&EditState::brightnessDown);
}
void TRotateF::ContrastPlus1Click() {
    edit(&EditState::contrastUp);
}
void TRotateF::ContrastMinus1Click() {
    edit(&EditState::contrastDown);
}
void TRotateF::RotateLeft1Click() {
    edit(&EditState::turnLeft);
}
void TRotateF::RotateRight1Click() {
    edit(&EditState::turnRight);
}
void TRotateF::MirrorH1Click() {
    edit(&EditState::toggleMirrorHorizontal);
}
void TRotateF::MirrorV1Click() {
    edit(&EditState::toggleMirrorVertical);
}

void TRotateF::colorModeClick(ColorMode mode) {
    m_state.setColorMode(mode);
    rebuild();
}

// In fit mode the new value stays in the field, but rebuild does not use it.
void TRotateF::zoomClick(int percent) {
    seSize->SetValue(percent);
    rebuild();
}

// Unlike the other edits, this works on a copy of the shown picture instead of rebuilding from the
// file. It does nothing once sharpenLevel reaches kMaxSharpenLevel.
void TRotateF::Sharpen1Click() {
    if (m_state.sharpenLevel >= EditState::kMaxSharpenLevel) return;
    const BusyCursor busy;
    Bitmap shown(Image->picture());
    sharpenRequest(shown, m_state);
    Image->setPicture(std::move(shown));
}

// Checks the action, enables the percentage field and stores 0 under ConvertScale. The picture is
// not rebuilt until the next edit or size apply.
void TRotateF::ScaleByPercent1Click() {
    m_actions->action("ScaleByPercent1")->setChecked(true);
    seSize->setEnabled(true);
    m_state.scaleMode = ScaleMode::Percentage;
    SettingsFile settings;
    write(settings, keys::ConvertScale, 0);
}

// Counterpart storing 1. The field is disabled here because fit mode does not read it.
void TRotateF::ScaleToFit1Click() {
    m_actions->action("ScaleToFit1")->setChecked(true);
    seSize->setEnabled(false);
    m_state.scaleMode = ScaleMode::Fit;
    SettingsFile settings;
    write(settings, keys::ConvertScale, 1);
}

// ---------------------------------------------------------------------------------------
// Saving, clipboard and dragging

std::optional<LosslessTurn> TRotateF::losslessTurn() const {
    std::vector<std::uint8_t> bytes;
    try {
        bytes = readFileBytes(QFile::encodeName(m_path).toStdString());
    } catch (const std::exception&) {
        return std::nullopt;  // gone since: only the pixels on show can be saved
    }
    // Requires at least three bytes and the JPEG start-of-image marker FF D8.
    if (bytes.size() < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8) return std::nullopt;
    // With EXIF orientation off, the file is treated as orientation 1.
    const int stored = exifOrientation() ? readExifOrientation(bytes) : 1;
    const std::optional<int> orientation = losslessOrientation(m_state, stored);
    if (!orientation) return std::nullopt;
    return LosslessTurn{*orientation};
}

void TRotateF::save(SaveFormat format) {
    EditSaveRequest request;
    request.format = format;
    // Points at the shown picture rather than copying it.
    request.picture = &Image->picture();
    request.editedFile = m_path;
    // Only JPEG saves ask for a lossless turn.
    if (format == SaveFormat::Jpeg) request.lossless = losslessTurn();
    // The writing step runs inside a BusyCursor scope.
    request.whileWriting = [](const std::function<void()>& write) {
        const BusyCursor busy;
        write();
    };
    saveEditedPicture(request);
}

// Converts the shown picture to a QImage for the clipboard. A refused write throws, with
// kClipboardFailed as its message.
void TRotateF::CopyClipboard1Click() {
    if (!m_clipboardWriter(toQImage(Image->picture())))
        throw std::runtime_error(kClipboardFailed.toStdString());
}

}  // namespace olmo
