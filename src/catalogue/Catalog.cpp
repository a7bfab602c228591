/*
 * Shows the JPEG files of one folder as square thumbnails in a modal dialog, lets the user manage
 * and view them, and returns the picked paths. RunCatalog makes a TCatalogForm, whose constructor
 * reads the stored settings, and PickFromFolder runs it; the first show queues a build that lists
 * the folder and lets ThumbnailService render the cells while a modal progress window leaves only
 * Stop usable. Menu commands are form-level actions found by object name, and file changes refresh
 * the main window when it shows the same folder. Closing saves placement and folder once and
 * passes the folder to the host's history.
 */
#include "catalogue/Catalog.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

#include "catalogue/Pgsfrm.h"
#include "codecs/ExifOrientation.h"
#include "codecs/Picture.h"
#include "codecs/SizeText.h"
#include "dialogs/OtherSoftP.h"
#include "dialogs/SaveFolderP.h"
#include "dialogs/WallPaperP.h"
#include "imaging/Orientation.h"
#include "imaging/Thumbnail.h"
#include "model/BrowseSession.h"
#include "model/ExternalProgram.h"
#include "model/FileCommands.h"
#include "model/Options.h"
#include "model/PictureLoaders.h"
#include "model/PictureService.h"
#include "model/ShellFileOp.h"
#include "model/ThumbnailCache.h"
#include "model/ThumbnailService.h"
#include "platform/BitmapQt.h"
#include "platform/BusyCursor.h"
#include "platform/ErrorHandler.h"
#include "platform/files/FileList.h"
#include "platform/files/SafeFileOps.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"
#include "viewers/PrevForm.h"
#include "viewers/SlideForm.h"
#include "widgets/SaveFolderMenu.h"
#include "widgets/UiServices.h"

