/*
 * The program's main window: it builds the preview pane, the file list, the status bar, the menus
 * and the tool bar, and ties them to a BrowseSession that holds the folder, its files, the current
 * file and the save folder. The session's signals refill the list and clear the preview, and
 * selecting in the list moves the session. Each open path (dialog, command line, drop, history)
 * sets the current file, then the folder, then loads the preview and records the folder in the
 * history menu and the settings file. Other windows are made through a WindowRouter from factories
 * registered in the constructor, and full-size pictures arrive through a PictureService, either at
 * once or later through its ready signal.
 */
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
#include <QScreen>
#include <QSplitter>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app/HistMenu.h"
#include "app/OptionDialogs.h"
#include "app/WindowRouter.h"
#include "codecs/SizeText.h"
#include "dialogs/RenameP.h"
#include "dialogs/SaveFolderP.h"
#include "dialogs/WallPaperP.h"
#include "editor/RotateP.h"
#include "model/ExternalProgram.h"
#include "platform/BusyCursor.h"
#include "platform/ErrorHandler.h"
#include "settings/InstallLayout.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"
#include "viewers/OpenImage.h"
#include "viewers/PrevForm.h"
#include "viewers/SlideForm.h"
#include "widgets/ActionTable.h"
#include "widgets/PreviewPane.h"
#include "widgets/SaveFolderMenu.h"
#include "widgets/ShListbx.h"
#include "widgets/StatusBar.h"
#include "widgets/TImage.h"
#include "widgets/ToolBarArea.h"
#include "widgets/UiServices.h"

// The program's resources (tool-button icons) live in this static library.
static void initOlmoResources() {
    // Q_INIT_RESOURCE has to be used outside any namespace, so it sits in this free function,
    // which the constructor calls before any tool button wants an icon.
    Q_INIT_RESOURCE(olmo);
}

namespace olmo {

namespace {

const QString kTitle = QStringLiteral("Olmo");
// The title while browsing is this prefix followed by the current folder.
const QString kCaptionPrefix = QStringLiteral("Olmo   ");
// The open commands' filters, as the file chooser shows them.
const QString kOpenFilter = QStringLiteral("JPEGファイル(*.jpg;*.jpeg)");
const QString kFolderOpenFilter = QStringLiteral("JPEGイメージ(*.jpg;*.jpeg)");
const QString kOpenTitle = QStringLiteral("開く");
const QString kChooseFolderTitle = QStringLiteral("フォルダを選択してください。");

// All four sizes are in pixels: tool bar and status bar heights, the file list's starting width
// and the splitter handle's width.
constexpr int kToolBarHeight = 28;
constexpr int kStatusBarHeight = 19;
constexpr int kListWidth = 152;
constexpr int kSplitterWidth = 3;

// The folder part of a file path: no trailing "/" except for the root.
QString folderOf(const QString& path) {
    // For example "/a/b.jpg" gives "/a", "/b.jpg" gives "/", and "b.jpg", having no slash, gives
    // an empty folder.
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0) return QString();
    if (slash == 0) return QStringLiteral("/");
    return path.left(slash);
}

// A settings colour (0x00BBGGRR) as a QColor.
QColor colourFromSetting(int value) {
    // Red comes from the low byte and blue from the third: 0x00336699 gives red 0x99, green 0x66,
    // blue 0x33.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// The command-line argument as an absolute, clean path. Symbolic links are kept as given:
// the list shows the folder the user named.
QString normaliseStartFile(const QString& argument) {
    if (argument.isEmpty()) return argument;
    // A relative argument is resolved against the current directory and ".." is removed by text
    // alone: "../x/./a.jpg" run from /home/u becomes /home/x/a.jpg.
    return QDir::cleanPath(QDir::current().absoluteFilePath(argument));
}

bool fileExists(const QString& path) {
    // Folders and missing paths both give false.
    return QFileInfo(path).isFile();
}

}  // namespace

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
    // The picture service is a child of the window, so the window's destruction ends it.
    m_pictures = new PictureService(this);
    // The router keeps the session and the options to hand to each factory; a factory registered
    // below is called when its window is opened.
    m_router = new WindowRouter(this, m_session, m_options);
    registerOptionDialogs(*m_router);
    m_router->registerWindow(WindowRouter::Window::RealSize,
                             [](QWidget* owner, BrowseSession&, Options&) -> QWidget* {
                                 return new TPreviewForm(owner);
                             });
    m_router->registerWindow(WindowRouter::Window::Editor,
                             [](QWidget* owner, BrowseSession&, Options& options) -> QWidget* {
                                 return new TRotateF(owner, &options);
                             });
    // The open commands' dialog, with its C&atalog button running the catalogue.
    setOpenImageRunner([this](const QString& title, const QString& dir, const QString& filter) {
        return runOpenImageDialog(this, title, dir, filter, m_options.exifOrientation(),
                                  [this](QWidget* owner, const QString& folder) {
                                      return runCatalogue(owner, folder).accepted;
                                  });
    });
    // The full-screen view and the slideshow share the application's one window.
    for (const auto window : {WindowRouter::Window::FullScreen, WindowRouter::Window::Slideshow})
        m_router->registerWindow(window, [](QWidget*, BrowseSession&, Options&) -> QWidget* {
            return TSlideForm::obtain();
        });
    m_router->registerWindow(WindowRouter::Window::WallPaper,
                             [](QWidget* owner, BrowseSession& session, Options& options) {
                                 runWallPaperForm(owner, session.currentFile(),
                                                  options.exifOrientation());
                                 // The wall-paper form is run from inside the factory, so the
                                 // router gets no window back.
                                 return static_cast<QWidget*>(nullptr);
                             });
    // The order matters: the actions use the widgets' handlers, the menus and the tool bar are
    // filled from the actions, the session's signals need the list and labels, and FormCreate
    // reads the settings last, once the preview exists.
    createWidgets();
    createActions();
    createMenus();
    createToolBar();
    connectSession();
    FormCreate();
}

