#include "app/MainP.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QSplitter>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app/HistMenu.h"
#include "codecs/JpegImage.h"
#include "codecs/Picture.h"
#include "codecs/PlaceholderPicture.h"
#include "codecs/SizeText.h"
#include "dialogs/RenameP.h"
#include "dialogs/SaveFolderP.h"
#include "imaging/Fit.h"
#include "imaging/Stretch.h"
#include "platform/ErrorHandler.h"
#include "platform/files/SafeFileOps.h"
#include "settings/InstallLayout.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"
#include "widgets/ShListbx.h"
#include "widgets/TImage.h"
#include "widgets/UiServices.h"

// The program's resources (tool-button icons) live in this static library.
static void initOlmoResources() {
    Q_INIT_RESOURCE(olmo);
}

namespace olmo {

namespace {

const QString kTitle = QStringLiteral("Olmo");
const QString kCaptionPrefix = QStringLiteral("Olmo   ");
const QString kMask = QStringLiteral("*.jpg;*.jpeg");
// The open commands' filters, as the file chooser shows them.
const QString kOpenFilter = QStringLiteral("JPEGファイル(*.jpg;*.jpeg)");
const QString kFolderOpenFilter = QStringLiteral("JPEGイメージ(*.jpg;*.jpeg)");
const QString kOpenTitle = QStringLiteral("開く");
const QString kChooseFolderTitle = QStringLiteral("フォルダを選択してください。");
const QColor kGrey(0x80, 0x80, 0x80);

constexpr int kToolBarHeight = 28;
constexpr int kStatusBarHeight = 19;
constexpr int kListWidth = 152;
constexpr int kSplitterWidth = 3;
constexpr int kBevel = 2;

JpegImage::Scale scaleFor(int denominator) {
    switch (denominator) {
        case 8:
            return JpegImage::Scale::Eighth;
        case 4:
            return JpegImage::Scale::Quarter;
        case 2:
            return JpegImage::Scale::Half;
        default:
            return JpegImage::Scale::Full;
    }
}

// The folder part of a file path: no trailing "/" except for the root.
QString folderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0) return QString();
    if (slash == 0) return QStringLiteral("/");
    return path.left(slash);
}

// A settings colour (0x00BBGGRR) as a QColor.
QColor colourFromSetting(int value) {
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

void setBackground(QWidget* widget, const QColor& colour) {
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, colour);
    widget->setPalette(pal);
    widget->setAutoFillBackground(true);
}

// The command-line argument as an absolute, clean path. Symbolic links are kept as given:
// the list shows the folder the user named.
QString normaliseStartFile(const QString& argument) {
    if (argument.isEmpty()) return argument;
    return QDir::cleanPath(QDir::current().absoluteFilePath(argument));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Status bar

TStatusBar::TStatusBar(const QList<int>& widths, QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 1, 0, 0);
    layout->setSpacing(2);
    for (int i = 0; i < widths.size(); ++i) {
        auto* panel = new QLabel(this);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setFixedWidth(widths[i]);
        panel->setTextFormat(Qt::PlainText);
        panel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        layout->addWidget(panel);
        m_panels.push_back(panel);
    }
    layout->addStretch(1);
}

// ---------------------------------------------------------------------------------------
// Construction

TMain::TMain(const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent), m_arguments(arguments) {
    initOlmoResources();
    setObjectName(QStringLiteral("Main"));
    setWindowTitle(kTitle);
    QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
    font.setPixelSize(12);
    setFont(font);
    createWidgets();
    createMenus();
    createToolBar();
    FormCreate();
}

TMain::~TMain() = default;

