// The catalogue window on the offscreen platform: building a folder's thumbnails with the
// progress window, the title, closing, and the commands on the selected thumbnails, with the
// scripted UI services answering.

#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "catalogue/Catalog.h"
#include "catalogue/Pgsfrm.h"
#include "codecs/Bmp.h"
#include "codecs/JpegImage.h"
#include "codecs/Picture.h"
#include "model/BrowseSession.h"
#include "platform/BitmapQt.h"
#include "png/GLDPNG.h"
#include "settings/SettingsFile.h"
#include "support/ScriptedUiServices.h"
#include "support/TestFiles.h"
#include "support/Wait.h"
#include "viewers/PrevForm.h"
#include "viewers/SlideForm.h"
#include "widgets/Gauge.h"
#include "widgets/TImage.h"

using namespace olmo;
using namespace olmo::testing;

namespace {

// These constants are compared against recorded message texts. kNameExists must keep its trailing
// full-width space to match exactly.
const QString kSelectFile = QStringLiteral("ファイルを選択して下さい。");
const QString kNameExists =
    QStringLiteral("指定されたファイル名は既に存在します。設定し直して下さい。　");

// Each row is filled as three bytes per pixel. The uint8_t casts wrap large values: for x = 60, x
// * 5 = 300 becomes 44.
Bitmap pattern(int width, int height) {
    Bitmap bitmap(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.scanLine(y);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = static_cast<std::uint8_t>(x * 5);
            row[3 * x + 1] = static_cast<std::uint8_t>(y * 3);
            row[3 * x + 2] = static_cast<std::uint8_t>(200 - x);
        }
    }
    return bitmap;
}

// With flat set, every byte is 128, giving one grey picture that compresses to very few bytes. The
// status-title test relies on this to pad a 640×480 file up to exactly 12288 bytes.
QByteArray jpegBytes(int width, int height, int quality = 80, bool flat = false) {
    Bitmap picture = pattern(width, height);
    if (flat) std::fill(picture.bits(), picture.bits() + picture.sizeInBytes(), std::uint8_t{128});
    const std::vector<std::uint8_t> bytes = JpegImage::encode(picture, quality);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

// The same test pattern encoded as BMP. One test stores these bytes under a .jpg name.
QByteArray bmpBytes(int width, int height) {
    const std::vector<std::uint8_t> bytes = encodeBmp(pattern(width, height));
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

class CatalogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // The formats the program registers at start-up.
        registerCoreFormats(PictureRegistry::instance());
        registerPngFormat(PictureRegistry::instance());
        QFile::remove(SettingsFile::defaultPath());
        // The data and cache homes are moved into the temporary folder, so the trash (data/Trash)
        // and any cache stay inside the test. TearDown restores the old values.
        m_oldData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", m_dir.filePath("data").toLocal8Bit());
        m_oldCache = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", m_dir.filePath("cache").toLocal8Bit());
        QDir(m_dir.path()).mkpath("photos");
        QDir(m_dir.path()).mkpath("dest");
        // The host callbacks let tests count main-window refreshes and list fills, and record each
        // folder added to the history.
        m_host.session = &m_session;
        m_host.refreshMainWindow = [this] { ++m_mainRefreshes; };
        m_host.fillMainList = [this] { ++m_mainFills; };
        m_host.addHistory = [this](const QString& folder) { m_history << folder; };
    }
    void TearDown() override {
        // The shared slide window is closed and the catalogue destroyed before deferred deletes
        // are flushed, so no window lives on into the next test.
        if (TSlideForm* slide = TSlideForm::instance()) slide->close();
        m_form.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QFile::remove(SettingsFile::defaultPath());
        qputenv("XDG_DATA_HOME", m_oldData);
        qputenv("XDG_CACHE_HOME", m_oldCache);
    }

    QString photos() const { return m_dir.filePath("photos"); }
    QString photo(const QString& name) const { return photos() + "/" + name; }
    // With no name, dest() is the destination folder itself.
    QString dest(const QString& name = QString()) const {
        return name.isEmpty() ? m_dir.filePath("dest") : m_dir.filePath("dest/" + name);
    }
    void jpeg(const QString& name, int width = 40, int height = 30) {
        put(photo(name), jpegBytes(width, height));
    }
    // Files a.jpg, b.jpg, ... as small JPEGs.
    void jpegs(int count) {
        // A count of 3 makes a.jpg, b.jpg and c.jpg.
        for (int i = 0; i < count; ++i) jpeg(QString("%1.jpg").arg(QChar('a' + i)));
    }

    // Makes the window for the photos folder, shows it and waits for its build.
    TCatalogForm& open(const QString& folder = QString()) {
        // A new form replaces m_form, and the previous one is destroyed at the assignment. The
        // helper waits until loaded() reports the build done.
        m_form = std::make_unique<TCatalogForm>(nullptr, m_host);
        m_form->setFolder(folder.isEmpty() ? photos() : folder);
        m_form->show();
        EXPECT_TRUE(waitUntil([this] { return m_form->loaded(); }));
        return *m_form;
    }
    void select(std::initializer_list<int> rows) {
        // The selection is cleared first, so only the given rows end up selected.
        m_form->ImageCatalog->clearSelection();
        for (int row : rows) m_form->ImageCatalog->item(row)->setSelected(true);
    }
    QString title() const { return m_form->windowTitle(); }
    QString totalTitle(int n) const {
        // The expected title is the folder path followed by "/ - Total： n files", with a
        // full-width colon.
        return photos() + QStringLiteral("/ - Total： %1 files").arg(n);
    }

    QTemporaryDir m_dir;
    QByteArray m_oldData;
    QByteArray m_oldCache;
    ScriptedUiServices m_ui;
    BrowseSession m_session;
    CatalogHost m_host;
    std::unique_ptr<TCatalogForm> m_form;
    int m_mainRefreshes = 0;
    int m_mainFills = 0;
    QStringList m_history;
};

}  // namespace