// The other windows go before the session they show.
TMain::~TMain() {
    // The runner is cleared before anything else because its lambda captures this; the router is
    // deleted here by hand instead of waiting for member destruction.
    setOpenImageRunner({});
    delete m_router;
}

void TMain::createWidgets() {
    // The area supplies the central widget, its vertical layout and the panel the tool buttons go
    // in.
    const ToolBarArea area = createToolBarArea(this, kToolBarHeight);
    QWidget* central = area.central;
    QVBoxLayout* column = area.column;
    plToolBar = area.toolBar;

    m_splitter = new QSplitter(Qt::Horizontal, central);
    m_splitter->setObjectName(QStringLiteral("Splitter1"));
    m_splitter->setHandleWidth(kSplitterWidth);
    // With collapsing off, neither the preview nor the list can be dragged down to nothing.
    m_splitter->setChildrenCollapsible(false);
    column->addWidget(m_splitter, 1);

    Preview = new PreviewPane(m_splitter, m_pictures);
    Image1 = Preview->image();

    m_listPanel = new QWidget(m_splitter);
    m_listPanel->setObjectName(QStringLiteral("Panel2"));
    auto* listLayout = new QVBoxLayout(m_listPanel);
    listLayout->setContentsMargins(0, 0, 0, 0);
    ShellListBox1 = new TShellListBox(m_listPanel);
    ShellListBox1->setObjectName(QStringLiteral("ShellListBox1"));
    ShellListBox1->SetShowFullPath(false);
    ShellListBox1->SetShowIcon(false);
    ShellListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    ShellListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listLayout->addWidget(ShellListBox1);
    // The list shows the session's files; it never reads a folder itself.
    ShellListBox1->SetMask(m_session.mask(), false);

    m_splitter->addWidget(Preview);
    m_splitter->addWidget(m_listPanel);
    // When the window widens, all the extra width goes to the preview and the list keeps its
    // width.
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 0);
    // The starting split gives the preview the design window width less the list and the handle.
    m_splitter->setSizes({keys::WindowWidth.def - kListWidth - kSplitterWidth, kListWidth});

    // Four panels; panel 0 shows the file count, 1 the picture's pixel size and 2 the file size.
    StatusBar1 = new TStatusBar({150, 150, 130, 50}, central);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFixedHeight(kStatusBarHeight);
    column->addWidget(StatusBar1);

    // Both labels stay hidden and only hold text: the current path, and the save folder that the
    // slideshow later reads as its copy destination.
    lblFilePath = new QLabel(central);
    lblFilePath->setObjectName(QStringLiteral("lblFilePath"));
    lblFilePath->hide();
    lblSaveFolder = new QLabel(m_session.saveFolder(), central);
    lblSaveFolder->setObjectName(QStringLiteral("lblSaveFolder"));
    lblSaveFolder->hide();

    setCentralWidget(central);

    connect(Preview, &PreviewPane::pictureMouseDown, this, guarded(this, &TMain::Image1MouseDown));
    connect(Preview, &PreviewPane::doubleClicked, this, guarded(this, &TMain::ShowRealSizeClick));
    connect(Preview, &PreviewPane::contextMenuRequested, this, guarded(this, &TMain::showPopup));
    connect(ShellListBox1, &TShellListBox::MouseDown, this, guarded(this, &TMain::Image1MouseDown));
    connect(ShellListBox1, &TShellListBox::Clicked, this,
            guarded(this, &TMain::ShellListBox1Click));
    // The list itself is passed as the source, so the popup is placed from the list's own
    // coordinates.
    connect(ShellListBox1, &QWidget::customContextMenuRequested, this,
            guarded([this](const QPoint& pos) { showPopup(ShellListBox1, pos); }));
}