void TMain::createWidgets() {
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("ClientArea"));
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    plToolBar = new QFrame(central);
    plToolBar->setObjectName(QStringLiteral("plToolBar"));
    plToolBar->setFrameShape(QFrame::Panel);
    plToolBar->setFrameShadow(QFrame::Raised);
    plToolBar->setFixedHeight(kToolBarHeight);
    column->addWidget(plToolBar);

    Splitter1 = new QSplitter(Qt::Horizontal, central);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(kSplitterWidth);
    Splitter1->setChildrenCollapsible(false);
    column->addWidget(Splitter1, 1);

    PanelDummy = new QFrame(Splitter1);
    PanelDummy->setObjectName(QStringLiteral("PanelDummy"));
    PanelDummy->setFrameShape(QFrame::Panel);
    PanelDummy->setFrameShadow(QFrame::Sunken);
    PanelDummy->setLineWidth(kBevel);
    setBackground(PanelDummy, kGrey);
    auto* dummyLayout = new QVBoxLayout(PanelDummy);
    dummyLayout->setContentsMargins(0, 0, 0, 0);  // the frame is the bevel
    dummyLayout->setSpacing(0);

    Panel1 = new QWidget(PanelDummy);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    setBackground(Panel1, kGrey);
    Panel1->setContextMenuPolicy(Qt::CustomContextMenu);
    Panel1->installEventFilter(this);
    dummyLayout->addWidget(Panel1);

    Image1 = new TImage(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setContextMenuPolicy(Qt::CustomContextMenu);
    Image2 = new TImage(Panel1);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->hide();

    Panel2 = new QWidget(Splitter1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* listLayout = new QVBoxLayout(Panel2);
    listLayout->setContentsMargins(0, 0, 0, 0);
    ShellListBox1 = new TShellListBox(Panel2);
    ShellListBox1->setObjectName(QStringLiteral("ShellListBox1"));
    ShellListBox1->SetShowFullPath(false);
    ShellListBox1->SetShowIcon(false);
    ShellListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    ShellListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listLayout->addWidget(ShellListBox1);
    // The mask is set without filling: the list starts empty and gets a folder only when a
    // file is opened (an empty Directory would list the program's own folder).
    ShellListBox1->SetMask(kMask, false);

    Splitter1->addWidget(PanelDummy);
    Splitter1->addWidget(Panel2);
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    Splitter1->setSizes({keys::WindowWidth.def - kListWidth - kSplitterWidth, kListWidth});

    StatusBar1 = new TStatusBar({150, 150, 130, 50}, central);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFixedHeight(kStatusBarHeight);
    column->addWidget(StatusBar1);

    lblFilePath = new QLabel(central);
    lblFilePath->setObjectName(QStringLiteral("lblFilePath"));
    lblFilePath->hide();
    lblSaveFolder = new QLabel(QStringLiteral("-"), central);
    lblSaveFolder->setObjectName(QStringLiteral("lblSaveFolder"));
    lblSaveFolder->hide();

    setCentralWidget(central);

    connect(Image1, &TImage::MouseDown, this,
            guarded([this](Qt::MouseButton button, QPoint) { Image1MouseDown(button); }));
    connect(Image1, &TImage::DoubleClicked, this, guarded(this, &TMain::ShowRealSizeClick));
    connect(ShellListBox1, &TShellListBox::MouseDown, this,
            guarded([this](Qt::MouseButton button) { Image1MouseDown(button); }));
    connect(ShellListBox1, &TShellListBox::Clicked, this,
            guarded(this, &TMain::ShellListBox1Click));
    for (QWidget* w : {static_cast<QWidget*>(Panel1), static_cast<QWidget*>(Image1),
                       static_cast<QWidget*>(ShellListBox1)}) {
        connect(w, &QWidget::customContextMenuRequested, this,
                guarded([this, w](const QPoint& pos) { showPopup(w, pos); }));
    }
}

QAction* TMain::addItem(QMenu* menu, const char* name, const QString& caption,
                        void (TMain::*handler)(), const QKeySequence& shortcut) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        // Short-cuts act only while the main window itself is the active window.
        action->setShortcutContext(Qt::WindowShortcut);
    }
    if (handler) connect(action, &QAction::triggered, this, guarded(this, handler));
    return action;
}