// ---------------------------------------------------------------------------------------
// Creation and building

TEST_F(CatalogTest, CellSizeFollowsTheSizeSetting) {
    // The source is larger than every cell, so each thumbnail fills the cell square.
    jpeg("a.jpg", 400, 300);
    const struct {
        int setting;
        int cell;
    } cases[] = {{48, 48}, {60, 60}, {72, 70}, {84, 78}, {100, 70}};
    for (const auto& c : cases) {
        SettingsFile().WriteInteger("Catalog", "Size", c.setting);
        TCatalogForm& form = open();
        EXPECT_EQ(form.cellSize(), c.cell) << c.setting;
        EXPECT_EQ(form.ImageCatalog->iconSize(), QSize(c.cell, c.cell)) << c.setting;
        EXPECT_EQ(form.thumbnailOf(0).size(), QSize(c.cell, c.cell)) << c.setting;
    }
}

TEST_F(CatalogTest, BuildShowsFilesOnlyWithBmpDataAndPlaceholderAndSetsTheTitle) {
    jpeg("a.jpg");
    put(photo("b.jpg"), bmpBytes(40, 30));  // BMP data under a JPEG name
    put(photo("c.jpg"), "just some text");  // no picture at all
    put(photo("d.png"), "not listed");
    QDir(photos()).mkpath("x.jpg");  // a folder is no picture and gets no cell
    QTemporaryDir placeholderDir;
    put(placeholderDir.filePath("p.jpg"), "also text");

    TCatalogForm& form = open();
    // Only names ending in .jpg are listed. d.png is skipped, and so is the folder named x.jpg.
    EXPECT_EQ(form.captions(), QStringList({"a.jpg", "b.jpg", "c.jpg"}));
    EXPECT_EQ(title(), totalTitle(3));
    EXPECT_TRUE(m_ui.calls().empty());  // the folder ended nothing
    EXPECT_FALSE(form.building());
    EXPECT_TRUE(form.MainMenu1->isEnabled());
    EXPECT_EQ(form.progressForm(), nullptr);  // closed and gone

    // The BMP data got a real thumbnail; the text file the placeholder, the same as any other
    // non-picture's.
    TCatalogForm other(nullptr, m_host);
    other.setFolder(placeholderDir.path());
    other.show();
    ASSERT_TRUE(waitUntil([&] { return other.loaded(); }));
    const QImage placeholder = other.thumbnailOf(0);
    // What decides the thumbnail is the content: BMP bytes under a .jpg name get a real thumbnail,
    // text gets the placeholder.
    EXPECT_EQ(form.thumbnailOf(2), placeholder);
    EXPECT_NE(form.thumbnailOf(1), placeholder);
    // Right after the build, each row's image index equals its row in name order.
    for (int row = 0; row < 3; ++row) EXPECT_EQ(form.imageIndexOf(row), row);
}

TEST_F(CatalogTest, ProgressWindowShowsDecodedThumbnailsOnlyAndTheCounterRule) {
    jpeg("a.jpg");
    put(photo("b.jpg"), "text");
    jpeg("c.jpg", 64, 20);
    m_form = std::make_unique<TCatalogForm>(nullptr, m_host);
    m_form->setFolder(photos());
    // Read the progress window as each cell arrives.
    struct Seen {
        QString counter, name;
        int gauge = -1, maximum = -1;
        QImage picture;
        bool blocked = false, modal = false;
        QSize client;
        QRect image, stop;
    };
    std::vector<Seen> seen;
    // A new cell comes before the window tells of it: what it shows then is the state after
    // the cell before.
    QObject::connect(m_form->ImageCatalog->model(), &QAbstractItemModel::rowsInserted, [&] {
        {
            TPictureProgressForm* p = m_form->progressForm();
            // Before the progress window exists nothing is recorded, yet all three insertions are
            // seen, so it is already open for the first cell.
            if (!p) return;
            Seen s;
            s.counter = p->NowProgressPl->text();
            s.name = p->PrevFileName->text();
            s.gauge = p->TotalProgressBar->value();
            s.maximum = p->TotalProgressBar->maximum();
            s.picture = p->Image1->hasPicture() ? toQImage(p->Image1->picture()) : QImage();
            // "Blocked" means the progress window is the active modal widget and the catalogue's
            // main menu is disabled.
            s.blocked = QApplication::activeModalWidget() == p && !m_form->MainMenu1->isEnabled();
            s.modal = p->isModal() || p->windowModality() != Qt::NonModal;
            s.client = p->size();
            s.image = p->Image1->geometry();
            s.stop = p->btnStop->geometry();
            seen.push_back(s);
        }
    });
    m_form->show();
    ASSERT_TRUE(waitUntil([this] { return m_form->loaded(); }));
    ASSERT_EQ(seen.size(), 3u);
    const auto rgb = [](const QImage& image) {
        return image.convertToFormat(QImage::Format_RGB32);
    };
    // While the second cell is made: the first one is shown, the counter says 1 / 3.
    EXPECT_EQ(seen[1].counter, "1 / 3");
    EXPECT_EQ(seen[1].name, "a.jpg");
    EXPECT_EQ(seen[1].gauge, 1);
    EXPECT_EQ(seen[1].maximum, 3);
    EXPECT_TRUE(seen[1].blocked);
    EXPECT_TRUE(seen[1].modal);
    EXPECT_EQ(rgb(seen[1].picture), rgb(m_form->thumbnailOf(0)));
    // After the placeholder of b.jpg: its name and the counter move on, the picture does not.
    EXPECT_EQ(seen[2].counter, "2 / 3");
    EXPECT_EQ(seen[2].name, "b.jpg");
    EXPECT_EQ(seen[2].gauge, 2);
    EXPECT_EQ(rgb(seen[2].picture), rgb(m_form->thumbnailOf(0)));
    // SetImageSize(70, 70): client width 135, picture at (32, 24), Stop centred.
    EXPECT_EQ(seen[1].client.width(), 135);
    EXPECT_EQ(seen[1].image, QRect(32, 24, 70, 70));
    // With a 135-pixel client and an 84-pixel Stop button, centring gives (135 - 84) / 2 = 25 in
    // integer division.
    EXPECT_EQ(seen[1].stop.left(), (135 - 84) / 2);
    // The client height ends 6 pixels below the Stop button's last row.
    EXPECT_EQ(seen[1].client.height(), seen[1].stop.bottom() + 1 + 6);
}