void TMain::connectSession() {
    // The list shows the session's entries; selecting in the list selects in the session.
    connect(&m_session, &BrowseSession::filesChanged, this, [this] {
        // Every change of the session's file list replaces the list box's entries in full.
        ShellListBox1->SetEntries(m_session.folderWithSeparator(), m_session.files());
    });
    connect(&m_session, &BrowseSession::entryReplaced, this, [this](int row) {
        // A row the list box does not have gives a null item and is skipped.
        if (QListWidgetItem* item = ShellListBox1->item(row)) item->setText(m_session.files()[row]);
    });
    // The selection is rebuilt from every selected row each time it changes, and the session
    // receives the whole list of names.
    connect(ShellListBox1, &QListWidget::itemSelectionChanged, &m_session, [this] {
        QStringList selected;
        for (int i = 0; i < ShellListBox1->count(); ++i)
            if (ShellListBox1->item(i)->isSelected()) selected << ShellListBox1->item(i)->text();
        m_session.setSelection(selected);
    });
    connect(ShellListBox1, &QListWidget::currentRowChanged, &m_session,
            [this](int row) { m_session.setCurrentIndex(row); });
    connect(&m_session, &BrowseSession::currentFileChanged, this,
            guarded(this, &TMain::sessionCurrentFileChanged));
    connect(&m_session, &BrowseSession::saveFolderChanged, lblSaveFolder, &QLabel::setText);
    connect(&m_options, &Options::changed, this, guarded(this, &TMain::applyOptions));
    // Pictures of the folder left behind are not wanted any more.
    connect(&m_session, &BrowseSession::folderChanged, m_pictures, &PictureService::cancelAll);
    connect(&m_session, &BrowseSession::folderChanged, this,
            guarded(this, &TMain::dropRealSizeRequests));
    // Results of the asynchronous decodes come back here, matched by consumer name.
    connect(m_pictures, &PictureService::ready, this, guarded(this, &TMain::realSizePictureReady));
}

void TMain::createActions() {
    m_actions = new ActionTable(this);
    // Turns a member handler into a callable with no arguments, as each action entry takes.
    const auto run = [this](void (TMain::*handler)()) {
        return [this, handler] { (this->*handler)(); };
    };
    // HistoryList has no handler: its action only carries the recent-folder submenu.
    const ActionEntry entries[] = {
        {"Open1", QStringLiteral("開く(&O)..."), run(&TMain::Open1Click),
         QKeySequence(Qt::CTRL | Qt::Key_O), "open", QStringLiteral("開く")},
        {"SetOpenFolder",
         QStringLiteral("指定して開く(&S)..."),
         run(&TMain::SetOpenFolderClick),
         {},
         "open-folder",
         QStringLiteral("指定して開く")},
        {"HistoryList", QStringLiteral("履歴から開く(&H)"), {}},
        {"Delete1", QStringLiteral("削除(&D)"), run(&TMain::Delete1Click),
         QKeySequence(Qt::Key_Delete), "delete", QStringLiteral("削除")},
        {"RenameFile1", QStringLiteral("名前の変更(&N)..."), run(&TMain::RenameFile1Click),
         QKeySequence(Qt::Key_F2)},
        {"RenameAll1", QStringLiteral("連番で名前変更(&R)..."), run(&TMain::RenameAll1Click)},
        {"Exit1", QStringLiteral("Olmo の終了(&X)"), run(&TMain::Exit1Click)},
        {"Copy1", QStringLiteral("コピー(&C)"), run(&TMain::Copy1Click),
         QKeySequence(Qt::CTRL | Qt::Key_C), "copy", QStringLiteral("コピー")},
        {"NameChCopy1", QStringLiteral("名前を変更してコピー(&Y)..."),
         run(&TMain::NameChCopy1Click)},
        {"GoTo1", QStringLiteral("移動(&M)"), run(&TMain::GoTo1Click),
         QKeySequence(Qt::CTRL | Qt::Key_M), "move", QStringLiteral("移動")},
        {"EditImage", QStringLiteral("画像の編集(&E)..."), run(&TMain::EditImageClick),
         QKeySequence(Qt::CTRL | Qt::Key_E), "edit", QStringLiteral("画像の編集")},
        {"ShowRealSize",
         QStringLiteral("実サイズ表示(&V)"),
         run(&TMain::ShowRealSizeClick),
         {},
         "real-size",
         QStringLiteral("実サイズ表示")},
        {"FullImage",
         QStringLiteral("全画面表示(&F)"),
         run(&TMain::FullImageClick),
         {},
         "full-screen",
         QStringLiteral("全画面表示")},
        {"OtherSoftName", QStringLiteral("未登録"), run(&TMain::OtherSoftNameClick)},
        {"SlideStart1",
         QStringLiteral("開始(&S)"),
         run(&TMain::SlideStart1Click),
         {},
         "slideshow",
         QStringLiteral("スライドショー")},
        {"SlideOption1", QStringLiteral("オプション(&O)..."), run(&TMain::SlideOption1Click)},
        {"Refresh1", QStringLiteral("最新の情報に更新(&R)"), run(&TMain::Refresh1Click),
         QKeySequence(Qt::Key_F5)},
        {"SetOption",
         QStringLiteral("オプション(&O)..."),
         run(&TMain::SetOptionClick),
         {},
         "options",
         QStringLiteral("オプション")},
        {"SetSoft1", QStringLiteral("外部ソフトの登録(&G)..."), run(&TMain::SetSoft1Click)},
        {"SetWallPaper1", QStringLiteral("壁紙設定(&W)..."), run(&TMain::SetWallPaper1Click)},
        {"SetFolder1", QStringLiteral("フォルダ設定(&F)..."), run(&TMain::SetFolder1Click),
         QKeySequence(Qt::CTRL | Qt::Key_F)},
        {"SearchforHelpOn1", QStringLiteral("ヘルプ(&H)..."), run(&TMain::SearchforHelpOn1Click),
         QKeySequence(Qt::Key_F1)},
        {"Version", QStringLiteral("ヴァージョン情報(&A)"), run(&TMain::VersionClick)},
    };
    for (const ActionEntry& entry : entries) m_actions->add(entry);
    // The external program entry stays disabled until the View menu opens and Show1Click finds a
    // registered program.
    m_actions->action("OtherSoftName")->setEnabled(false);
    m_actions->action("SetWallPaper1")->setVisible(false);
}