void TMain::createMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));

    QMenu* file = bar->addMenu(QStringLiteral("ファイル(&F)"));
    file->setObjectName(QStringLiteral("File1"));
    addItem(file, "Open1", QStringLiteral("開く(&O)..."), &TMain::Open1Click,
            QKeySequence(Qt::CTRL | Qt::Key_O));
    addItem(file, "SetOpenFolder", QStringLiteral("指定して開く(&S)..."),
            &TMain::SetOpenFolderClick);
    HistoryList = addItem(file, "HistoryList", QStringLiteral("履歴から開く(&H)"), nullptr);
    file->addSeparator();
    addItem(file, "Delete1", QStringLiteral("削除(&D)"), &TMain::Delete1Click,
            QKeySequence(Qt::Key_Delete));
    addItem(file, "RenameFile1", QStringLiteral("名前の変更(&N)..."), &TMain::RenameFile1Click,
            QKeySequence(Qt::Key_F2));
    addItem(file, "RenameAll1", QStringLiteral("連番で名前変更(&R)..."), &TMain::RenameAll1Click);
    file->addSeparator();
    addItem(file, "Exit1", QStringLiteral("Olmo の終了(&X)"), &TMain::Exit1Click);

    QMenu* edit = bar->addMenu(QStringLiteral("編集(&E)"));
    edit->setObjectName(QStringLiteral("Edit1"));
    addItem(edit, "Copy1", QStringLiteral("コピー(&C)"), &TMain::Copy1Click,
            QKeySequence(Qt::CTRL | Qt::Key_C));
    addItem(edit, "NameChCopy1", QStringLiteral("名前を変更してコピー(&Y)..."),
            &TMain::NameChCopy1Click);
    addItem(edit, "GoTo1", QStringLiteral("移動(&M)"), &TMain::GoTo1Click,
            QKeySequence(Qt::CTRL | Qt::Key_M));
    edit->addSeparator();
    addItem(edit, "EditImage", QStringLiteral("画像の編集(&E)..."), &TMain::EditImageClick,
            QKeySequence(Qt::CTRL | Qt::Key_E));

    QMenu* view = bar->addMenu(QStringLiteral("表示(&V)"));
    view->setObjectName(QStringLiteral("Show1"));
    connect(view, &QMenu::aboutToShow, this, guarded(this, &TMain::Show1Click));
    ShowRealSize = addItem(view, "ShowRealSize", QStringLiteral("実サイズ表示(&V)"),
                           &TMain::ShowRealSizeClick);
    addItem(view, "FullImage", QStringLiteral("全画面表示(&F)"), &TMain::FullImageClick);
    view->addSeparator();
    QMenu* other = view->addMenu(QStringLiteral("登録ソフトで開く(&O)"));
    other->setObjectName(QStringLiteral("OtherSoft1"));
    OtherSoftName =
        addItem(other, "OtherSoftName", QStringLiteral("未登録"), &TMain::OtherSoftNameClick);
    OtherSoftName->setEnabled(false);
    view->addSeparator();
    QMenu* slide = view->addMenu(QStringLiteral("スライドショー(&S)"));
    slide->setObjectName(QStringLiteral("Slide1"));
    addItem(slide, "SlideStart1", QStringLiteral("開始(&S)"), &TMain::SlideStart1Click);
    slide->addSeparator();
    addItem(slide, "SlideOption1", QStringLiteral("オプション(&O)..."), &TMain::SlideOption1Click);
    view->addSeparator();
    addItem(view, "Refresh1", QStringLiteral("最新の情報に更新(&R)"), &TMain::Refresh1Click,
            QKeySequence(Qt::Key_F5));

    QMenu* settings = bar->addMenu(QStringLiteral("設定(&S)"));
    settings->setObjectName(QStringLiteral("Setting1"));
    addItem(settings, "SetOption", QStringLiteral("オプション(&O)..."), &TMain::SetOptionClick);
    settings->addSeparator();
    addItem(settings, "SetSoft1", QStringLiteral("外部ソフトの登録(&G)..."), &TMain::SetSoft1Click);
    addItem(settings, "SetWallPaper1", QStringLiteral("壁紙設定(&W)..."),
            &TMain::SetWallPaper1Click)
        ->setVisible(false);

    QMenu* folder = bar->addMenu(QStringLiteral("フォルダ(&D)"));
    folder->setObjectName(QStringLiteral("Folder1"));
    connect(folder, &QMenu::aboutToShow, this, guarded(this, &TMain::Folder1Click));
    addItem(folder, "SetFolder1", QStringLiteral("フォルダ設定(&F)..."), &TMain::SetFolder1Click,
            QKeySequence(Qt::CTRL | Qt::Key_F));
    folder->addSeparator();
    FolderList = folder->addMenu(QStringLiteral("フォルダリスト(&L)"));
    FolderList->setObjectName(QStringLiteral("FolderList"));

    QMenu* help = bar->addMenu(QStringLiteral("ヘルプ(&H)"));
    help->setObjectName(QStringLiteral("Help1"));
    addItem(help, "SearchforHelpOn1", QStringLiteral("ヘルプ(&H)..."),
            &TMain::SearchforHelpOn1Click, QKeySequence(Qt::Key_F1));
    help->addSeparator();
    addItem(help, "Version", QStringLiteral("ヴァージョン情報(&A)"), &TMain::VersionClick);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    addItem(PopupMenu1, "Open2", QStringLiteral("開く(&O)..."), &TMain::Open1Click);
    addItem(PopupMenu1, "SetOpenFolder2", QStringLiteral("指定して開く(&S)..."),
            &TMain::SetOpenFolderClick);
    PopupMenu1->addSeparator();
    addItem(PopupMenu1, "Copy2", QStringLiteral("コピー(&C)"), &TMain::Copy1Click);
    addItem(PopupMenu1, "NameChCopy2", QStringLiteral("名前を変更してコピー(&Y)..."),
            &TMain::NameChCopy1Click);
    addItem(PopupMenu1, "GoTo2", QStringLiteral("移動(&M)"), &TMain::GoTo1Click);
    PopupMenu1->addSeparator();
    addItem(PopupMenu1, "Delete2", QStringLiteral("削除(&D)"), &TMain::Delete1Click);
    addItem(PopupMenu1, "RenameFile2", QStringLiteral("名前の変更(&N)..."),
            &TMain::RenameFile1Click);
    PopupMenu1->addSeparator();
    addItem(PopupMenu1, "ShowRealSize2", QStringLiteral("実サイズ表示(&V)"),
            &TMain::ShowRealSizeClick);
    addItem(PopupMenu1, "FullImage2", QStringLiteral("全画面表示(&F)"), &TMain::FullImageClick);

    // The recent folders: read once here, saved when the window goes.
    HistoryMenu1 = new THistoryMenu(this);
    HistoryMenu1->setObjectName(QStringLiteral("HistoryMenu1"));
    HistoryMenu1->SetTargetMenuItem(HistoryList);
    connect(HistoryMenu1, &THistoryMenu::HistorySelected, this,
            guarded(this, &TMain::HistoryMenu1HistorySelected));
    HistoryMenu1->SetActive(true);
}