TEST_F(CatalogTest, FolderWithoutJpegsShowsNoProgressAndCountsZero) {
    put(photo("notes.txt"), "text");
    QDir(photos()).mkpath("x.jpg");
    TCatalogForm& form = open();
    EXPECT_EQ(form.ImageCatalog->count(), 0);
    EXPECT_EQ(title(), totalTitle(0));
    // With no .jpg files, no progress window is ever created and the title counts 0.
    EXPECT_TRUE(form.findChildren<TPictureProgressForm*>().isEmpty());
    EXPECT_TRUE(m_ui.calls().empty());
}

TEST_F(CatalogTest, StopDuringTheSixthOfAHundredKeepsSixAndAddsNoMore) {
    // The names are zero-padded to three digits, p000 to p099, so name order matches the numbers.
    for (int i = 0; i < 100; ++i) jpeg(QString("p%1.jpg").arg(i, 3, 10, QChar('0')), 16, 16);
    m_form = std::make_unique<TCatalogForm>(nullptr, m_host);
    m_form->setFolder(photos());
    QObject::connect(m_form->ImageCatalog->model(), &QAbstractItemModel::rowsInserted,
                     [this](const QModelIndex&, int first) {
                         // Stop is pressed while the sixth thumbnail is being finished.
                         if (first == 5) m_form->progressForm()->btnStop->click();
                     });
    m_form->show();
    ASSERT_TRUE(waitUntil([this] { return m_form->loaded(); }));
    EXPECT_EQ(m_form->ImageCatalog->count(), 6);
    EXPECT_EQ(m_form->captions().last(), "p005.jpg");
    EXPECT_EQ(title(), totalTitle(6));
    EXPECT_TRUE(m_form->MainMenu1->isEnabled());
    EXPECT_EQ(m_form->progressForm(), nullptr);
}

TEST_F(CatalogTest, UnreadableFileEndsTheBuildKeepingWhatWasMadeAndReports) {
    jpeg("a.jpg");
    jpeg("b.jpg");
    jpeg("c.jpg");
    // b.jpg becomes unreadable: a dangling link cannot be opened.
    QFile::remove(photo("b.jpg"));
    // A dangling symbolic link keeps b.jpg listed but makes it impossible to open. The build ends
    // there with only a.jpg made.
    ASSERT_TRUE(QFile::link(photo("gone.bin"), photo("b.jpg")));
    TCatalogForm& form = open();
    EXPECT_EQ(form.captions(), QStringList{"a.jpg"});
    ASSERT_EQ(m_ui.calls(UiCall::Kind::MessageBox).size(), 1u);
    // The one message box uses the error icon. The menu is enabled again and the progress window
    // is gone.
    EXPECT_EQ(m_ui.calls()[0].icon, UiServices::Icon::Error);
    EXPECT_NE(title(), totalTitle(1));  // the title is not set after an error
    EXPECT_TRUE(form.MainMenu1->isEnabled());
    EXPECT_EQ(form.progressForm(), nullptr);
}

// ---------------------------------------------------------------------------------------
// Placement and closing

TEST_F(CatalogTest, PlacementIsReadAndWrittenBackWithTheFolderAndHistory) {
    jpeg("a.jpg");
    {
        SettingsFile ini;
        // Width, Height, Left and Top are applied when the window opens. On close the new position
        // goes back with Save = 1, the folder as OpenDir, and one history entry.
        ini.WriteInteger("Catalog", "Width", 500);
        ini.WriteInteger("Catalog", "Height", 400);
        ini.WriteInteger("Catalog", "Left", 30);
        ini.WriteInteger("Catalog", "Top", 40);
    }
    TCatalogForm& form = open();
    EXPECT_EQ(form.size(), QSize(500, 400));
    EXPECT_EQ(form.pos(), QPoint(30, 40));
    form.move(50, 60);
    form.close();
    const SettingsFile ini;
    EXPECT_EQ(ini.ReadInteger("Catalog", "Save", -1), 1);
    EXPECT_EQ(ini.ReadInteger("Catalog", "Left", -1), 50);
    EXPECT_EQ(ini.ReadInteger("Catalog", "Top", -1), 60);
    EXPECT_EQ(ini.ReadInteger("Catalog", "Width", -1), 500);
    EXPECT_EQ(ini.ReadString("BrowseFolder", "OpenDir", ""), photos());
    EXPECT_EQ(m_history, QStringList{photos()});
}