void TMain::createMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    const auto addMenu = [](QMenu* parent, const char* name, const QString& caption) {
        QMenu* menu = parent->addMenu(caption);
        menu->setObjectName(QString::fromLatin1(name));
        return menu;
    };

    QMenu* file = bar->addMenu(QStringLiteral("ファイル(&F)"));
    file->setObjectName(QStringLiteral("File1"));
    m_actions->fill(file, {"Open1", "SetOpenFolder", "HistoryList", nullptr, "Delete1",
                           "RenameFile1", "RenameAll1", nullptr, "Exit1"});

    QMenu* edit = bar->addMenu(QStringLiteral("編集(&E)"));
    edit->setObjectName(QStringLiteral("Edit1"));
    m_actions->fill(edit, {"Copy1", "NameChCopy1", "GoTo1", nullptr, "EditImage"});

    QMenu* view = bar->addMenu(QStringLiteral("表示(&V)"));
    view->setObjectName(QStringLiteral("Show1"));
    // The View menu refreshes its external program entry each time it is about to show.
    connect(view, &QMenu::aboutToShow, this, guarded(this, &TMain::Show1Click));
    m_actions->fill(view, {"ShowRealSize", "FullImage", nullptr});
    m_actions->fill(addMenu(view, "OtherSoft1", QStringLiteral("登録ソフトで開く(&O)")),
                    {"OtherSoftName"});
    view->addSeparator();
    m_actions->fill(addMenu(view, "Slide1", QStringLiteral("スライドショー(&S)")),
                    {"SlideStart1", nullptr, "SlideOption1"});
    m_actions->fill(view, {nullptr, "Refresh1"});

    QMenu* settings = bar->addMenu(QStringLiteral("設定(&S)"));
    settings->setObjectName(QStringLiteral("Setting1"));
    m_actions->fill(settings, {"SetOption", nullptr, "SetSoft1", "SetWallPaper1"});

    QMenu* folder = bar->addMenu(QStringLiteral("フォルダ(&D)"));
    folder->setObjectName(QStringLiteral("Folder1"));
    // The folder list submenu is refilled each time the Folder menu is about to show.
    connect(folder, &QMenu::aboutToShow, this, guarded(this, &TMain::Folder1Click));
    m_actions->fill(folder, {"SetFolder1", nullptr});
    FolderList = addMenu(folder, "FolderList", QStringLiteral("フォルダリスト(&L)"));

    QMenu* help = bar->addMenu(QStringLiteral("ヘルプ(&H)"));
    help->setObjectName(QStringLiteral("Help1"));
    m_actions->fill(help, {"SearchforHelpOn1", nullptr, "Version"});

    m_popupMenu = new QMenu(this);
    m_popupMenu->setObjectName(QStringLiteral("PopupMenu1"));
    m_actions->fill(m_popupMenu,
                    {"Open1", "SetOpenFolder", nullptr, "Copy1", "NameChCopy1", "GoTo1", nullptr,
                     "Delete1", "RenameFile1", nullptr, "ShowRealSize", "FullImage"});

    // The recent folders: read once here, saved when the window goes.
    m_recentFolders = new THistoryMenu(this);
    m_recentFolders->setObjectName(QStringLiteral("HistoryMenu1"));
    // The history action is neither in the menu bar nor a separator, so the history entries go
    // into a submenu of its own.
    m_recentFolders->SetTargetMenuItem(m_actions->action("HistoryList"));
    connect(m_recentFolders, &THistoryMenu::HistorySelected, this,
            guarded(this, &TMain::HistoryMenu1HistorySelected));
    // Activating loads the stored list at once; it throws when no target is set, so the target
    // must be set first.
    m_recentFolders->SetActive(true);
}

void TMain::createToolBar() {
    auto* row = new QHBoxLayout(plToolBar);
    row->setContentsMargins(3, 2, 3, 2);
    row->setSpacing(0);
    struct Button {
        const char* name;
        const char* action;
    };
    // Each row holds up to four buttons; shorter groups leave the rest zeroed, and the first null
    // name ends the group.
    const Button groups[][4] = {
        {{"sbOpenFile", "Open1"}, {"sbSetOpenFolder", "SetOpenFolder"}},
        {{"sbCopy", "Copy1"},
         {"sbMove", "GoTo1"},
         {"sbDelete", "Delete1"},
         {"sbEdit", "EditImage"}},
        {{"sbReal", "ShowRealSize"}, {"sbFull", "FullImage"}},
        {{"sbSlide", "SlideStart1"}},
        {{"sbRefresh", "SetOption"}},
    };
    bool first = true;
    for (const auto& group : groups) {
        // A sunken vertical line goes between groups, never before the first.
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
            row->addWidget(m_actions->toolButton(b.action, b.name, plToolBar));
        }
    }
    // The stretch keeps the buttons packed at the left.
    row->addStretch(1);
}

// ---------------------------------------------------------------------------------------
// Form events