namespace olmo {

namespace {

// The message constants shown by the commands below; kJpegPatterns is the pattern list handed to
// ListFiles, so only .jpg and .jpeg names are catalogued.
const QString kSelectFile = QStringLiteral("ファイルを選択して下さい。");
const QString kNoDestination = QStringLiteral("コピー・移動用のフォルダが設定されていません。");
const QString kNoSuchFolder = QStringLiteral("指定されたフォルダは存在しません。確認して下さい。");
const QString kNameExists =
    QStringLiteral("指定されたファイル名は既に存在します。設定し直して下さい。　");
const QString kInvalidFile = QStringLiteral("不正なファイルです。");
const QString kJpegPatterns = QStringLiteral("*.jpg;*.jpeg");

// Item data: the index the thumbnail got at the build, and the file name on disk.
constexpr int kImageIndexRole = Qt::UserRole;
// The name on disk is kept apart from the caption because an edited caption changes text() before
// the rename is done; pathOf and the rename code read this role, never the text.
constexpr int kFileNameRole = Qt::UserRole + 1;

// Converts to the local 8-bit file name encoding that the std::string file helpers take.
std::string localPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// True only for an existing regular file; a folder or a missing path gives false, and the commands
// then return without a message.
bool fileExists(const QString& path) {
    return QFileInfo(path).isFile();
}

// The folder as stored and put into the recent folders: without its final "/", except the
// root.
QString withoutSeparator(QString folder) {
    // Example: "/home/pics/" becomes "/home/pics", while "/" stays "/" because its size is 1.
    if (folder.size() > 1 && folder.endsWith(u'/')) folder.chop(1);
    return folder;
}

}  // namespace

// With the system flag set the value names a system colour; otherwise its low three bytes are red,
// green and blue in that order, so 0x00FF8000 gives red 0x00, green 0x80, blue 0xFF.
QColor catalogColour(int value) {
    if (value & keys::kSystemColorBase) {
        // The button face, as the desktop draws it; other system colours follow the palette.
        if (value == keys::kButtonFaceColor) return QColor(0xF0, 0xF0, 0xF0);
        // Every system colour but the button face becomes the palette's window colour, whatever
        // its index.
        return QApplication::palette().color(QPalette::Window);
    }
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// position is one-based (the caller adds one to the row), and the byte count is formatted by
// fileSizeText with the current locale's group separator and decimal point.
QString catalogStatusTitle(int position, int count, int width, int height, qint64 bytes) {
    const QLocale locale;
    const QString size = QString::fromStdString(fileSizeText(
        bytes, locale.groupSeparator().toStdString(), locale.decimalPoint().toStdString()));
    return QStringLiteral("Count： %1/%2     %3×%4 Pixels ( %5 )")
        .arg(position)
        .arg(count)
        .arg(width)
        .arg(height)
        .arg(size);
}

// On reject the paths are empty: PickFromFolder clears them before exec and fills them only on
// accept.
CatalogResult RunCatalog(QWidget* owner, const CatalogHost& host, const QString& folder) {
    TCatalogForm form(owner, host);
    CatalogResult result;
    result.accepted = form.PickFromFolder(folder);
    result.paths = form.selectionResult();
    return result;
}

// ---------------------------------------------------------------------------------------
// Construction

TCatalogForm::TCatalogForm(QWidget* owner, CatalogHost host)
    : QDialog(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      FHost(std::move(host)) {
    setObjectName(QStringLiteral("CatalogForm"));
    // Widgets come first: createMenus puts menus into MainMenu1, and FormCreate sets the icon
    // size, palette and font on ImageCatalog and checks the UpName1 action.
    createWidgets();
    createMenus();
    FormCreate();
}

TCatalogForm::~TCatalogForm() = default;

void TCatalogForm::createWidgets() {
    // No margins or spacing; the menu bar takes the layout's menu bar place rather than a row.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    column->setMenuBar(MainMenu1);

    ImageCatalog = new QListWidget(this);
    ImageCatalog->setObjectName(QStringLiteral("ImageCatalog"));
    // Icon mode with wrapping, Adjust and Static lays the cells out left to right in rows that
    // reflow with the width and cannot be dragged; uniform sizes let the view measure a single
    // cell for all.
    ImageCatalog->setViewMode(QListView::IconMode);
    ImageCatalog->setFlow(QListView::LeftToRight);
    ImageCatalog->setWrapping(true);
    ImageCatalog->setWordWrap(true);
    ImageCatalog->setResizeMode(QListView::Adjust);
    ImageCatalog->setMovement(QListView::Static);
    ImageCatalog->setUniformItemSizes(true);
    // Shift and Ctrl select several cells, which the file commands take as a group; a click on an
    // already selected caption starts editing it, which leads to ImageCatalogEdited.
    ImageCatalog->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ImageCatalog->setEditTriggers(QAbstractItemView::SelectedClicked);
    ImageCatalog->setContextMenuPolicy(Qt::CustomContextMenu);
    // Key releases in the list are caught so that keyboard moves update the title as a click does.
    ImageCatalog->installEventFilter(this);
    column->addWidget(ImageCatalog, 1);

    // Two hidden buttons end the modal run.
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Neither button is default or auto-default, so Enter does not press OK and stays free for the
    // real-size shortcut.
    for (QPushButton* button : {btnOK, btnCancel}) {
        button->setAutoDefault(false);
        button->setDefault(false);
        button->hide();
    }
    // ToMain1Click and ToDialog1Click reach accept and reject by clicking these buttons; both end
    // in done().
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // A click puts the picture's size in the title; a double click opens the real-size view like
    // its menu entry.
    connect(ImageCatalog, &QListWidget::itemClicked, this,
            guarded([this] { ImageCatalogClick(); }));
    connect(ImageCatalog, &QListWidget::itemDoubleClicked, this,
            guarded([this] { RealSizeShow1Click(); }));
    // itemChanged also fires when code sets an item's text or data, which is why those places set
    // FUpdatingCaption first.
    connect(ImageCatalog, &QListWidget::itemChanged, this,
            guarded(this, &TCatalogForm::ImageCatalogEdited));
    connect(ImageCatalog, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(ImageCatalog->mapToGlobal(pos)); });
}

// Finds one of the form's own actions by the object name given in createMenus; only direct
// children are searched, so the popup's copies, which belong to PopupMenu1, are never returned.
QAction* TCatalogForm::action(const char* name) const {
    return findChild<QAction*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
}

// Each command is created once as an action of the form itself, so its shortcut works in the whole
// window, and the same action objects are then placed in the menus by name; a nullptr name stands
// for a separator.
void TCatalogForm::createMenus() {
    struct Entry {
        const char* name;
        QString caption;
        void (TCatalogForm::*handler)();
        QKeySequence shortcut;
    };
    // An empty QKeySequence means the command has no shortcut.
    const Entry entries[] = {
        {"Delete1", QStringLiteral("削除(&D)"), &TCatalogForm::Delete1Click,
         QKeySequence(Qt::Key_Delete)},
        {"Rename1", QStringLiteral("名前の変更(&N)"), &TCatalogForm::Rename1Click,
         QKeySequence(Qt::Key_F2)},
        {"Copy1", QStringLiteral("コピー(&C)"), &TCatalogForm::Copy1Click,
         QKeySequence(Qt::CTRL | Qt::Key_C)},
        {"NaChCopy1",
         QStringLiteral("名前を変更してコピー(&Y)..."),
         &TCatalogForm::NaChCopy1Click,
         {}},
        {"GoTo1", QStringLiteral("移動(&M)"), &TCatalogForm::GoTo1Click,
         QKeySequence(Qt::CTRL | Qt::Key_M)},
        {"SelAll1", QStringLiteral("全て選択(&A)"), &TCatalogForm::SelAll1Click,
         QKeySequence(Qt::CTRL | Qt::Key_A)},
        {"SetWallPaper1", QStringLiteral("壁紙設定(&W)..."), &TCatalogForm::SetWallPaper1Click, {}},
        {"RelationShow1",
         QStringLiteral("関連付けで表示(&W)"),
         &TCatalogForm::RelationShow1Click,
         {}},
        {"SetOtherSoft1",
         QStringLiteral("外部ソフトの登録(&G)..."),
         &TCatalogForm::SetOtherSoft1Click,
         {}},
        {"RealSizeShow1",
         QStringLiteral("実サイズ表示(&V)"),
         &TCatalogForm::RealSizeShow1Click,
         {}},
        {"FullSizeShow1", QStringLiteral("全画面表示(&F)"), &TCatalogForm::FullSizeShow1Click, {}},
        {"OtherSoftName1", QStringLiteral("未登録"), &TCatalogForm::OtherSoftName1Click, {}},
        {"SlideStart1", QStringLiteral("開始(&S)"), &TCatalogForm::SlideStart1Click,
         QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"SlideOption1", QStringLiteral("オプション(&O)..."), &TCatalogForm::SlideOption1Click, {}},
        {"UpName1", QStringLiteral("昇順(&U)"), &TCatalogForm::UpName1Click, {}},
        {"DownName1", QStringLiteral("降順(&D)"), &TCatalogForm::DownName1Click, {}},
        {"Refresh1", QStringLiteral("最新の情報に更新(&R)"), &TCatalogForm::Refresh1Click,
         QKeySequence(Qt::Key_F5)},
        {"SetFolder1", QStringLiteral("フォルダ設定(&F)..."), &TCatalogForm::SetFolder1Click,
         QKeySequence(Qt::CTRL | Qt::Key_F)},
        {"ToDialog1",
         QStringLiteral("[開く] ダイアログに戻る(&O)"),
         &TCatalogForm::ToDialog1Click,
         {}},
        {"ToMain1", QStringLiteral("メイン ウィンドウに戻る(&M)"), &TCatalogForm::ToMain1Click, {}},
    };
    for (const Entry& e : entries) {
        auto* a = new QAction(e.caption, this);
        a->setObjectName(QString::fromLatin1(e.name));
        if (!e.shortcut.isEmpty()) a->setShortcut(e.shortcut);
        // WindowShortcut keeps each key to this window; adding the action to the form keeps it
        // working while its menu is closed.
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, guarded(this, e.handler));
        addAction(a);
    }
    // The sort entries form an exclusive group, so checking one unchecks the other; FormCreate
    // checks ascending first.
    m_sortGroup = new QActionGroup(this);
    for (const char* name : {"UpName1", "DownName1"}) {
        action(name)->setCheckable(true);
        action(name)->setActionGroup(m_sortGroup);
    }
    // Stays disabled until Show1Click finds a registered program when the Show menu opens.
    action("OtherSoftName1")->setEnabled(false);

    // Any parent that is not a QMenuBar is taken to be a QMenu.
    const auto addMenu = [](QWidget* parent, const char* name, const QString& caption) {
        QMenu* menu = nullptr;
        if (auto* bar = qobject_cast<QMenuBar*>(parent))
            menu = bar->addMenu(caption);
        else
            menu = static_cast<QMenu*>(parent)->addMenu(caption);
        menu->setObjectName(QString::fromLatin1(name));
        return menu;
    };
    const auto fill = [this](QMenu* menu, std::initializer_list<const char*> names) {
        for (const char* name : names) {
            if (name)
                menu->addAction(action(name));
            else
                menu->addSeparator();
        }
    };

    fill(addMenu(MainMenu1, "File1", QStringLiteral("ファイル(&F)")),
         {"Delete1", nullptr, "Rename1"});
    // The hidden entries and separators are there, as the menus always had them, but never
    // shown.
    const auto hiddenSeparator = [](QMenu* menu, const char* name) {
        QAction* separator = menu->addSeparator();
        separator->setObjectName(QString::fromLatin1(name));
        separator->setVisible(false);
    };
    QMenu* edit = addMenu(MainMenu1, "Edit1", QStringLiteral("編集(&E)"));
    fill(edit, {"Copy1", "NaChCopy1", "GoTo1"});
    hiddenSeparator(edit, "N2");
    fill(edit, {"SetWallPaper1", nullptr, "SelAll1"});
    QMenu* show = addMenu(MainMenu1, "Show1", QStringLiteral("表示(&V)"));
    connect(show, &QMenu::aboutToShow, this, guarded(this, &TCatalogForm::Show1Click));
    fill(show, {"RealSizeShow1", "FullSizeShow1", "RelationShow1", nullptr});
    QMenu* otherSoft = addMenu(show, "OtherSoft1", QStringLiteral("登録ソフトで開く(&O)"));
    fill(otherSoft, {"OtherSoftName1"});
    hiddenSeparator(otherSoft, "N11");
    fill(otherSoft, {"SetOtherSoft1"});
    // These three are hidden in every menu they were added to, and none of them has a shortcut.
    for (const char* name : {"SetWallPaper1", "RelationShow1", "SetOtherSoft1"})
        action(name)->setVisible(false);
    show->addSeparator();
    fill(addMenu(show, "SlideShow1", QStringLiteral("スライドショー(&S)")),
         {"SlideStart1", nullptr, "SlideOption1"});
    show->addSeparator();
    fill(addMenu(show, "Sort1", QStringLiteral("ソート(&T)")), {"UpName1", "DownName1"});
    fill(show, {"Refresh1"});
    QMenu* folder = addMenu(MainMenu1, "Folder1", QStringLiteral("フォルダ(&D)"));
    // The list of destination folders is rebuilt each time the Folder menu opens.
    connect(folder, &QMenu::aboutToShow, this, guarded(this, &TCatalogForm::Folder1Click));
    fill(folder, {"SetFolder1", nullptr});
    // FolderList is kept so Folder1Click can refill it and FolderListItemClick can read the choice
    // from it.
    FolderList = addMenu(folder, "FolderList", QStringLiteral("フォルダリスト(&L)"));
    fill(addMenu(MainMenu1, "Close1", QStringLiteral("終了オプション(&C)")),
         {"ToDialog1", "ToMain1"});

    // The context menu has entries of its own: they carry no shortcut keys.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // Each popup entry is a separate action that forwards its trigger to the form-level action, so
    // the popup shows no shortcut text while the handler stays one; the casts let nullptr
    // separators share the list of const char*.
    for (const char* name :
         {"Copy1", "NaChCopy1", "GoTo1", static_cast<const char*>(nullptr), "Delete1", "Rename1",
          static_cast<const char*>(nullptr), "RealSizeShow1", "FullSizeShow1",
          static_cast<const char*>(nullptr), "SlideStart1"}) {
        if (!name) {
            PopupMenu1->addSeparator();
            continue;
        }
        QAction* source = action(name);
        // Only slideshow start gets a caption of its own in the popup; every other entry copies
        // the menu text.
        const QString caption = QString::fromLatin1(name) == QLatin1String("SlideStart1")
                                    ? QStringLiteral("スライド開始(&S)")
                                    : source->text();
        QAction* entry = PopupMenu1->addAction(caption);
        entry->setObjectName(QStringLiteral("Popup") + QString::fromLatin1(name));
        connect(entry, &QAction::triggered, source, &QAction::trigger);
    }
}

// Runs once, from the constructor, before the first show.
void TCatalogForm::FormCreate() {
    FSelectionResult.clear();
    const SettingsFile ini;
    FCellSize = catalogCellSize(read(ini, keys::CatalogSize));
    ImageCatalog->setIconSize(QSize(FCellSize, FCellSize));

    // Before the window has a screen, a 1024×768 screen is assumed for placing it.
    const QSize screenSize = screen() ? screen()->size() : QSize(1024, 768);
    const StoredPlacement placement =
        readPlacement(ini, keys::CatalogPlacement, screenSize, [this](const QSize& size) {
            resize(size);
            return this->size();
        });
    // A maximised window is not moved; only a normal one goes to the stored top-left corner.
    if (placement.maximised)
        setWindowState(windowState() | Qt::WindowMaximized);
    else
        move(placement.bounds.topLeft());

    FSmooth = read(ini, keys::CatalogQuality);
    // Sharpening is always on here; smoothing alone comes from the settings.
    FSharpen = true;
    action("UpName1")->setChecked(true);

    FListColourValue = read(ini, keys::CatalogColor);
    // The list colour also fills the thumbnails and the progress window's background in
    // BuildCatalogue.
    FListColour = catalogColour(FListColourValue);
    QPalette palette = ImageCatalog->palette();
    palette.setColor(QPalette::Base, FListColour);
    palette.setColor(QPalette::Text, catalogColour(read(ini, keys::CatalogFColor)));
    ImageCatalog->setPalette(palette);
    QFont font(read(ini, keys::CatalogFName));
    // A stored size below 1 becomes 1, since a point size must be positive.
    font.setPointSize(std::max(1, read(ini, keys::CatalogFSize)));
    ImageCatalog->setFont(font);

    FDestFolder = read(ini, keys::SaveFolderPath);
    // Both Enter keys open the real-size view; the first is the one the menu shows.
    action("RealSizeShow1")
        ->setShortcuts({QKeySequence(Qt::Key_Enter), QKeySequence(Qt::Key_Return)});
    const QString main = read(ini, keys::BrowseMain);
    // The main window's folder gets a trailing "/" as FFolder does, so applyMainRefresh can
    // compare the two exactly; an empty setting stays empty and turns that refresh off.
    FMainFolder = main.isEmpty() ? QString() : (main.endsWith(u'/') ? main : main + u'/');
}

// ---------------------------------------------------------------------------------------
// Opening, building and closing

void TCatalogForm::setFolder(const QString& folder) {
    // pathOf and BuildCatalogue join FFolder and a file name without adding a separator.
    FFolder = AddFolderSeparator(folder);
}

bool TCatalogForm::PickFromFolder(const QString& folder) {
    setFolder(folder);
    FSelectionResult.clear();
    // The build starts on the first show, inside exec.
    if (exec() != QDialog::Accepted) return false;
    // The selection is read after exec returns, while the form and its items still exist.
    for (QListWidgetItem* item : selectedInOrder()) FSelectionResult << pathOf(item);
    return true;
}

void TCatalogForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first show builds; showing again after a minimise does not rebuild.
    if (!FFirstShow) return;
    FFirstShow = false;
    // The build runs once the window is on screen, from the event loop.
    QTimer::singleShot(0, this, [this] {
        runGuarded([this] { FormShow(); });
        FLoaded = true;
    });
}