TEST_F(CatalogTest, MaximisedCloseWritesOnlyTheStateAndReopensMaximised) {
    jpeg("a.jpg");
    {
        SettingsFile ini;
        // Save = 0 makes the window open maximised. Closing it then writes only Save: Width keeps
        // 111 and no Left key is created.
        ini.WriteInteger("Catalog", "Save", 0);
        ini.WriteInteger("Catalog", "Width", 111);
    }
    TCatalogForm& form = open();
    EXPECT_TRUE(form.isMaximized());
    form.close();
    const SettingsFile ini;
    EXPECT_EQ(ini.ReadInteger("Catalog", "Save", -1), 0);
    EXPECT_EQ(ini.ReadInteger("Catalog", "Width", -1), 111);
    EXPECT_FALSE(ini.KeyExists("Catalog", "Left"));
}

// ---------------------------------------------------------------------------------------
// File commands

TEST_F(CatalogTest, CommandsNeedASelection) {
    jpegs(2);
    SettingsFile().WriteString("SaveFolder", "Path", dest());
    TCatalogForm& form = open();
    // Every command in the list needs a selection. Each gives exactly one message box with caption
    // "Olmo" and no icon.
    for (const char* name : {"Delete1", "Copy1", "NaChCopy1", "GoTo1", "RealSizeShow1",
                             "FullSizeShow1", "SlideStart1"}) {
        m_ui.clearCalls();
        form.action(name)->trigger();
        ASSERT_EQ(m_ui.calls().size(), 1u) << name;
        EXPECT_EQ(m_ui.calls()[0].text, kSelectFile) << name;
        EXPECT_EQ(m_ui.calls()[0].caption, "Olmo") << name;
        EXPECT_EQ(m_ui.calls()[0].icon, UiServices::Icon::None) << name;
    }
    m_ui.clearCalls();
    // With nothing selected, Rename1 does nothing at all and shows no message.
    form.action("Rename1")->trigger();
    EXPECT_TRUE(m_ui.calls().empty());
    EXPECT_EQ(form.ImageCatalog->count(), 2);
}

TEST_F(CatalogTest, CopyAndMoveCheckTheDestination) {
    jpegs(1);
    const struct {
        QString destination;
        QString message;
    } cases[] = {
        {"", "コピー・移動用のフォルダが設定されていません。"},
        {"/no/such/folder/", "指定されたフォルダは存在しません。確認して下さい。"},
    };
    // Each destination case is checked by all three commands that write into the save folder:
    // copy, copy under a new name, and move. None of them changes the list.
    for (const auto& c : cases) {
        SettingsFile().WriteString("SaveFolder", "Path", c.destination);
        TCatalogForm& form = open();
        select({0});
        for (const char* name : {"Copy1", "NaChCopy1", "GoTo1"}) {
            m_ui.clearCalls();
            form.action(name)->trigger();
            ASSERT_EQ(m_ui.calls().size(), 1u) << name;
            EXPECT_EQ(m_ui.calls()[0].text, c.message) << name;
            EXPECT_EQ(m_ui.calls()[0].caption, "情報") << name;
        }
        EXPECT_EQ(form.ImageCatalog->count(), 1);
    }
}

TEST_F(CatalogTest, DeleteRemovesExactlyTheItemsWhoseFilesAreGone) {
    jpegs(4);
    SettingsFile().WriteString("BrowseFolder", "Main", photos());
    // No trash can be used: each file is asked about, and the user declines b.jpg.
    QDir().mkpath(m_dir.filePath("data"));
    put(m_dir.filePath("data/Trash"), "a file where the trash folder would be");
    TCatalogForm& form = open();
    select({0, 1, 2});
    // Answers are consumed in order: first the overall question, then one per selected file. Only
    // a.jpg and c.jpg are deleted.
    m_ui.answerButton(UiServices::Yes);  // move these 3 to the trash?
    m_ui.answerButton(UiServices::Yes);  // a.jpg for good
    m_ui.answerButton(UiServices::No);   // not b.jpg
    m_ui.answerButton(UiServices::Yes);  // c.jpg for good
    form.action("Delete1")->trigger();
    EXPECT_EQ(names(photos()), QStringList({"b.jpg", "d.jpg"}));
    EXPECT_EQ(form.captions(), QStringList({"b.jpg", "d.jpg"}));
    // After the delete, the first remaining item is selected and the total drops to 2.
    EXPECT_TRUE(form.ImageCatalog->item(0)->isSelected());
    EXPECT_EQ(title(), totalTitle(2));
    // BrowseFolder/Main names this folder, so the main window is refreshed once.
    EXPECT_EQ(m_mainRefreshes, 1);  // the main window shows this folder
    // The thumbnails keep the indexes of the build.
    EXPECT_EQ(form.imageIndexOf(0), 1);
    EXPECT_EQ(form.imageIndexOf(1), 3);
}