void TMain::FormCreate() {
    const SettingsFile settings;
    // The client area is everything below the menu bar.
    const int menuHeight = menuBar()->sizeHint().height();
    // Without a screen the placement is checked against a 1024×768 area.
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

    // At start no picture is shown yet, so only the frame colour takes effect here.
    applyOptions();
    const QString saveFolder = read(settings, keys::SaveFolderPath);
    // An empty stored path leaves the session's own save folder as it is.
    if (!saveFolder.isEmpty()) m_session.setSaveFolder(saveFolder);

    // Enter shows the real size, from the main window only (its short-cuts are window-wide).
    // Both Enter keys; the first is the one the menu shows ("Enter").
    QAction* showRealSize = m_actions->action("ShowRealSize");
    showRealSize->setShortcuts({QKeySequence(Qt::Key_Enter), QKeySequence(Qt::Key_Return)});
    showRealSize->setShortcutContext(Qt::WindowShortcut);

    setAcceptDrops(true);
    // The flag makes FormShow run on the first showEvent only.
    FFirstShow = true;
}

void TMain::applyOptions() {
    const int frameColour = m_options.frameColor();
    if (frameColour != keys::kNoColor) setFrameColor(colourFromSetting(frameColour));
    // The picture on show turns (or stops turning) at once when the orientation option
    // changes, its size in the status bar with it.
    const QString current = m_session.currentFile();
    if (!current.isEmpty() && Preview->hasPicture() &&
        Preview->exifOrientation() != m_options.exifOrientation())
        loadPreview(current, [this, current] { showFileStatus(current); });
}

void TMain::setFrameColor(const QColor& colour) {
    Preview->setFrameColor(colour);
}

void TMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (FFirstShow) {
        FFirstShow = false;
        // It runs after the base class has shown the window, so the layout can give the preview
        // its real size.
        runGuarded([this] { FormShow(); });
    }
}

void TMain::FormShow() {
    // With no argument, or an empty one, the window starts with nothing open.
    if (m_arguments.isEmpty() || m_arguments.first().isEmpty()) return;
    // The layout must have given the preview area its size before the picture is fitted.
    if (QLayout* l = layout()) l->activate();
    QCoreApplication::sendPostedEvents();
    FStartFile = normaliseStartFile(m_arguments.first());
    // The current file is set before the folder, as in openChosenFile.
    m_session.setCurrentFile(FStartFile);
    m_session.setFolder(folderOf(FStartFile));
    loadPreview(FStartFile);
    setWindowTitle(kCaptionPrefix + currentFolder());
    setTotalStatus();
    AddHistory(currentFolder());
    SettingsFile settings;
    SettingsFile::Batch batch(settings);
    // BrowseMain is written on every open and emptied again on close.
    write(settings, keys::BrowseOpenDir, currentFolder());
    write(settings, keys::BrowseMain, currentFolder());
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
    // The height saved excludes the menu bar, matching FormCreate, which adds it back.
    const QSize client(width(), height() - menuBar()->height());
    writePlacement(settings, keys::MainWindowPlacement, isMaximized(), QRect(pos(), client));
    write(settings, keys::BrowseMain, QString());
    batch.commit();
    return true;
}

void TMain::dragEnterEvent(QDragEnterEvent* event) {
    // Only drags carrying URLs are accepted; which of them are files is sorted out on drop.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TMain::dropEvent(QDropEvent* event) {
    event->acceptProposedAction();
    QString first;
    for (const QUrl& url : event->mimeData()->urls()) {
        // The first local URL naming a regular file wins; folders and remote URLs are skipped.
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile()) {
            first = url.toLocalFile();
            break;
        }
    }
    // A drop with no such file opens nothing.
    if (first.isEmpty()) return;
    runGuarded([this, &first] {
        FStartFile = normaliseStartFile(first);
        openChosenFile(FStartFile, true);
    });
}

// ---------------------------------------------------------------------------------------
// Open commands

QString TMain::runOpenDialog(const QString& initialDir, const QString& filter) {
    // The main window hides while the dialog is up and is shown again both on return and when the
    // dialog throws, before the exception goes on.
    hide();
    QString chosen;
    try {
        chosen = ui().openImage(kOpenTitle, initialDir, filter);
    } catch (...) {
        OpenImageDialog1Close();
        throw;
    }
    OpenImageDialog1Close();
    return chosen;
}

void TMain::OpenImageDialog1Close() {
    show();
    // repaint draws the window at once instead of waiting for the event loop.
    repaint();
}

void TMain::runOpenSequence(const QString& initialDir, const QString& filter, bool writeOpenDir) {
    const QString chosen = runOpenDialog(initialDir, filter);
    // An empty result ends the command without touching the session.
    if (chosen.isEmpty()) return;
    // The chosen path is cleaned before it becomes the session's current file.
    openChosenFile(QDir::cleanPath(chosen), writeOpenDir);
}

void TMain::openChosenFile(const QString& path, bool writeOpenDir) {
    m_session.setCurrentFile(path);
    // The folder first: a new folder drops the pictures still on their way for the old one.
    m_session.setFolder(folderOf(path));
    // The status bar's size panels are filled only once the preview shows the picture.
    loadPreview(path, [this, path] { showFileStatus(path); });
    setWindowTitle(kCaptionPrefix + currentFolder());
    setTotalStatus();
    AddHistory(currentFolder());
    SettingsFile settings;
    SettingsFile::Batch batch(settings);
    // Only the open commands and drops store the dialog's start folder; the history menu passes
    // false.
    if (writeOpenDir) write(settings, keys::BrowseOpenDir, currentFolder());
    write(settings, keys::BrowseMain, currentFolder());
    batch.commit();
}