void TMain::createToolBar() {
    auto* row = new QHBoxLayout(plToolBar);
    row->setContentsMargins(3, 2, 3, 2);
    row->setSpacing(0);
    struct Button {
        const char* name;
        const char* icon;
        QString hint;
        void (TMain::*handler)();
    };
    const Button groups[][4] = {
        {{"sbOpenFile", "open", QStringLiteral("開く"), &TMain::Open1Click},
         {"sbSetOpenFolder", "open-folder", QStringLiteral("指定して開く"),
          &TMain::SetOpenFolderClick}},
        {{"sbCopy", "copy", QStringLiteral("コピー"), &TMain::Copy1Click},
         {"sbMove", "move", QStringLiteral("移動"), &TMain::GoTo1Click},
         {"sbDelete", "delete", QStringLiteral("削除"), &TMain::Delete1Click},
         {"sbEdit", "edit", QStringLiteral("画像の編集"), &TMain::EditImageClick}},
        {{"sbReal", "real-size", QStringLiteral("実サイズ表示"), &TMain::ShowRealSizeClick},
         {"sbFull", "full-screen", QStringLiteral("全画面表示"), &TMain::FullImageClick}},
        {{"sbSlide", "slideshow", QStringLiteral("スライドショー"), &TMain::SlideStart1Click}},
        {{"sbRefresh", "options", QStringLiteral("オプション"), &TMain::SetOptionClick}},
    };
    bool first = true;
    for (const auto& group : groups) {
        if (!first) {
            auto* line = new QFrame(plToolBar);
            line->setFrameShape(QFrame::VLine);
            line->setFrameShadow(QFrame::Sunken);
            line->setFixedSize(8, 22);
            row->addWidget(line);
        }
        first = false;
        for (const Button& b : group) {
            if (!b.name) break;
            auto* button = new QToolButton(plToolBar);
            button->setObjectName(QString::fromLatin1(b.name));
            button->setAutoRaise(true);
            button->setFixedSize(23, 22);
            button->setIconSize(QSize(16, 16));
            button->setIcon(QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(b.icon))));
            button->setToolTip(b.hint);
            button->setFocusPolicy(Qt::NoFocus);
            connect(button, &QToolButton::clicked, this, guarded(this, b.handler));
            row->addWidget(button);
        }
    }
    row->addStretch(1);
}

// ---------------------------------------------------------------------------------------
// Form events

void TMain::FormCreate() {
    const SettingsFile settings;
    // The client area is everything below the menu bar.
    const int menuHeight = menuBar()->sizeHint().height();
    const QRect screenRect = screen() ? screen()->geometry() : QRect(0, 0, 1024, 768);
    const StoredPlacement placement =
        readPlacement(settings, keys::MainWindowPlacement, screenRect.size(), [&](QSize client) {
            resize(client.width(), client.height() + menuHeight);
            return size();
        });
    if (placement.maximised) {
        // Un-maximising comes back to the design size, centred.
        resize(keys::WindowWidth.def, keys::WindowHeight.def + menuHeight);
        move(centredPosition(screenRect.width(), width()),
             centredPosition(screenRect.height(), height()));
        setWindowState(windowState() | Qt::WindowMaximized);
    } else {
        move(placement.bounds.topLeft());
    }

    const int frameColour = read(settings, keys::WindowFrameColor);
    if (frameColour != keys::kNoColor) setFrameColor(colourFromSetting(frameColour));

    const QString saveFolder = read(settings, keys::SaveFolderPath);
    if (!saveFolder.isEmpty()) lblSaveFolder->setText(saveFolder);

    FPreQuality = read(settings, keys::WindowPreQuality);
    FAdjustSize = read(settings, keys::WindowAdjustSize);

    // Enter shows the real size, from the main window only (its short-cuts are window-wide).
    // Both Enter keys; the first is the one the menu shows ("Enter").
    ShowRealSize->setShortcuts({QKeySequence(Qt::Key_Enter), QKeySequence(Qt::Key_Return)});
    ShowRealSize->setShortcutContext(Qt::WindowShortcut);

    setAcceptDrops(true);
    FFirstShow = true;
}

void TMain::setFrameColor(const QColor& colour) {
    setBackground(Panel1, colour);
    setBackground(PanelDummy, colour);
}

void TMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (FFirstShow) {
        FFirstShow = false;
        runGuarded([this] { FormShow(); });
    }
}

void TMain::FormShow() {
    if (m_arguments.isEmpty() || m_arguments.first().isEmpty()) return;
    // The layout must have given the preview area its size before the picture is fitted.
    if (QLayout* l = layout()) l->activate();
    QCoreApplication::sendPostedEvents();
    FStartFile = normaliseStartFile(m_arguments.first());
    loadPreview(FStartFile);
    FCurrentFolder = folderOf(FStartFile);
    ShellListBox1->SetDirectory(FCurrentFolder);
    setWindowTitle(kCaptionPrefix + FCurrentFolder);
    setTotalStatus();
    AddHistory(FCurrentFolder);
    lblFilePath->setText(FStartFile);
    SettingsFile settings;
    SettingsFile::Batch batch(settings);
    write(settings, keys::BrowseOpenDir, FCurrentFolder);
    write(settings, keys::BrowseMain, FCurrentFolder);
    batch.commit();
}

void TMain::closeEvent(QCloseEvent* event) {
    // The close is always allowed; a failed settings write has been reported by then.
    runGuarded([this] { FormCloseQuery(); });
    event->accept();
}

bool TMain::FormCloseQuery() {
    SettingsFile settings;
    // One rewrite of the file for all the keys of the close.
    SettingsFile::Batch batch(settings);
    const QSize client(width(), height() - menuBar()->height());
    writePlacement(settings, keys::MainWindowPlacement, isMaximized(), QRect(pos(), client));
    write(settings, keys::BrowseMain, QString());
    batch.commit();
    return true;
}

bool TMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Panel1) {
        if (event->type() == QEvent::Resize)
            runGuarded([this] { Panel1Resize(); });
        else if (event->type() == QEvent::MouseButtonDblClick)
            runGuarded([this] { ShowRealSizeClick(); });
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMain::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TMain::dropEvent(QDropEvent* event) {
    event->acceptProposedAction();
    QString first;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile()) {
            first = url.toLocalFile();
            break;
        }
    }
    if (first.isEmpty()) return;
    runGuarded([this, &first] {
        FStartFile = normaliseStartFile(first);
        openChosenFile(FStartFile, true);
    });
}