TEST_F(CatalogTest, MoveTakesTheMovedItemsOutAndLeavesOtherFoldersAlone) {
    jpegs(3);
    // The destination has a trailing slash. Main names another folder, so no refresh is expected.
    SettingsFile().WriteString("SaveFolder", "Path", dest() + "/");
    SettingsFile().WriteString("BrowseFolder", "Main", "/somewhere/else");
    put(dest("b.jpg"), "older b");
    TCatalogForm& form = open();
    select({0, 1});
    // Declining to replace b.jpg keeps the older copy in dest. Only a.jpg leaves the catalogue.
    m_ui.answerButton(UiServices::No);  // do not replace b.jpg
    form.action("GoTo1")->trigger();
    EXPECT_EQ(names(dest()), QStringList({"a.jpg", "b.jpg"}));
    EXPECT_EQ(get(dest("b.jpg")), "older b");
    EXPECT_EQ(form.captions(), QStringList({"b.jpg", "c.jpg"}));
    EXPECT_EQ(title(), totalTitle(2));
    EXPECT_EQ(m_mainRefreshes, 0);
}

TEST_F(CatalogTest, MainWindowFolderIsComparedExactly) {
    jpegs(2);
    // The upper-cased path does not count as the same folder, so no main-window refresh happens.
    SettingsFile().WriteString("BrowseFolder", "Main", photos().toUpper());
    TCatalogForm& form = open();
    select({0});
    m_ui.answerButton(UiServices::Yes);
    form.action("Delete1")->trigger();
    EXPECT_EQ(form.captions(), QStringList{"b.jpg"});
    EXPECT_EQ(m_mainRefreshes, 0);
}

TEST_F(CatalogTest, RenameChangesTheCaptionInPlaceAndRefusesAnExistingName) {
    jpegs(3);
    SettingsFile().WriteString("BrowseFolder", "Main", photos());
    TCatalogForm& form = open();
    select({1});

    // The typed name gets the file's extension, ".jpg". "c" therefore clashes with the existing
    // c.jpg and ends before the main list is filled.
    m_ui.answerText("c");
    form.action("Rename1")->trigger();
    EXPECT_EQ(m_ui.calls()[0].caption, "名前の変更： b.jpg");
    EXPECT_EQ(m_ui.calls()[0].text, "新しいファイル名を入力して下さい(拡張子不要）");
    EXPECT_EQ(m_ui.messageTexts(), QStringList{kNameExists});
    EXPECT_EQ(form.captions(), QStringList({"a.jpg", "b.jpg", "c.jpg"}));
    EXPECT_EQ(m_mainFills, 0);  // an existing name stops before the refresh

    m_ui.clearCalls();
    m_ui.answerText("z");
    form.action("Rename1")->trigger();
    EXPECT_EQ(names(photos()), QStringList({"a.jpg", "c.jpg", "z.jpg"}));
    // The renamed item stays in row 1. Its caption changes without the list being sorted again.
    EXPECT_EQ(form.captions(), QStringList({"a.jpg", "z.jpg", "c.jpg"}));  // in place
    EXPECT_EQ(m_mainFills, 1);

    // Cancelled: nothing renamed, the main list re-read all the same.
    m_ui.cancelText();
    form.action("Rename1")->trigger();
    EXPECT_EQ(names(photos()), QStringList({"a.jpg", "c.jpg", "z.jpg"}));
    EXPECT_EQ(m_mainFills, 2);
}

TEST_F(CatalogTest, EditedCaptionRenamesTheFileOrGoesBack) {
    jpegs(2);
    TCatalogForm& form = open();
    // Editing a caption renames the file at once. A clashing edit puts the old caption back and
    // shows kNameExists.
    form.ImageCatalog->item(0)->setText("x.jpg");
    EXPECT_EQ(names(photos()), QStringList({"b.jpg", "x.jpg"}));
    form.ImageCatalog->item(0)->setText("b.jpg");
    EXPECT_EQ(m_ui.messageTexts(), QStringList{kNameExists});
    EXPECT_EQ(form.ImageCatalog->item(0)->text(), "x.jpg");
    EXPECT_EQ(names(photos()), QStringList({"b.jpg", "x.jpg"}));
    // The commands keep finding the file under its caption.
    select({0});
    m_ui.answerText("y");
    form.action("Rename1")->trigger();
    EXPECT_EQ(names(photos()), QStringList({"b.jpg", "y.jpg"}));
}

TEST_F(CatalogTest, CopyUnderANewNameWithOrWithoutTheFinalSlash) {
    put(photo("p.jpeg"), jpegBytes(20, 20));
    // Both spellings of the destination, with and without the final slash, must give dest/z.jpeg.
    // The extension of p.jpeg is kept.
    for (const QString& destination : {dest() + "/", dest()}) {
        QFile::remove(dest("z.jpeg"));
        SettingsFile().WriteString("SaveFolder", "Path", destination);
        TCatalogForm& form = open();
        select({0});
        m_ui.clearCalls();
        m_ui.answerText("z");
        form.action("NaChCopy1")->trigger();
        EXPECT_EQ(m_ui.calls()[0].caption, "名前を変更してコピー： p.jpeg");
        EXPECT_EQ(get(dest("z.jpeg")), get(photo("p.jpeg"))) << destination.toStdString();
        EXPECT_EQ(m_ui.messageTexts(), QStringList());
    }
    // An existing name is never replaced.
    put(dest("z.jpeg"), "keep me");
    m_ui.clearCalls();
    m_ui.answerText("z");
    m_form->action("NaChCopy1")->trigger();
    EXPECT_EQ(m_ui.messageTexts(), QStringList{kNameExists});
    EXPECT_EQ(get(dest("z.jpeg")), "keep me");
    // Nor does a typed name reach into another folder.
    m_ui.clearCalls();
    // A typed name with "../" is refused with a message box. Nothing is written outside the
    // destination.
    m_ui.answerText("../escape");
    m_form->action("NaChCopy1")->trigger();
    EXPECT_FALSE(QFile::exists(m_dir.filePath("escape.jpeg")));
    EXPECT_EQ(m_ui.calls(UiCall::Kind::MessageBox).size(), 1u);
}