void TMain::Open1Click() {
    // The dialog starts in the folder stored by the last open command.
    runOpenSequence(read(SettingsFile(), keys::BrowseOpenDir), kOpenFilter, true);
}

void TMain::SetOpenFolderClick() {
    QString folder = read(SettingsFile(), keys::BrowseOpenDir);
    // ChooseFolder changes folder only when one was chosen; a cancel ends the command here.
    if (!ChooseFolder(kChooseFolderTitle, folder)) return;
    runOpenSequence(folder, kFolderOpenFilter, true);
}

bool TMain::ChooseFolder(const QString& title, QString& folder) {
    QString chosen = ui().chooseFolder(title, folder);
    if (chosen.isEmpty()) return false;
    chosen = QDir::cleanPath(chosen);
    // A trailing slash is cut except on the root: "/a/b/" becomes "/a/b", "/" stays.
    if (chosen.size() > 1 && chosen.endsWith(u'/')) chosen.chop(1);
    folder = chosen;
    return true;
}

void TMain::Refresh1Click() {
    // With an empty list there is nothing to refresh.
    if (m_session.fileCount() == 0) return;
    m_session.refresh();
    setTotalStatus();
    clearFileStatus();
}

void TMain::ShellListBox1Click() {
    const QString clicked = ShellListBox1->ClickedFile();
    // A clicked name that is no longer a file brings a message and a reload of the list in place
    // of a preview.
    if (!clicked.isEmpty() && QFileInfo(clicked).isFile()) {
        m_session.setCurrentFile(clicked);
        // The count is one-based: the first of 12 files shows " Count： 1/12".
        StatusBar1->setPanelText(0, QStringLiteral(" Count： %1/%2")
                                        .arg(m_session.currentIndex() + 1)
                                        .arg(m_session.fileCount()));
        loadPreview(clicked, [this, clicked] { showFileStatus(clicked); });
        return;
    }
    ui().information(QStringLiteral("ファイルは存在しません。リストの情報を更新します。"));
    m_commands.reloadAfterRemoval();
}

void TMain::setTotalStatus() {
    StatusBar1->setPanelText(0, QStringLiteral(" Total： %1 files").arg(m_session.fileCount()));
}

void TMain::showFileStatus(const QString& path) {
    StatusBar1->setPanelText(1,
                             QStringLiteral(" %1×%2 Pixels").arg(imageWidth()).arg(imageHeight()));
    StatusBar1->setPanelText(2, QStringLiteral(" ") + FileSizeText(path));
}

void TMain::clearFileStatus() {
    StatusBar1->setPanelText(1, QString());
    StatusBar1->setPanelText(2, QString());
}

void TMain::sessionCurrentFileChanged(const QString& path) {
    lblFilePath->setText(path);
    // A non-empty path only updates the hidden label; an empty one clears the preview and the
    // status panels.
    if (!path.isEmpty()) return;
    Preview->clear();
    setTotalStatus();
    clearFileStatus();
}

// ---------------------------------------------------------------------------------------
// Preview

void TMain::loadPreview(const QString& path, std::function<void()> whenShown) {
    // The orientation is set before showFile, so the picture is decoded with the current option.
    Preview->setExifOrientation(m_options.exifOrientation());
    // When the picture is shown, the caller's step runs first and the neighbours are prefetched
    // after it.
    Preview->showFile(path, m_options.previewQuality(), [this, whenShown = std::move(whenShown)] {
        if (whenShown) whenShown();
        prefetchNeighbours();
    });
}

void TMain::prefetchNeighbours() {
    const QStringList& files = m_session.files();
    // A current file missing from the list gives -1, and nothing is prefetched.
    const qsizetype row = files.indexOf(m_session.currentFile());
    if (row < 0) return;
    QStringList neighbours;
    // The next file is asked for first, then the previous one; at row 0 of three files only
    // files[1] is prefetched.
    if (row + 1 < files.size()) neighbours << files[row + 1];
    if (row > 0) neighbours << files[row - 1];
    Preview->prefetch(neighbours);
}

int TMain::imageWidth() const {
    return Preview->imageWidth();
}

int TMain::imageHeight() const {
    return Preview->imageHeight();
}

QString TMain::FileSizeText(const QString& path) {
    const QFileInfo info(path);
    // A missing path or a folder gives empty text, leaving the panel blank.
    if (!info.exists() || info.isDir()) return QString();
    const QLocale locale;
    // The size is formatted with the default locale's digit grouping and decimal mark.
    return QString::fromStdString(fileSizeText(info.size(), locale.groupSeparator().toStdString(),
                                               locale.decimalPoint().toStdString()));
}

void TMain::Image1MouseDown(Qt::MouseButton button) {
    // Any press with no picture shown disarms the popup; a right press over a picture arms it;
    // other presses leave it as it was.
    if (m_session.currentFile().isEmpty() || !Preview->hasPicture())
        m_popupAuto = false;
    else if (button == Qt::RightButton)
        m_popupAuto = true;
}