// ---------------------------------------------------------------------------------------
// Open commands

QString TMain::runOpenDialog(const QString& initialDir, const QString& filter) {
    hide();
    QString chosen;
    try {
        chosen = ui().openFile(kOpenTitle, initialDir, filter);
    } catch (...) {
        OpenImageDialog1Close();
        throw;
    }
    OpenImageDialog1Close();
    return chosen;
}

void TMain::OpenImageDialog1Close() {
    show();
    repaint();
}

void TMain::runOpenSequence(const QString& initialDir, const QString& filter, bool writeOpenDir) {
    const QString chosen = runOpenDialog(initialDir, filter);
    if (chosen.isEmpty()) return;
    openChosenFile(QDir::cleanPath(chosen), writeOpenDir);
}

void TMain::openChosenFile(const QString& path, bool writeOpenDir) {
    loadPreview(path);
    QCoreApplication::processEvents();  // the preview repaints before the list is filled
    FCurrentFolder = folderOf(path);
    lblFilePath->setText(path);
    ShellListBox1->SetDirectory(FCurrentFolder);
    setWindowTitle(kCaptionPrefix + FCurrentFolder);
    setTotalStatus();
    StatusBar1->setPanelText(1, QStringLiteral(" %1×%2 Pixels").arg(FImageWidth).arg(FImageHeight));
    StatusBar1->setPanelText(2, QStringLiteral(" ") + FileSizeText(path));
    AddHistory(FCurrentFolder);
    SettingsFile settings;
    SettingsFile::Batch batch(settings);
    if (writeOpenDir) write(settings, keys::BrowseOpenDir, FCurrentFolder);
    write(settings, keys::BrowseMain, FCurrentFolder);
    batch.commit();
}

void TMain::Open1Click() {
    runOpenSequence(read(SettingsFile(), keys::BrowseOpenDir), kOpenFilter, true);
}

void TMain::SetOpenFolderClick() {
    QString folder = read(SettingsFile(), keys::BrowseOpenDir);
    if (!ChooseFolder(kChooseFolderTitle, folder)) return;
    runOpenSequence(folder, kFolderOpenFilter, true);
}

bool TMain::ChooseFolder(const QString& title, QString& folder) {
    QString chosen = ui().chooseFolder(title, folder);
    if (chosen.isEmpty()) return false;
    chosen = QDir::cleanPath(chosen);
    if (chosen.size() > 1 && chosen.endsWith(u'/')) chosen.chop(1);
    folder = chosen;
    return true;
}

void TMain::Refresh1Click() {
    if (ShellListBox1->count() == 0) return;
    ShellListBox1->FillList();
    setTotalStatus();
    StatusBar1->setPanelText(1, QString());
    StatusBar1->setPanelText(2, QString());
}

void TMain::ShellListBox1Click() {
    const QString clicked = ShellListBox1->ClickedFile();
    if (!clicked.isEmpty() && QFileInfo(clicked).isFile()) {
        loadPreview(clicked);
        StatusBar1->setPanelText(0, QStringLiteral(" Count： %1/%2")
                                        .arg(ShellListBox1->currentRow() + 1)
                                        .arg(ShellListBox1->count()));
        showFileStatus(clicked);
        lblFilePath->setText(clicked);
        return;
    }
    ui().information(QStringLiteral("ファイルは存在しません。リストの情報を更新します。"));
    ShellListBox1->FillList();
    lblFilePath->setText(QString());
    Image1->clearPicture();
    setTotalStatus();
    StatusBar1->setPanelText(1, QString());
    StatusBar1->setPanelText(2, QString());
}

void TMain::setTotalStatus() {
    StatusBar1->setPanelText(0, QStringLiteral(" Total： %1 files").arg(ShellListBox1->count()));
}

void TMain::showFileStatus(const QString& path) {
    StatusBar1->setPanelText(1, QStringLiteral(" %1×%2 Pixels").arg(FImageWidth).arg(FImageHeight));
    StatusBar1->setPanelText(2, QStringLiteral(" ") + FileSizeText(path));
}

// ---------------------------------------------------------------------------------------
// Preview

void TMain::loadPreview(const QString& path) {
    if (FPreQuality)
        LoadPreviewQuality(path);
    else
        LoadPreviewFast(path);
    CenterImage(Image1, PanelDummy);
}

void TMain::showPlaceholder() {
    Image1->setPicture(fileBmpPlaceholder());
    FImageWidth = 0;
    FImageHeight = 0;
}

JpegImage TMain::openPreviewJpeg(const QString& path) {
    JpegImage jpeg;
    jpeg.loadFromFile(QFile::encodeName(path).toStdString());
    FImageWidth = jpeg.fullWidth();
    FImageHeight = jpeg.fullHeight();
    return jpeg;
}