void TCatalogForm::FormShow() {
    LoadCatalogueFolder();
    setTotalTitle();
}

void TCatalogForm::LoadCatalogueFolder() {
    TFileList list;
    ListFiles(FFolder, kJpegPatterns, list);
    list.Sort();
    // Only files get a cell: a folder whose name ends in ".jpg" is no picture.
    QStringList names;
    // The listed names are sorted before the build, so cells arrive in that order.
    for (int i = 0; i < list.Count(); ++i)
        if (!list.Objects(i)->isDirectory()) names << list.Strings(i);
    BuildCatalogue(FFolder, names);
}

void TCatalogForm::BuildCatalogue(const QString& folder, const QStringList& names) {
    ClearCatalogue();
    const int total = static_cast<int>(names.size());
    // An empty folder leaves the list cleared with no progress window, no FBuilding and no
    // disabled menu.
    if (total == 0) return;
    FProgress = new TPictureProgressForm(this);
    FProgress->SetImageSize(FCellSize, FCellSize);
    FProgress->setTotal(total);
    // The catalogue takes no input while building: the progress window is the one modal
    // window above it, and its Stop the only control the user can work. (The list itself
    // stays enabled, so that its thumbnails are not drawn greyed.)
    FProgress->setWindowModality(Qt::ApplicationModal);
    FProgress->show();
    FBuilding = true;
    // FBuilding and the disabled menu bar keep closeEvent and done from ending the dialog
    // mid-build; endBuild undoes both.
    MainMenu1->setEnabled(false);
    // The list keeps painting: the cells show up behind the progress window as they come
    // (the backing store draws without flicker).

    ThumbnailStyle style;
    style.cell = {FCellSize, FCellSize};
    style.smooth = FSmooth;
    style.sharpen = FSharpen;
    // The list colour goes to the renderer as 8-bit red, green and blue.
    style.background = {static_cast<std::uint8_t>(FListColour.red()),
                        static_cast<std::uint8_t>(FListColour.green()),
                        static_cast<std::uint8_t>(FListColour.blue())};
    style.exifOrientation = exifOrientation();
    QStringList paths;
    for (const QString& name : names) paths << folder + name;

    // The workers render ahead; the cells are added here, on the UI thread, in list order.
    ThumbnailService service;
    // Each build gets a new, empty cache.
    service.setCache(std::make_shared<ThumbnailCache>());
    QEventLoop loop;
    QString failure;
    // The handler holds names, total and service by reference; they are locals of this call and
    // live until loop.exec returns.
    connect(&service, &ThumbnailService::thumbnailReady, this, [&](const ThumbnailItem& item) {
        // item.index indexes names, so caption and stored index match the file the cell was
        // rendered from; the index stays in kImageIndexRole even after sorting.
        const QString& name = names[item.index];
        appendCell(item.index, name, item.cell);
        // Stop is seen after the thumbnail in progress: it stays, nothing after it comes.
        if (!FProgress || FProgress->stopRequested()) {
            service.stop();
            return;
        }
        // An undecoded file still gets a cell, but the progress window is handed no picture for
        // it.
        FProgress->showDone(item.index, total, name, item.decoded ? &item.cell : nullptr,
                            FListColour);
    });
    connect(&service, &ThumbnailService::failed, this,
            [&](int, const QString&, const QString& message) { failure = message; });
    // The local loop runs until the service reports finished, after a stop as well.
    connect(&service, &ThumbnailService::finished, &loop, &QEventLoop::quit);
    {
        BusyCursor busy;
        service.start(paths, style);
        loop.exec();
    }
    // endBuild runs before the throw, so the menu bar comes back, FBuilding clears and the
    // progress window closes on failure too.
    endBuild();
    // The thumbnails made so far stay; the error goes to the general report.
    if (!failure.isEmpty()) throw std::runtime_error(failure.toStdString());
}