TEST_F(CatalogTest, CopyCopiesTheSelectionAndKeepsTheView) {
    jpegs(3);
    SettingsFile().WriteString("SaveFolder", "Path", dest());
    TCatalogForm& form = open();
    // Copying leaves the sources in place, so the catalogue still shows all three items.
    select({0, 2});
    form.action("Copy1")->trigger();
    EXPECT_EQ(names(dest()), QStringList({"a.jpg", "c.jpg"}));
    EXPECT_EQ(form.ImageCatalog->count(), 3);
}

// ---------------------------------------------------------------------------------------
// Sorting, selection and the status title

TEST_F(CatalogTest, SortKeepsEachThumbnailWithItsFileAndRefreshDoesNotReadTheFolder) {
    jpegs(3);
    TCatalogForm& form = open();
    EXPECT_TRUE(form.action("UpName1")->isChecked());
    // The first cell's image is kept so it can be followed through the sort.
    const QImage first = form.thumbnailOf(0);
    form.action("DownName1")->trigger();
    EXPECT_EQ(form.captions(), QStringList({"c.jpg", "b.jpg", "a.jpg"}));
    EXPECT_TRUE(form.action("DownName1")->isChecked());
    // After the descending sort, row 2 holds a.jpg with image index 0 and the same thumbnail.
    EXPECT_EQ(form.imageIndexOf(2), 0);
    EXPECT_EQ(form.thumbnailOf(2), first);
    EXPECT_EQ(title(), totalTitle(3));

    // Refresh only sorts again and does not re-read the folder, so the newly written 0.jpg never
    // appears.
    jpeg("0.jpg");  // added by someone else: refresh only sorts again
    form.action("Refresh1")->trigger();
    EXPECT_EQ(form.captions(), QStringList({"c.jpg", "b.jpg", "a.jpg"}));
    form.action("UpName1")->trigger();
    EXPECT_EQ(form.captions(), QStringList({"a.jpg", "b.jpg", "c.jpg"}));

    form.action("SelAll1")->trigger();
    EXPECT_EQ(form.ImageCatalog->selectedItems().size(), 3);
}

TEST(CatalogStatusTitleTest, SizesAndSeparators) {
    const struct {
        qint64 bytes;
        QString size;
    } cases[] = {{1536, "1.50 KB"}, {1023, "1,023 Bytes"}, {1024, "1.00 KB"}, {1048576, "1.00 MB"}};
    for (const auto& c : cases) {
        // Count, total and pixel size come straight from the arguments.
        EXPECT_EQ(catalogStatusTitle(3, 12, 640, 480, c.bytes),
                  QStringLiteral("Count： 3/12     640×480 Pixels ( %1 )").arg(c.size));
    }
}

TEST_F(CatalogTest, ClickShowsTheStatusTitleOfTheFirstSelected) {
    jpegs(12);
    // Quality 5 on a flat grey picture keeps the JPEG under 12288 bytes. Zero padding then brings
    // the file to exactly 12288 bytes, which is 12 × 1024, shown as "12.00 KB".
    QByteArray third = jpegBytes(640, 480, 5, true);
    ASSERT_LE(third.size(), 12288);
    third.append(QByteArray(12288 - third.size(), '\0'));  // after the end of the image
    put(photo("c.jpg"), third);
    TCatalogForm& form = open();
    QTest::mouseClick(form.ImageCatalog->viewport(), Qt::LeftButton, {},
                      form.ImageCatalog->visualItemRect(form.ImageCatalog->item(2)).center());
    // The count is one-based, so row 2 shows as 3/12. The size shown is that of the file on disk,
    // padding included.
    EXPECT_EQ(title(), "Count： 3/12     640×480 Pixels ( 12.00 KB )");

    // The first selected counts; a key release shows it too.
    select({5, 2});
    form.setWindowTitle("");
    QTest::keyClick(form.ImageCatalog, Qt::Key_Shift);
    EXPECT_EQ(title(), "Count： 3/12     640×480 Pixels ( 12.00 KB )");
    // An unreadable picture leaves the title as it was.
    put(photo("a.jpg"), "text");
    select({0});
    QTest::keyClick(form.ImageCatalog, Qt::Key_Shift);
    EXPECT_EQ(title(), "Count： 3/12     640×480 Pixels ( 12.00 KB )");
}