void TMain::LoadPreviewQuality(const QString& path) {
    Image1->clearPicture();
    try {
        JpegImage jpeg = openPreviewJpeg(path);
        const PreviewFit fit = fitPreviewQuality({jpeg.fullWidth(), jpeg.fullHeight()},
                                                 {Panel1->width(), Panel1->height()});
        jpeg.setScale(scaleFor(fit.denominator));
        Bitmap bitmap = jpeg.decode();
        bitmap.convertTo24();
        ResizeBitmap(bitmap, fit.shown.width, fit.shown.height);
        Image1->setPicture(std::move(bitmap));
    } catch (const std::exception&) {
        showPlaceholder();
    }
}

void TMain::LoadPreviewFast(const QString& path) {
    Image1->clearPicture();
    try {
        JpegImage jpeg = openPreviewJpeg(path);
        const PreviewFit fit = fitPreviewFast({jpeg.fullWidth(), jpeg.fullHeight()},
                                              {Panel1->width(), Panel1->height()});
        jpeg.setScale(scaleFor(fit.denominator));
        Bitmap decoded = jpeg.decode();
        decoded.convertTo24();
        const PixelSize shown = fit.shown;
        if (decoded.width() == shown.width && decoded.height() == shown.height) {
            Image1->setPicture(std::move(decoded));
        } else {
            Bitmap stretched(shown.width, shown.height);
            stretchDraw(decoded, stretched, Rect{0, 0, shown.width, shown.height});
            Image1->setPicture(std::move(stretched));
        }
    } catch (const std::exception&) {
        showPlaceholder();
    }
}

void TMain::CenterImage(QWidget* image, QWidget* panel) {
    // The picture's size, not the widget's: an empty image has no size.
    auto* timage = qobject_cast<TImage*>(image);
    const int w = timage ? timage->picture().width() : image->width();
    const int h = timage ? timage->picture().height() : image->height();
    // Integer division truncates toward zero, as the placement rule wants.
    image->move((panel->width() - w - 2 * kBevel) / 2, (panel->height() - h - 2 * kBevel) / 2);
}

void TMain::Panel1Resize() {
    CenterImage(Image1, PanelDummy);
}

QString TMain::FileSizeText(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() || info.isDir()) return QString();
    const QLocale locale;
    return QString::fromStdString(fileSizeText(info.size(), locale.groupSeparator().toStdString(),
                                               locale.decimalPoint().toStdString()));
}

void TMain::Image1MouseDown(Qt::MouseButton button) {
    if (lblFilePath->text().isEmpty() || !Image1->hasPicture())
        m_popupAuto = false;
    else if (button == Qt::RightButton)
        m_popupAuto = true;
}

void TMain::showPopup(QWidget* source, const QPoint& pos) {
    if (!m_popupAuto) return;
    PopupMenu1->popup(source->mapToGlobal(pos));
}

void TMain::LoadImageFile(const QString& path, TImage* image) {
    image->clearPicture();
    const std::string file = QFile::encodeName(path).toStdString();
    try {
        JpegImage jpeg;
        jpeg.loadFromFile(file);
        Bitmap bitmap = jpeg.decode();
        bitmap.convertTo24();
        image->setPicture(std::move(bitmap));
        return;
    } catch (const std::exception&) {
    }
    try {
        Picture picture;
        picture.loadFromFile(file);
        Bitmap bitmap(picture.width(), picture.height());
        picture.draw(bitmap, Rect{0, 0, picture.width(), picture.height()});
        image->setPicture(std::move(bitmap));
    } catch (const std::exception&) {
        // Neither a JPEG nor any other picture we read: the image stays empty.
    }
}

void TMain::LoadFittedToScreen(const QString& path, TImage* image) {
    Picture picture;
    try {
        picture.loadFromFile(QFile::encodeName(path).toStdString());
    } catch (const std::exception&) {
        image->clearPicture();
        ui().warning(QStringLiteral("不正なファイルです。"));
        return;
    }
    image->clearPicture();
    const QSize screenSize = screen() ? screen()->size() : QSize(1024, 768);
    const PixelSize fit =
        fitToScreen({picture.width(), picture.height()}, {screenSize.width(), screenSize.height()});
    Bitmap bitmap(fit.width, fit.height);
    picture.draw(bitmap, Rect{0, 0, fit.width, fit.height});
    image->setPicture(std::move(bitmap));
}