void TCatalogForm::ClearCatalogue() {
    // Clearing emits no rename: ImageCatalogEdited ignores changes while FUpdatingCaption is set.
    FUpdatingCaption = true;
    ImageCatalog->clear();
    FUpdatingCaption = false;
}

void TCatalogForm::appendCell(int index, const QString& name, const Bitmap& cell) {
    FUpdatingCaption = true;
    auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(toQImage(cell))), name);
    item->setData(kImageIndexRole, index);
    item->setData(kFileNameRole, name);
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // "." and ".." get no editable flag, so their captions can never start a rename.
    if (name != u"." && name != u"..") flags |= Qt::ItemIsEditable;
    item->setFlags(flags);
    ImageCatalog->addItem(item);
    FUpdatingCaption = false;
}

void TCatalogForm::endBuild() {
    MainMenu1->setEnabled(true);
    FBuilding = false;
    if (FProgress) FProgress->finish();  // it deletes itself
    FProgress = nullptr;
}

void TCatalogForm::setTotalTitle() {
    // Counts the cells, so after removals or a stopped build the title shows what is listed.
    setWindowTitle(FFolder + QStringLiteral(" - Total： %1 files").arg(ImageCatalog->count()));
}

void TCatalogForm::closeEvent(QCloseEvent* event) {
    // While the thumbnails are made only Stop ends anything.
    if (FBuilding) {
        // Ignoring the event keeps the window open; only Stop ends the build.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape, accept and reject all come here; during a build nothing happens. FClosed makes
// FormCloseQuery run once even if done is called again.
void TCatalogForm::done(int result) {
    if (FBuilding) return;
    if (!FClosed) {
        FClosed = true;
        runGuarded([this] { FormCloseQuery(); });
    }
    QDialog::done(result);
}

void TCatalogForm::FormCloseQuery() {
    // Example: FFolder "/pics/" is stored and handed to history as "/pics".
    const QString folder = withoutSeparator(FFolder);
    {
        SettingsFile ini;
        SettingsFile::Batch batch(ini);
        // The size as it was applied at creation, so that a window opens as it closed.
        writePlacement(ini, keys::CatalogPlacement, isMaximized(), QRect(pos(), size()));
        write(ini, keys::BrowseOpenDir, folder);
        batch.commit();
    }
    // Without an addHistory callback the folder goes only to the settings.
    if (FHost.addHistory) FHost.addHistory(folder);
}

// ---------------------------------------------------------------------------------------
// Items

QList<QListWidgetItem*> TCatalogForm::selectedInOrder() const {
    // Rows are walked top to bottom, so the order follows the current sort, not the order of
    // clicking.
    QList<QListWidgetItem*> items;
    for (int row = 0; row < ImageCatalog->count(); ++row)
        if (ImageCatalog->item(row)->isSelected()) items << ImageCatalog->item(row);
    return items;
}

// Commands that act on one file take this topmost selected cell; nullptr when nothing is selected.
QListWidgetItem* TCatalogForm::firstSelected() const {
    for (int row = 0; row < ImageCatalog->count(); ++row)
        if (ImageCatalog->item(row)->isSelected()) return ImageCatalog->item(row);
    return nullptr;
}

// Uses the stored file name, so a caption being edited does not change the path.
QString TCatalogForm::pathOf(const QListWidgetItem* item) const {
    return FFolder + item->data(kFileNameRole).toString();
}

QStringList TCatalogForm::captions() const {
    QStringList out;
    for (int row = 0; row < ImageCatalog->count(); ++row) out << ImageCatalog->item(row)->text();
    return out;
}

TPictureProgressForm* TCatalogForm::progressForm() const {
    return FProgress.data();
}

QImage TCatalogForm::thumbnailOf(int row) const {
    const QListWidgetItem* item = ImageCatalog->item(row);
    // An out-of-range row gives a null QImage, as imageIndexOf gives -1.
    return item ? item->icon().pixmap(FCellSize, FCellSize).toImage() : QImage();
}

int TCatalogForm::imageIndexOf(int row) const {
    const QListWidgetItem* item = ImageCatalog->item(row);
    return item ? item->data(kImageIndexRole).toInt() : -1;
}

// Shows kSelectFile and returns false when no cell is selected.
bool TCatalogForm::requireSelection() {
    if (firstSelected()) return true;
    ui().plain(kSelectFile);
    return false;
}

bool TCatalogForm::checkDestination() {
    // An empty destination is reported before a missing one, each with its own message.
    if (FDestFolder.isEmpty()) {
        ui().information(kNoDestination);
        return false;
    }
    if (!QFileInfo(FDestFolder).isDir()) {
        ui().information(kNoSuchFolder);
        return false;
    }
    return true;
}

bool TCatalogForm::exifOrientation() const {
    // The host's options come first; without them the stored setting is read on every call.
    return FHost.options ? FHost.options->exifOrientation()
                         : read(SettingsFile(), keys::WindowExifOrientation);
}

void TCatalogForm::applyMainRefresh(bool rename) {
    // Folders compare exactly: names that differ in case are different folders here.
    if (FMainFolder.isEmpty() || FFolder != FMainFolder) return;
    if (rename) {
        // A rename refills the main list through the host, else refreshes the session.
        if (FHost.fillMainList)
            FHost.fillMainList();
        else if (FHost.session)
            FHost.session->refresh();
        return;
    }
    if (FHost.refreshMainWindow)
        FHost.refreshMainWindow();
    else if (FHost.session && FHost.session->fileCount() > 0)
        FHost.session->refresh();
}

// ---------------------------------------------------------------------------------------
// File commands

void TCatalogForm::removeGoneAfter(const std::function<void(const QStringList&)>& operation) {
    // The operation gets the selected paths in list order; afterwards only cells whose files no
    // longer exist are removed, so a partly done operation leaves the rest in place.
    const QList<QListWidgetItem*> items = selectedInOrder();
    QStringList paths;
    for (const QListWidgetItem* item : items) paths << pathOf(item);
    ImageCatalog->setUpdatesEnabled(false);
    try {
        operation(paths);
    } catch (...) {
        // Updates come back on before the exception goes on, so the list is never left frozen.
        ImageCatalog->setUpdatesEnabled(true);
        throw;
    }
    // Exactly the items whose files are gone leave; the others stay selected.
    for (qsizetype i = 0; i < items.size(); ++i)
        if (!QFileInfo::exists(paths[i])) delete items[i];
    ImageCatalog->setUpdatesEnabled(true);
    // Lets the list repaint before the title and the main window are updated.
    QCoreApplication::processEvents();
    setTotalTitle();
    applyMainRefresh(false);
}

void TCatalogForm::Delete1Click() {
    if (!requireSelection()) return;
    removeGoneAfter([](const QStringList& paths) {
        // A delete has no destination, so an empty folder is passed.
        ShellFileOperation(paths, QString(), FileOperation::Delete);
    });
}

void TCatalogForm::GoTo1Click() {
    if (!requireSelection() || !checkDestination()) return;
    const QString destination = FDestFolder;
    // The lambda is called before this returns, so the local captured by reference is still alive.
    removeGoneAfter([&destination](const QStringList& paths) {
        ShellFileOperation(paths, destination, FileOperation::Move);
    });
}

// A copy leaves the source files, so no cell is removed and the main window is not refreshed.
void TCatalogForm::Copy1Click() {
    if (!requireSelection() || !checkDestination()) return;
    QStringList paths;
    for (const QListWidgetItem* item : selectedInOrder()) paths << pathOf(item);
    ShellFileOperation(paths, FDestFolder, FileOperation::Copy);
}

// Only the first selected file is copied, under a new name, into the destination folder.
void TCatalogForm::NaChCopy1Click() {
    if (!requireSelection() || !checkDestination()) return;
    const QString source = pathOf(firstSelected());
    if (!fileExists(source)) return;
    const auto name = askNewFileName(QStringLiteral("名前を変更してコピー： "), source);
    // An empty result, as from a cancelled name dialog, ends the command.
    if (!name) return;
    const QString target = withSeparator(FDestFolder) + *name;
    // An existing name is refused up front with a message, before any copy is tried.
    if (QFileInfo::exists(target)) {
        ui().information(kNameExists);
        return;
    }
    // Never replaces: a file that appeared under the name meanwhile stays as it is.
    if (const auto error = files::copyFileNoReplace(localPath(source), localPath(target))) {
        ui().warning(QStringLiteral("コピーできませんでした。\n%1")
                         .arg(QString::fromStdString(files::describe(localPath(target), error))));
    }
}

// Renames the first selected file in its own folder; caption and stored name change only when the
// rename succeeds. The main window is refreshed in every case, cancel and missing file included.
void TCatalogForm::Rename1Click() {
    QListWidgetItem* item = firstSelected();
    if (!item) return;
    const QString path = pathOf(item);
    if (fileExists(path)) {
        const auto name = askNewFileName(QStringLiteral("名前の変更： "), path);
        if (name) {
            const QString target = withSeparator(QFileInfo(path).path()) + *name;
            if (QFileInfo::exists(target)) {
                ui().information(kNameExists);
                return;
            }
            if (const auto error = files::renameNoReplace(localPath(path), localPath(target))) {
                ui().warning(
                    QStringLiteral("名前を変更できませんでした。\n%1")
                        .arg(QString::fromStdString(files::describe(localPath(path), error))));
            } else {
                // FUpdatingCaption keeps itemChanged from taking this as a user edit and renaming
                // again.
                FUpdatingCaption = true;
                item->setText(*name);
                item->setData(kFileNameRole, *name);
                FUpdatingCaption = false;
            }
        }
    }
    applyMainRefresh(true);
}

// An edited caption renames the file, so that the caption keeps naming it; a refused name
// puts the old caption back.
void TCatalogForm::ImageCatalogEdited(QListWidgetItem* item) {
    // Changes made by the code itself are ignored.
    if (FUpdatingCaption || !item) return;
    const QString oldName = item->data(kFileNameRole).toString();
    const QString newName = item->text();
    // Equal text also comes when editing ends without a change, or after this handler's own
    // setData below.
    if (newName == oldName) return;
    const auto restore = [&] {
        FUpdatingCaption = true;
        item->setText(oldName);
        FUpdatingCaption = false;
    };
    // Empty names, names with a slash (which would leave the folder) and "." or ".." are refused
    // by putting the old caption back, with no message.
    if (newName.isEmpty() || newName.contains(u'/') || newName == u"." || newName == u"..") {
        restore();
        return;
    }
    const QString from = FFolder + oldName;
    const QString to = FFolder + newName;
    // An existing target is refused before any rename is tried.
    if (QFileInfo::exists(to)) {
        restore();
        ui().information(kNameExists);
        return;
    }
    if (const auto error = files::renameNoReplace(localPath(from), localPath(to))) {
        restore();
        ui().warning(QStringLiteral("名前を変更できませんでした。\n%1")
                         .arg(QString::fromStdString(files::describe(localPath(from), error))));
        return;
    }
    // This setData fires itemChanged again; the handler then finds text and stored name equal and
    // returns.
    item->setData(kFileNameRole, newName);
    applyMainRefresh(true);
}

void TCatalogForm::SelAll1Click() {
    // Updates are off while selecting so the list repaints once.
    ImageCatalog->setUpdatesEnabled(false);
    ImageCatalog->selectAll();
    ImageCatalog->setUpdatesEnabled(true);
}

// ---------------------------------------------------------------------------------------
// Sorting and the status title

void TCatalogForm::sortItems(bool ascending) {
    ImageCatalog->setUpdatesEnabled(false);
    struct Entry {
        QListWidgetItem* item;
        bool selected;
    };
    std::vector<Entry> entries;
    QListWidgetItem* current = ImageCatalog->currentItem();
    FUpdatingCaption = true;
    while (ImageCatalog->count() > 0) {
        QListWidgetItem* item = ImageCatalog->item(0);
        // Selection is read before takeItem, since a taken item loses its selection.
        const bool selected = item->isSelected();
        entries.push_back({ImageCatalog->takeItem(0), selected});
    }
    std::stable_sort(entries.begin(), entries.end(), [ascending](const Entry& a, const Entry& b) {
        const int order = QString::localeAwareCompare(a.item->text(), b.item->text());
        return ascending ? order < 0 : order > 0;
    });
    for (const Entry& e : entries) ImageCatalog->addItem(e.item);
    // Selection is restored only after all items are back in the list.
    for (const Entry& e : entries) e.item->setSelected(e.selected);
    // NoUpdate restores the current cell without changing the restored selection.
    if (current) ImageCatalog->setCurrentItem(current, QItemSelectionModel::NoUpdate);
    FUpdatingCaption = false;
    ImageCatalog->setUpdatesEnabled(true);
}

void TCatalogForm::UpName1Click() {
    sortItems(true);
    // Checked here as well, because Refresh1Click calls this directly rather than through the
    // menu.
    action("UpName1")->setChecked(true);
    setTotalTitle();
}

void TCatalogForm::DownName1Click() {
    sortItems(false);
    action("DownName1")->setChecked(true);
    setTotalTitle();
}

// Re-sorts the listed cells in the checked order and updates the title; the folder is not read
// again.
void TCatalogForm::Refresh1Click() {
    if (action("UpName1")->isChecked())
        UpName1Click();
    else
        DownName1Click();
}

// Decodes the whole file to learn its size; for a JPEG with orientation on, orientedSize applies
// the tag, so a 4000×3000 picture whose tag calls for a quarter turn gives 3000×4000. Any
// exception gives false.
bool TCatalogForm::picturePixelSize(const QString& path, int& width, int& height) const {
    try {
        const std::vector<std::uint8_t> bytes = readFileBytes(localPath(path));
        const std::string extension = upperExtension(localPath(path));
        Picture picture;
        picture.loadFromMemory(bytes, extension);
        PixelSize size{picture.width(), picture.height()};
        if ((extension == "JPG" || extension == "JPEG") && exifOrientation())
            size = orientedSize(size, readExifOrientation(bytes));
        width = size.width;
        height = size.height;
        return true;
    } catch (...) {
        return false;
    }
}

void TCatalogForm::ImageCatalogClick() {
    QListWidgetItem* item = firstSelected();
    if (!item) return;
    const QString path = pathOf(item);
    int width = 0, height = 0;
    // When the size cannot be read the previous title stays.
    if (!picturePixelSize(path, width, height)) return;
    const QFileInfo info(path);
    if (!info.isFile()) return;
    // Example: the first of 12 cells, row 0, shows as "1/12".
    setWindowTitle(catalogStatusTitle(ImageCatalog->row(item) + 1, ImageCatalog->count(), width,
                                      height, info.size()));
}

bool TCatalogForm::eventFilter(QObject* watched, QEvent* event) {
    // Any key release in the list re-reads the first selected picture; the event still goes on to
    // the base filter.
    if (watched == ImageCatalog && event->type() == QEvent::KeyRelease)
        runGuarded([this] { ImageCatalogClick(); });
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------
// View commands

void TCatalogForm::Show1Click() {
    const ExternalProgram program = ExternalProgram::registered();
    // The path is kept so OtherSoftName1Click opens the file with the program the menu showed when
    // it last opened.
    FOtherSoftPath = program.path();
    QAction* entry = action("OtherSoftName1");
    entry->setEnabled(program.isRegistered());
    entry->setText(program.caption());
}

void TCatalogForm::SetWallPaper1Click() {
    QListWidgetItem* item = firstSelected();
    if (!item) return;
    runWallPaperForm(this, pathOf(item), exifOrientation());
}

void TCatalogForm::RelationShow1Click() {
    QListWidgetItem* item = firstSelected();
    if (!item) return;
    const QString path = pathOf(item);
    // A failed open shows a warning with the path.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        ui().warning(QStringLiteral("関連付けられたプログラムで開けませんでした。\n%1").arg(path));
}

void TCatalogForm::SetOtherSoft1Click() {
    RunOtherSoftDialog(this);
}

void TCatalogForm::OtherSoftName1Click() {
    QListWidgetItem* item = firstSelected();
    if (!item) return;
    // Uses the path cached when the Show menu last opened.
    ExternalProgram(FOtherSoftPath).open(pathOf(item));
}

void TCatalogForm::RealSizeShow1Click() {
    if (!requireSelection()) return;
    const QString path = pathOf(firstSelected());
    if (!fileExists(path)) return;
    PictureRequest request;
    request.path = path;
    request.fit = PictureFit::FullSize;
    request.exifOrientation = exifOrientation();
    PictureResult result;
    {
        BusyCursor busy;
        // The host's picture service decodes when there is one, otherwise loadPicture; the busy
        // cursor lasts only for the decode.
        result = FHost.pictures ? FHost.pictures->decodeNow(request) : loadPicture(request);
    }
    if (!result.ok()) {
        ui().warning(kInvalidFile);
        return;
    }
    const bool fitted =
        FHost.options ? FHost.options->adjustSize() : read(SettingsFile(), keys::WindowAdjustSize);
    // The preview is a child of this form and deletes itself when closed.
    auto* form = new TPreviewForm(this);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->OpenPicture(result.bitmap, path, fitted, true);
}

void TCatalogForm::FullSizeShow1Click() {
    if (!requireSelection()) return;
    // The name setting is read before the selection is checked for a file.
    const bool showName = read(SettingsFile(), keys::WindowShowName);
    const QString path = pathOf(firstSelected());
    if (!fileExists(path)) return;
    FullScreenStart start;
    start.path = path;
    start.mode = kSingleFromCatalogue;
    start.showName = showName;
    start.exifOrientation = exifOrientation();
    ShowFullScreen(this, start);
}

void TCatalogForm::SlideStart1Click() {
    if (!requireSelection()) return;
    SlideshowStart start;
    {
        const SettingsFile ini;
        // Interval, name display and looping come from the settings on each start.
        start.intervalMs = read(ini, keys::SlideInterval);
        start.showName = read(ini, keys::SlideShowName);
        start.loop = read(ini, keys::SlideLoop);
    }
    QListWidgetItem* item = firstSelected();
    const QString path = pathOf(item);
    if (!fileExists(path)) return;
    // The show lists the folder itself, by name; it starts at the thumbnail's position.
    start.folder = FFolder;
    start.startFile = path;
    // The start index is the row of the first selected cell in the current sort order.
    start.startIndex = ImageCatalog->row(item);
    start.copyDestination = FDestFolder;
    start.mode = kSlideFromCatalogue;
    start.exifOrientation = exifOrientation();
    StartSlideshow(this, start);
}

void TCatalogForm::SlideOption1Click() {
    // Without a host callback the command does nothing.
    if (FHost.slideOptions) FHost.slideOptions(this);
}

// ---------------------------------------------------------------------------------------
// Destination folders

void TCatalogForm::SetFolder1Click() {
    // The host's session, possibly null, goes to the folder dialog.
    TSaveFolder dialog(this, FHost.session);
    dialog.exec();
}

void TCatalogForm::Folder1Click() {
    // The folders are shown as an exclusive group that may also have no entry checked.
    fillSaveFolderMenu(FolderList, QActionGroup::ExclusionPolicy::ExclusiveOptional,
                       guarded([this](QAction* item) { FolderListItemClick(item); }));
}

void TCatalogForm::FolderListItemClick(QAction* item) {
    const QString folder = storeSaveFolderChoice(FolderList, item);
    // An empty result means no folder was chosen, and nothing changes.
    if (folder.isEmpty()) return;
    FDestFolder = folder;
    // The session gets the same folder, so the main window's copies and moves use it too.
    if (FHost.session) FHost.session->setSaveFolder(folder);
}

// ---------------------------------------------------------------------------------------
// Leaving

void TCatalogForm::ToDialog1Click() {
    // Ends as cancel: RunCatalog reports not accepted and returns no paths.
    btnCancel->click();
}

void TCatalogForm::ToMain1Click() {
    // Ends as OK: the selected paths are returned in list order.
    btnOK->click();
}

}  // namespace olmo