TEST_F(CatalogTest, ThumbnailsAndSizesStandUprightUnlessTheOptionIsOff) {
    // Stored as 1800 x 1200 pixels with Exif Orientation 6.
    ASSERT_TRUE(QFile::copy(QStringLiteral(OLMO_TEST_DATA "/jpeg/exif-orientation/Portrait_6.jpg"),
                            photo("p.jpg")));
    // The measured size is the bounding box of every pixel that differs from the top-left corner's
    // colour.
    const auto placedSize = [](const QImage& cell) {
        // The picture's bounding box: the pixels that differ from the corner's background.
        const QRgb background = cell.pixel(0, 0);
        QRect box;
        for (int y = 0; y < cell.height(); ++y)
            for (int x = 0; x < cell.width(); ++x)
                if (cell.pixel(x, y) != background) box |= QRect(x, y, 1, 1);
        return box.size();
    };
    for (const bool upright : {true, false}) {
        SettingsFile().WriteInteger("Window", "ExifOrientation", upright ? 1 : 0);
        TCatalogForm& form = open();
        // Upright, the 1800×1200 picture turned by Orientation 6 fits the 70-pixel cell as
        // 1200/1800 × 70 ≈ 46.7, rounded to 47 by 70.
        EXPECT_EQ(placedSize(form.thumbnailOf(0)), upright ? QSize(47, 70) : QSize(70, 47));
        select({0});
        form.ImageCatalogClick();
        EXPECT_TRUE(title().contains(upright ? "1200×1800 Pixels" : "1800×1200 Pixels"))
            << title().toStdString();
    }
}

// ---------------------------------------------------------------------------------------
// Other commands

TEST_F(CatalogTest, ExternalProgramEntryFollowsTheSetting) {
    jpegs(1);
    TCatalogForm& form = open();
    QMenu* show = form.findChild<QMenu*>("Show1");
    QAction* entry = form.action("OtherSoftName1");
    // The menu's aboutToShow refreshes the entry, so it reflects the setting as it is at that
    // moment.
    emit show->aboutToShow();
    EXPECT_EQ(entry->text(), "未登録");
    EXPECT_FALSE(entry->isEnabled());

    SettingsFile().WriteString("OtherSoft", "Path", "/no/such dir/editor");
    emit show->aboutToShow();
    // The entry shows the last component of the program path and is enabled. Triggering it for a
    // missing program gives a message.
    EXPECT_EQ(entry->text(), "editor");
    EXPECT_TRUE(entry->isEnabled());
    select({0});
    entry->trigger();
    EXPECT_EQ(m_ui.messageTexts(),
              QStringList{"指定されたソフトは存在しません。確認して下さい。　"});
}

// The wallpaper, associated-program and external-program entries are in their menus but
// hidden; the wallpaper entry still refuses a file that is not a picture.
TEST_F(CatalogTest, HiddenEntriesSitInTheirMenusAndTheWallpaperRefusesABadFile) {
    jpegs(1);
    TCatalogForm& form = open();
    // Each hidden entry is paired with the menu that must still contain it.
    const std::pair<const char*, const char*> placed[] = {
        {"SetWallPaper1", "Edit1"}, {"RelationShow1", "Show1"}, {"SetOtherSoft1", "OtherSoft1"}};
    for (const auto& [name, menu] : placed) {
        QAction* entry = form.action(name);
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_FALSE(entry->isVisible()) << name;
        EXPECT_TRUE(form.findChild<QMenu*>(menu)->actions().contains(entry)) << name;
    }
    QFile bad(QDir(photos()).filePath("a.jpg"));
    // Truncate replaces the JPEG bytes, so the wallpaper command is handed a file that cannot be
    // decoded.
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
    bad.write("not a picture");
    bad.close();
    select({0});
    m_ui.clearCalls();
    form.action("SetWallPaper1")->trigger();
    EXPECT_EQ(m_ui.messageTexts(), QStringList{"不正なファイルです。"});
}

TEST_F(CatalogTest, RegisteredFolderSubmenuChecksTheIndexAndSetsTheDestination) {
    jpegs(1);
    {
        SettingsFile ini;
        ini.WriteString("SaveFolder", "Path1", dest());
        ini.WriteString("SaveFolder", "Path2", photos());
    }
    TCatalogForm& form = open();
    QMenu* folder = form.findChild<QMenu*>("Folder1");
    // Index -1 and index 20 fall outside the two registered folders, so neither entry is checked.
    // Index 1 checks only the second entry.
    for (int index : {-1, 20, 1}) {
        SettingsFile().WriteInteger("SaveFolder", "Index", index);
        emit folder->aboutToShow();
        ASSERT_EQ(form.FolderList->actions().size(), 2);
        EXPECT_FALSE(form.FolderList->actions()[0]->isChecked()) << index;
        EXPECT_EQ(form.FolderList->actions()[1]->isChecked(), index == 1) << index;
    }
    // Choosing entry 0 writes Index 0 and its folder as Path. It also updates the form's
    // destination and the session's save folder.
    form.FolderList->actions()[0]->trigger();
    const SettingsFile ini;
    EXPECT_EQ(ini.ReadInteger("SaveFolder", "Index", -1), 0);
    EXPECT_EQ(ini.ReadString("SaveFolder", "Path", ""), dest());
    EXPECT_EQ(form.destinationFolder(), dest());
    EXPECT_EQ(m_session.saveFolder(), dest());
    // A click on the checked entry takes its mark away.
    form.FolderList->actions()[0]->trigger();
    EXPECT_FALSE(form.FolderList->actions()[0]->isChecked());
}