QRect TMain::WorkArea() const {
    const QScreen* s = screen();
    return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

void TMain::AddHistory(const QString& folder) {
    HistoryMenu1->AddHistory(folder);
}

void TMain::HistoryMenu1HistorySelected(const QString& FileName) {
    if (!QFileInfo(FileName).isDir()) {
        ui().information(QStringLiteral("指定されたフォルダは存在しません。確認して下さい。"));
        return;
    }
    // As the open command, except that the dialog's start folder is not stored.
    runOpenSequence(FileName, kFolderOpenFilter, false);
}

// ---------------------------------------------------------------------------------------
// Help

void TMain::SearchforHelpOn1Click() {
    const QString manual = manualPathFor(QCoreApplication::applicationFilePath());
    if (!QFileInfo(manual).isFile()) {
        ui().warning(QStringLiteral("ヘルプファイルが見つかりません。\n%1").arg(manual));
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(manual));
}

void TMain::VersionClick() {
    ui().information(QStringLiteral("Olmo 1.10\nJPEG 画像ビューア・整理ツール\nQt %1")
                         .arg(QLatin1String(qVersion())));
}

void TMain::Exit1Click() {
    close();
}

// ---------------------------------------------------------------------------------------
// Commands of later changes. Each runs from its menu item, short-cut and tool button
// already; their work is added with the windows and dialogs they belong to.

// ---------------------------------------------------------------------------------------
// File commands

namespace {

std::string localPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

bool fileExists(const QString& path) {
    return QFileInfo(path).isFile();
}

// The extension of a path with its dot ("" when none), as the new-name commands keep it.
QString extensionWithDot(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot >= 0 ? name.mid(dot) : QString();
}

// A name typed for a file must stay a name: no folder part.
bool isPlainName(const QString& name) {
    return !name.contains(u'/') && name != u"." && name != u"..";
}

const QString kNewNamePrompt = QStringLiteral("新しいファイル名を入力して下さい(拡張子不要）");
const QString kNameExists =
    QStringLiteral("指定されたファイル名は既に存在します。設定し直して下さい。　");

}  // namespace

int TMain::ShellFileOperation(const QStringList& paths, const QString& destination,
                              FileOperation operation) {
    return olmo::ShellFileOperation(paths, destination, operation);
}

QStringList TMain::selectedPaths() const {
    QStringList paths;
    for (int i = 0; i < ShellListBox1->count(); ++i)
        if (ShellListBox1->item(i)->isSelected()) paths << ShellListBox1->item(i)->text();
    return paths;
}

void TMain::clearCurrentFile() {
    lblFilePath->setText(QString());
    Image1->clearPicture();
    setTotalStatus();
    StatusBar1->setPanelText(1, QString());
    StatusBar1->setPanelText(2, QString());
}

void TMain::refreshAfterRemoval() {
    ShellListBox1->setUpdatesEnabled(false);
    ShellListBox1->FillList();
    ShellListBox1->setUpdatesEnabled(true);
    clearCurrentFile();
}

bool TMain::checkSaveFolder() const {
    const QString folder = lblSaveFolder->text();
    if (folder.isEmpty()) {
        ui().information(QStringLiteral("コピー・移動用のフォルダが設定されていません。　"));
        return false;
    }
    if (!QFileInfo(folder).isDir()) {
        ui().information(QStringLiteral("保存用のフォルダが存在しません。確認して下さい。　"));
        return false;
    }
    return true;
}

void TMain::Delete1Click() {
    const QString current = lblFilePath->text();
    if (current.isEmpty()) return;
    const QStringList selected = selectedPaths();
    if (selected.isEmpty()) {
        if (!fileExists(current)) return;
        ShellFileOperation({current}, QString(), FileOperation::Delete);
        if (!QFileInfo::exists(current)) refreshAfterRemoval();
        return;
    }
    ShellListBox1->setUpdatesEnabled(false);
    ShellFileOperation(selected, QString(), FileOperation::Delete);
    ShellListBox1->setUpdatesEnabled(true);
    const bool anyGone = std::any_of(selected.begin(), selected.end(),
                                     [](const QString& p) { return !QFileInfo::exists(p); });
    if (anyGone) refreshAfterRemoval();
}

void TMain::GoTo1Click() {
    const QString current = lblFilePath->text();
    if (current.isEmpty() || !checkSaveFolder()) return;
    const QString destination = lblSaveFolder->text();
    const QStringList selected = selectedPaths();
    if (selected.isEmpty()) {
        if (!fileExists(current)) return;
        if (ShellFileOperation({current}, destination, FileOperation::Move) == 0) {
            ShellListBox1->FillList();
        } else if (!QFileInfo::exists(current)) {
            ShellListBox1->FillList();  // it went after all: never list a file that is gone
        }
        clearCurrentFile();
        return;
    }
    ShellListBox1->setUpdatesEnabled(false);
    const int result = ShellFileOperation(selected, destination, FileOperation::Move);
    ShellListBox1->setUpdatesEnabled(true);
    if (result != 0) {
        // Some files may have moved before a refusal or a cancel: the list must not keep them.
        const bool anyGone = std::any_of(selected.begin(), selected.end(),
                                         [](const QString& p) { return !QFileInfo::exists(p); });
        if (anyGone) refreshAfterRemoval();
        return;
    }
    if (selected.size() > 10) {
        ShellListBox1->FillList();
    } else {
        for (const QString& moved : selected) {
            for (int i = ShellListBox1->count() - 1; i >= 0; --i) {
                if (ShellListBox1->item(i)->text() == moved) delete ShellListBox1->takeItem(i);
            }
        }
    }
    clearCurrentFile();
}

void TMain::Copy1Click() {
    const QString current = lblFilePath->text();
    if (current.isEmpty() || !checkSaveFolder()) return;
    const QStringList selected = selectedPaths();
    if (selected.isEmpty()) {
        if (fileExists(current))
            ShellFileOperation({current}, lblSaveFolder->text(), FileOperation::Copy);
        return;
    }
    ShellFileOperation(selected, lblSaveFolder->text(), FileOperation::Copy);
}

void TMain::NameChCopy1Click() {
    const QString current = lblFilePath->text();
    if (current.isEmpty() || !checkSaveFolder() || !fileExists(current)) return;
    const auto answer = ui().inputText(
        QStringLiteral("名前を変更してコピー： ") + QFileInfo(current).fileName(), kNewNamePrompt);
    if (!answer || answer->isEmpty()) return;
    if (!isPlainName(*answer)) {
        ui().information(QStringLiteral("ファイル名に \"/\" は使えません。"));
        return;
    }
    QString folder = lblSaveFolder->text();
    if (!folder.endsWith(u'/')) folder += u'/';
    const QString target = folder + *answer + extensionWithDot(current);
    if (QFileInfo::exists(target)) {
        ui().information(kNameExists);
        return;
    }
    if (const auto error = files::copyFileNoReplace(localPath(current), localPath(target))) {
        ui().warning(QStringLiteral("コピーできませんでした。\n%1")
                         .arg(QString::fromStdString(files::describe(localPath(target), error))));
    }
}

void TMain::RenameFile1Click() {
    const QString current = lblFilePath->text();
    if (current.isEmpty() || !fileExists(current)) return;
    const auto answer = ui().inputText(
        QStringLiteral("名前の変更： ") + QFileInfo(current).fileName(), kNewNamePrompt);
    if (!answer || answer->isEmpty()) return;
    if (!isPlainName(*answer)) {
        ui().information(QStringLiteral("ファイル名に \"/\" は使えません。"));
        return;
    }
    const QString newPath = ShellListBox1->Directory() + *answer + extensionWithDot(current);
    if (QFileInfo::exists(newPath)) {
        ui().information(kNameExists);
        return;
    }
    if (const auto error = files::renameNoReplace(localPath(current), localPath(newPath))) {
        ui().warning(QStringLiteral("名前を変更できませんでした。\n%1")
                         .arg(QString::fromStdString(files::describe(localPath(current), error))));
        return;
    }
    const int row = ShellListBox1->currentRow();
    if (!ShellListBox1->selectedItems().isEmpty() && row >= 0) {
        ShellListBox1->item(row)->setText(newPath);
    } else {
        ShellListBox1->FillList();
    }
    lblFilePath->setText(newPath);
}

void TMain::RenameAll1Click() {
    if (ShellListBox1->count() == 0) {
        ui().information(QStringLiteral("フォルダを選択して下さい。　"));
        return;
    }
    TRename dialog(this, [this] { refreshAfterRemoval(); });
    dialog.ShellListBox2->SetDirectory(ShellListBox1->Directory());
    dialog.exec();
}

void TMain::Folder1Click() {
    const SettingsFile ini;
    const int index = read(ini, keys::SaveFolderIndex);
    const int checkedSlot = (index >= 0 && index < keys::kSaveFolderCount) ? index + 1 : 0;
    FolderList->clear();
    // The radio group of the previous opening goes with its items.
    qDeleteAll(FolderList->findChildren<QActionGroup*>(Qt::FindDirectChildrenOnly));
    auto* group = new QActionGroup(FolderList);
    group->setExclusive(true);
    for (int n = 1; n <= keys::kSaveFolderCount; ++n) {
        const QString path = read(ini, keys::SaveFolderPaths[n - 1]);
        if (path.isEmpty()) continue;
        QAction* item = FolderList->addAction(path);
        item->setCheckable(true);
        item->setActionGroup(group);
        item->setChecked(n == checkedSlot);
        connect(item, &QAction::triggered, this,
                guarded([this, item] { FolderListItemClick(item); }));
    }
}

void TMain::FolderListItemClick(QAction* item) {
    const int position = static_cast<int>(FolderList->actions().indexOf(item));
    if (position < 0) return;
    item->setChecked(true);
    SettingsFile ini;
    write(ini, keys::SaveFolderIndex, position);
    write(ini, keys::SaveFolderPath, item->text());
    lblSaveFolder->setText(item->text());
}

void TMain::SetFolder1Click() {
    TSaveFolder dialog(this, lblSaveFolder);
    dialog.exec();
}

// ---------------------------------------------------------------------------------------
// Hand-offs to the other windows

// The windows these commands open are not in this version: say so instead of doing nothing.
void TMain::notAvailableYet() {
    ui().information(QStringLiteral("この機能はまだありません。"));
}

void TMain::EditImageClick() {
    notAvailableYet();
}
void TMain::ShowRealSizeClick() {
    notAvailableYet();
}
void TMain::FullImageClick() {
    notAvailableYet();
}
void TMain::SlideStart1Click() {
    notAvailableYet();
}
void TMain::SlideOption1Click() {
    notAvailableYet();
}
void TMain::SetOptionClick() {
    notAvailableYet();
}
void TMain::SetSoft1Click() {
    notAvailableYet();
}
void TMain::SetWallPaper1Click() {
    notAvailableYet();
}

void TMain::Show1Click() {
    FOtherSoftPath = read(SettingsFile(), keys::OtherSoftPath);
    OtherSoftName->setEnabled(!FOtherSoftPath.isEmpty());
    OtherSoftName->setText(FOtherSoftPath.isEmpty() ? QStringLiteral("未登録")
                                                    : QFileInfo(FOtherSoftPath).fileName());
}

void TMain::OtherSoftNameClick() {
    const QString current = lblFilePath->text();
    if (current.isEmpty() || !fileExists(current)) return;
    if (!QFileInfo(FOtherSoftPath).isFile()) {
        ui().information(QStringLiteral("指定されたソフトは存在しません。確認して下さい。　"));
        return;
    }
    // The picture is one argument: a path with spaces is never split, nor seen by a shell.
    QProcess::startDetached(FOtherSoftPath, {current});
}

}  // namespace olmo