void TMain::showPopup(QWidget* source, const QPoint& pos) {
    // The flag is not reset after showing, so later context requests keep opening the menu until a
    // press disarms it.
    if (!m_popupAuto) return;
    m_popupMenu->popup(source->mapToGlobal(pos));
}

PictureRequest TMain::fittedToScreen(const QString& path) const {
    // Without a screen the picture is fitted to 1024×768.
    const QSize screenSize = screen() ? screen()->size() : QSize(1024, 768);
    PictureRequest request{path, PictureFit::FitScreen, {screenSize.width(), screenSize.height()}};
    request.exifOrientation = m_options.exifOrientation();
    return request;
}

QRect TMain::WorkArea() const {
    const QScreen* s = screen();
    // Without a screen the work area is taken as 1024×768.
    return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

void TMain::AddHistory(const QString& folder) {
    m_recentFolders->AddHistory(folder);
}

CatalogResult TMain::runCatalogue(QWidget* owner, const QString& folder) {
    // The catalogue works on this window's session, options and picture service, and reaches back
    // through the callbacks, all of which capture this.
    CatalogHost host;
    host.session = &m_session;
    host.options = &m_options;
    host.pictures = m_pictures;
    host.refreshMainWindow = [this] { Refresh1Click(); };
    host.fillMainList = [this] { m_session.refresh(); };
    host.addHistory = [this](const QString& added) { AddHistory(added); };
    host.slideOptions = [this](QWidget*) { m_router->open(WindowRouter::Window::SlideOptions); };
    return RunCatalog(owner, host, folder);
}

void TMain::HistoryMenu1HistorySelected(const QString& FileName) {
    // A folder that no longer exists only brings a message; its entry stays in the history.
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
    // The manual's path is worked out from the executable's path, so it follows where the program
    // is installed.
    const QString manual = manualPathFor(QCoreApplication::applicationFilePath());
    if (!QFileInfo(manual).isFile()) {
        ui().warning(QStringLiteral("ヘルプファイルが見つかりません。\n%1").arg(manual));
        return;
    }
    // The manual opens in whatever the desktop uses for that kind of file.
    QDesktopServices::openUrl(QUrl::fromLocalFile(manual));
}

void TMain::VersionClick() {
    // The Qt version shown is the runtime's, read from qVersion.
    ui().information(QStringLiteral("Olmo 1.10\nJPEG 画像ビューア・整理ツール\nQt %1")
                         .arg(QLatin1String(qVersion())));
}

void TMain::Exit1Click() {
    // Closing goes through closeEvent, so the window's placement is saved as usual.
    close();
}

// ---------------------------------------------------------------------------------------
// File commands

void TMain::Delete1Click() {
    m_commands.deleteFiles();
}

void TMain::GoTo1Click() {
    m_commands.moveToSaveFolder();
}

void TMain::Copy1Click() {
    m_commands.copyToSaveFolder();
}

void TMain::NameChCopy1Click() {
    m_commands.copyUnderNewName();
}

void TMain::RenameFile1Click() {
    m_commands.renameCurrent();
}

void TMain::RenameAll1Click() {
    // When the session cannot rename everything, no dialog is opened.
    if (!m_commands.canRenameAll()) return;
    TRename dialog(m_session, this);
    dialog.exec();
}

void TMain::Folder1Click() {
    // The submenu is refilled on every show, its items exclusive so only one folder is checked,
    // each click going to FolderListItemClick.
    fillSaveFolderMenu(FolderList, QActionGroup::ExclusionPolicy::Exclusive,
                       guarded([this](QAction* item) { FolderListItemClick(item); }));
}

void TMain::FolderListItemClick(QAction* item) {
    item->setChecked(true);
    // An empty result leaves the session's save folder as it was.
    const QString folder = storeSaveFolderChoice(FolderList, item);
    if (!folder.isEmpty()) m_session.setSaveFolder(folder);
}

void TMain::SetFolder1Click() {
    TSaveFolder dialog(this, &m_session);
    dialog.exec();
}

// ---------------------------------------------------------------------------------------
// Hand-offs to the other windows

void TMain::EditImageClick() {
    const QString path = m_session.currentFile();
    if (path.isEmpty() || !QFileInfo(path).isFile()) return;
    PictureRequest request;
    request.path = path;
    request.fit = PictureFit::FullSize;
    request.exifOrientation = m_options.exifOrientation();
    // The busy cursor lives only while decodeNow runs, which decodes at full size before
    // returning.
    const PictureResult result = [&] {
        const BusyCursor busy;
        return m_pictures->decodeNow(request);
    }();
    // A picture that cannot be decoded brings a message and no editor.
    if (!result.ok()) {
        ui().plain(QStringLiteral("対応していない画像形式です。"));
        return;
    }
    // An open editor takes the picture too; a new one gets it before it shows.
    const WindowRouter::Prepare handOver = [&](QWidget* made) {
        if (auto* editor = qobject_cast<TRotateF*>(made))
            editor->open(path, folderOf(path), *result.bitmap);
    };
    // An editor already open gets the picture at once; open is then called with an empty Prepare,
    // and only a newly made editor is handed the picture by open.
    QWidget* open = m_router->openSingle(WindowRouter::Window::Editor);
    if (open) handOver(open);
    QWidget* editor =
        m_router->open(WindowRouter::Window::Editor, open ? WindowRouter::Prepare{} : handOver);
    if (!editor) return;
    // The main window hides while an editor is open.
    hide();
    editor->repaint();
}
void TMain::ShowRealSizeClick() {
    const QString path = m_session.currentFile();
    if (path.isEmpty() || !QFileInfo(path).isFile()) return;
    PictureRequest request;
    request.path = path;
    request.fit = PictureFit::FullSize;
    request.exifOrientation = m_options.exifOrientation();
    // Each request gets its own consumer name from a counter that only grows, for example
    // "realsize:3".
    const QString consumer = QStringLiteral("realsize:%1").arg(++m_realSizeRequests);
    m_realSizePending[consumer] = m_options.adjustSize();
    // One wait cursor is pushed for each request and popped when its result arrives or when the
    // request is dropped.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A cached result is handled here at once; otherwise it comes later through the ready signal.
    if (const std::optional<PictureResult> cached = m_pictures->request(consumer, request))
        realSizePictureReady(consumer, *cached);
}

void TMain::realSizePictureReady(const QString& consumer, const PictureResult& result) {
    const auto pending = m_realSizePending.find(consumer);
    // Results for other consumers, or for requests already dropped, are ignored.
    if (pending == m_realSizePending.end()) return;
    const bool fitted = pending->second;
    // The entry is erased before any message, so a second delivery for the same name is ignored.
    m_realSizePending.erase(pending);
    QApplication::restoreOverrideCursor();
    if (!result.ok()) {
        ui().warning(QStringLiteral("不正なファイルです。"));
        return;
    }
    const QString path = result.request.path;
    m_router->open(WindowRouter::Window::RealSize, [&](QWidget* made) {
        auto* form = qobject_cast<TPreviewForm*>(made);
        if (form) form->OpenPicture(result.bitmap, path, fitted, false);
    });
}

// Another folder cancels the decodes under way: the requests still waiting will not come.
void TMain::dropRealSizeRequests() {
    // One restore for each pending request balances the cursors pushed: two waiting requests give
    // two restores.
    for (std::size_t i = 0; i < m_realSizePending.size(); ++i)
        QApplication::restoreOverrideCursor();
    m_realSizePending.clear();
}

// The settings are read afresh: the full-screen view and the slideshow take what the
// settings file holds when they start.
void TMain::FullImageClick() {
    const QString path = m_session.currentFile();
    if (path.isEmpty() || !QFileInfo(path).isFile()) return;
    FullScreenStart start;
    start.path = path;
    start.mode = kSingleFromMain;
    start.showName = Options::readStored().showName;
    // The label size is the pixel size of the picture the preview holds.
    start.labelSize = PixelSize{imageWidth(), imageHeight()};
    start.exifOrientation = m_options.exifOrientation();
    ShowFullScreen(this, start,
                   [this](TSlideForm*) { m_router->open(WindowRouter::Window::FullScreen); });
}

void TMain::SlideStart1Click() {
    if (m_session.fileCount() == 0) return;
    const int index = m_session.currentIndex();
    // A list with files but no current row asks the user to pick the first picture.
    if (index < 0) {
        ui().information(QStringLiteral("ファイル リストからスライドの先頭画像を選択して下さい。"));
        return;
    }
    const Options::Values stored = Options::readStored();
    SlideshowStart start;
    start.folder = m_session.folder();
    start.startFile =
        m_session.currentFile().isEmpty() ? m_session.files()[index] : m_session.currentFile();
    start.startIndex = index;
    // The destination is the hidden label's text, which follows the session's save folder through
    // saveFolderChanged.
    start.copyDestination = lblSaveFolder->text();
    start.intervalMs = stored.slideInterval;
    start.showName = stored.slideShowName;
    start.loop = stored.slideLoop;
    start.mode = kSlideFromMain;
    start.exifOrientation = m_options.exifOrientation();
    StartSlideshow(this, start,
                   [this](TSlideForm*) { m_router->open(WindowRouter::Window::Slideshow); });
}
void TMain::SlideOption1Click() {
    m_router->open(WindowRouter::Window::SlideOptions);
}
void TMain::SetOptionClick() {
    m_router->open(WindowRouter::Window::Options);
}
void TMain::SetSoft1Click() {
    m_router->open(WindowRouter::Window::OtherSoft);
}
void TMain::SetWallPaper1Click() {
    const QString current = m_session.currentFile();
    // Without an existing current file the wall-paper form is not opened.
    if (current.isEmpty() || !fileExists(current)) return;
    m_router->open(WindowRouter::Window::WallPaper);
}

void TMain::Show1Click() {
    // The registration is read afresh each time the View menu opens; its path is kept for the
    // click.
    const ExternalProgram program = ExternalProgram::registered();
    FOtherSoftPath = program.path();
    QAction* otherSoftName = m_actions->action("OtherSoftName");
    otherSoftName->setEnabled(program.isRegistered());
    otherSoftName->setText(program.caption());
}

void TMain::OtherSoftNameClick() {
    // The program opened is the one found when the View menu last opened, given the current file.
    ExternalProgram(FOtherSoftPath).open(m_session.currentFile());
}

}  // namespace olmo