TEST_F(CatalogTest, RealSizeOpensTheFirstSelectedOrWarns) {
    jpeg("a.jpg", 120, 90);
    put(photo("b.jpg"), "text");
    TCatalogForm& form = open();
    select({0, 1});
    // Only the first selected item, a.jpg, opens a preview window, titled with its name and size.
    form.action("RealSizeShow1")->trigger();
    auto windows = form.findChildren<TPreviewForm*>();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows[0]->windowTitle(), "a.jpg (120×90)");
    EXPECT_TRUE(windows[0]->popupEnabled());

    select({1});
    const QPoint at = form.ImageCatalog->visualItemRect(form.ImageCatalog->item(1)).center();
    QTest::mouseClick(form.ImageCatalog->viewport(), Qt::LeftButton, {}, at);
    // Double-clicking the text file gives a message and opens no second preview window.
    QTest::mouseDClick(form.ImageCatalog->viewport(), Qt::LeftButton, {},
                       form.ImageCatalog->visualItemRect(form.ImageCatalog->item(1)).center());
    EXPECT_EQ(m_ui.messageTexts(), QStringList{"不正なファイルです。"});
    EXPECT_EQ(form.findChildren<TPreviewForm*>().size(), 1);
}

TEST_F(CatalogTest, FullScreenAndSlideshowStartFromTheFirstSelectedInCatalogueModes) {
    jpegs(4);
    {
        SettingsFile ini;
        ini.WriteString("SaveFolder", "Path", dest());
        ini.WriteInteger("Slide", "Interval", 3500);
        ini.WriteInteger("Slide", "Loop", 1);
    }
    TCatalogForm& form = open();
    select({2, 3});
    // Full-screen starts from the first selected item, row 2, which is c.jpg. It shows the name
    // and size.
    form.action("FullSizeShow1")->trigger();
    ASSERT_TRUE(waitUntil([] {
        const TSlideForm* slide = TSlideForm::instance();
        return slide && !slide->isWaiting() && slide->isVisible();
    }));
    EXPECT_EQ(TSlideForm::instance()->mode(), kSingleFromCatalogue);
    EXPECT_EQ(TSlideForm::instance()->lblFileName->text(), "c.jpg (40×30)");
    TSlideForm::instance()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Sorted descending, the second thumbnail is c.jpg: the show starts at position 1 of the
    // folder's own list.
    form.action("DownName1")->trigger();
    select({1});
    form.action("SlideStart1")->trigger();
    ASSERT_TRUE(waitUntil([] {
        const TSlideForm* slide = TSlideForm::instance();
        return slide && !slide->isWaiting() && slide->isVisible();
    }));
    const TSlideForm* slide = TSlideForm::instance();
    EXPECT_EQ(slide->mode(), kSlideFromCatalogue);
    EXPECT_EQ(slide->position(), 1);
    EXPECT_EQ(slide->entryCount(), 4);
    EXPECT_EQ(slide->intervalMs(), 3500);
    EXPECT_TRUE(slide->loop());
    // The slideshow receives the interval, loop flag and copy destination from the settings.
    EXPECT_EQ(slide->copyDestination(), dest());
    EXPECT_TRUE(m_ui.calls().empty());
}

TEST_F(CatalogTest, KeysReachTheCommandsFromTheList) {
    jpegs(2);
    TCatalogForm& form = open();
    // Focus and activation are set up first, so that the key presses reach the list and its
    // commands.
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.ImageCatalog->setFocus();
    select({1});
    QTest::keyClick(form.ImageCatalog, Qt::Key_Return);
    EXPECT_EQ(form.findChildren<TPreviewForm*>().size(), 1);

    // The preview window opened by Return may have taken activation, so the catalogue is activated
    // again before Delete.
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    m_ui.answerButton(UiServices::Yes);
    // Delete goes through the same confirmation path, answered Yes. It removes the selected b.jpg.
    QTest::keyClick(form.ImageCatalog, Qt::Key_Delete);
    EXPECT_EQ(form.captions(), QStringList{"a.jpg"});
    QTest::keyClick(form.ImageCatalog, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(form.ImageCatalog->item(0)->isSelected());
}

// ---------------------------------------------------------------------------------------
// Leaving

TEST_F(CatalogTest, ReturnToTheMainWindowHandsBackTheSelectionInOrder) {
    jpegs(3);
    const auto run = [this](const char* command, std::initializer_list<int> rows) {
        TCatalogForm form(nullptr, m_host);
        // act re-arms itself every 5 ms until the build is done. It then selects the rows and
        // triggers the command inside PickFromFolder's modal loop.
        std::function<void()> act = [&] {
            if (!form.loaded()) {
                QTimer::singleShot(5, act);
                return;
            }
            form.ImageCatalog->clearSelection();
            for (int row : rows) form.ImageCatalog->item(row)->setSelected(true);
            form.action(command)->trigger();
        };
        QTimer::singleShot(0, act);
        // PickFromFolder returns only after the command ends the window. Its result tells whether
        // the selection was accepted.
        const bool accepted = form.PickFromFolder(photos());
        return std::make_pair(accepted, form.selectionResult());
    };
    const auto [toMain, paths] = run("ToMain1", {2, 0});
    EXPECT_TRUE(toMain);
    // The paths come back in list order, a.jpg then c.jpg, even though rows were selected as 2
    // then 0.
    EXPECT_EQ(paths, QStringList({photo("a.jpg"), photo("c.jpg")}));
    const auto [toDialog, none] = run("ToDialog1", {1});
    // ToDialog1 ends the pick without accepting it and hands back no paths.
    EXPECT_FALSE(toDialog);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(m_history, QStringList({photos(), photos()}));  // both closings saved
}
