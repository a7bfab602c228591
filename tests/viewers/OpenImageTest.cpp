// The open-image dialog on the offscreen platform: the panel's texts and thumbnail for
// pictures, an icon and files that are no pictures, the preview switch, Browse, the
// catalogue's take-turns, and moving through the folder with the keyboard.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "codecs/JpegImage.h"
#include "model/PictureService.h"
#include "support/ScriptedUiServices.h"
#include "support/Wait.h"
#include "viewers/OpenImage.h"
#include "viewers/PrevForm.h"

using namespace olmo;
using olmo::testing::waitUntil;

namespace {

// A JPEG of a colour ramp whose red stays far from the panel's grey.
QByteArray jpegBytes(int width, int height) {
    Bitmap bitmap(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = bitmap.scanLine(y) + 3 * x;
            // Blue follows x and green follows y, while red stays at 220 so the picture never
            // matches the panel's grey.
            p[0] = static_cast<std::uint8_t>(x * 255 / width);
            p[1] = static_cast<std::uint8_t>(y * 255 / height);
            p[2] = 220;
        }
    const std::vector<std::uint8_t> bytes = JpegImage::encode(bitmap, 90);
    // The encoded bytes are copied into a QByteArray.
    return {reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())};
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A failed ASSERT marks the test as failed but returns only from this helper; the caller
    // carries on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Each test gets a fresh temporary folder with photo.jpg, icon.ico, notes.txt and the folder sub
// (which holds inner.jpg), so the dialog lists four entries.
class OpenImageDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        root = m_dir.path();
        // A 640 x 480 JPEG of exactly 48,213 bytes (padding after the end of the picture),
        // last written on 17 May 2003.
        QByteArray photo = jpegBytes(640, 480);
        ASSERT_LT(photo.size(), 48213);
        // Zero bytes pad the file to exactly 48,213 bytes; 48213 / 1024 = 47.08…, which the panel
        // shows as 47.08 KB.
        photo.append(QByteArray(48213 - photo.size(), '\0'));
        writeFile(root + "/photo.jpg", photo);
        QFile stamp(root + "/photo.jpg");
        ASSERT_TRUE(stamp.open(QIODevice::ReadWrite));
        ASSERT_TRUE(stamp.setFileTime(QDateTime(QDate(2003, 5, 17), QTime(12, 0)),
                                      QFileDevice::FileModificationTime));
        stamp.close();
        QImage icon(48, 48, QImage::Format_ARGB32);
        icon.fill(Qt::red);
        // The icon is written through Qt's own image writers.
        ASSERT_TRUE(icon.save(root + "/icon.ico"));
        writeFile(root + "/notes.txt", "not a picture");
        ASSERT_TRUE(QDir(root).mkdir("sub"));
        writeFile(root + "/sub/inner.jpg", jpegBytes(20, 10));
        // The working folder is saved here and restored in TearDown, so nothing the dialog does to
        // it carries over into later tests.
        m_previous = QDir::currentPath();
    }
    void TearDown() override { QDir::setCurrent(m_previous); }

    std::unique_ptr<TOpenImageDialog> openDialog(bool exifOrientation = true) {
        auto dialog = std::make_unique<TOpenImageDialog>(nullptr, m_pictures, exifOrientation);
        dialog->setFilter("All (*)");
        dialog->setInitialDir(root);
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        // The four entries are sub, icon.ico, notes.txt and photo.jpg; opening waits until they
        // are sorted as well as listed.
        EXPECT_TRUE(waitUntil([&] { return listed(*dialog, 4); }));
        return dialog;
    }
    static QListView* list(const TOpenImageDialog& d) { return d.findChild<QListView*>("lvFiles"); }
    static int rowCount(const TOpenImageDialog& d) {
        QListView* view = list(d);
        // Only rows under the view's root index count, that is, the folder on show.
        return view->model()->rowCount(view->rootIndex());
    }
    // True once the list shows n entries in their final order (the file model sorts a
    // moment after listing): folders first, then names.
    static bool listed(const TOpenImageDialog& d, int n) {
        QListView* view = list(d);
        auto* model = static_cast<QFileSystemModel*>(view->model());
        if (rowCount(d) != n) return false;
        // Each pair of neighbours is checked: a folder may precede a file but not the reverse, and
        // entries of the same kind must be in case-insensitive name order.
        for (int row = 1; row < n; ++row) {
            const QModelIndex a = model->index(row - 1, 0, view->rootIndex());
            const QModelIndex b = model->index(row, 0, view->rootIndex());
            if (model->isDir(a) != model->isDir(b)) {
                if (!model->isDir(a)) return false;
            } else if (a.data().toString().compare(b.data().toString(), Qt::CaseInsensitive) > 0) {
                return false;
            }
        }
        return true;
    }
    static QString label(const TOpenImageDialog& d, int n) {
        return d.findChild<QLabel*>(QStringLiteral("ImageInfoLabel%1").arg(n))->text();
    }
    static QStringList labels(const TOpenImageDialog& d) {
        return {label(d, 1), label(d, 2), label(d, 3)};
    }
    // Selects name in the list as a click would and waits until the panel is filled.
    static void select(TOpenImageDialog& d, const QString& name) {
        QListView* view = list(d);
        auto* model = static_cast<QFileSystemModel*>(view->model());
        const QModelIndex index = model->index(d.folder() + "/" + name);
        ASSERT_TRUE(index.isValid()) << name.toStdString();
        bool refreshed = false;
        // The connection is made before the click so a refresh during the click is not missed, and
        // it is dropped afterwards so the lambda, which captures a local, cannot fire later.
        const auto c =
            QObject::connect(&d, &TOpenImageDialog::panelRefreshed, [&] { refreshed = true; });
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
        EXPECT_TRUE(waitUntil([&] { return refreshed; })) << name.toStdString();
        QObject::disconnect(c);
    }
    static QImage paintBox(TOpenImageDialog& d) {
        // grab() paints the widget into a pixmap, so the checks see the pixels as drawn.
        return d.findChild<QWidget*>("PaintBox")->grab().toImage();
    }

    QTemporaryDir m_dir;
    QString root;
    QString m_previous;
    PictureService m_pictures{nullptr, PictureService::kDefaultBudget, 1};
};

TEST_F(OpenImageDialogTest, PanelDescribesTheSelectedFile) {
    auto d = openDialog();
    // With nothing selected the panel shows Unavailable and two empty labels.
    EXPECT_EQ(labels(*d), (QStringList{"Unavailable", "", ""}));
    EXPECT_EQ(d->findChild<QPushButton*>("BrowseButton")->text(), "&Browse");
    EXPECT_EQ(d->findChild<QPushButton*>("CatalogButton")->text(), "C&atalog");
    // PrevewSwitch is the object name exactly as the dialog spells it.
    EXPECT_EQ(d->findChild<QCheckBox*>("PrevewSwitch")->text(), "&Show Preview");

    select(*d, "photo.jpg");
    EXPECT_EQ(labels(*d), (QStringList{"640×480 Pixels", "47.08 KB", "2003/05/17"}));
    EXPECT_EQ(d->findChild<QLineEdit*>("edtFileName")->text(), "photo.jpg");
    // The 98 x 84 thumbnail of 640 x 480 is 98 x 74 at (0, 5), on grey 128, inside a white
    // box with a black frame.
    const QImage box = paintBox(*d);
    // The box is 104 × 90: a 1-pixel black frame at (0, 0), white inside, and the 98 × 84 cell
    // starting at row 3. 640 × 480 scaled to width 98 gives 98 × 480 / 640 = 73.5, so 74 rows; (84
    // − 74) / 2 = 5 puts the picture at rows 8 to 81, with grey at rows 3 to 7 and from row 82 on.
    ASSERT_EQ(box.size(), QSize(104, 90));
    EXPECT_EQ(QColor(box.pixel(0, 0)), QColor(Qt::black));
    EXPECT_EQ(QColor(box.pixel(1, 1)), QColor(Qt::white));
    EXPECT_EQ(QColor(box.pixel(50, 3)), QColor(128, 128, 128));
    EXPECT_EQ(QColor(box.pixel(50, 7)), QColor(128, 128, 128));
    EXPECT_NE(QColor(box.pixel(50, 8)), QColor(128, 128, 128));
    EXPECT_NE(QColor(box.pixel(50, 81)), QColor(128, 128, 128));
    EXPECT_EQ(QColor(box.pixel(50, 82)), QColor(128, 128, 128));

    select(*d, "icon.ico");
    // The width is padded to three characters, so 48 × 48 shows as " 48× 48".
    EXPECT_EQ(label(*d, 1), " 48× 48 Pixels");

    for (const char* name : {"notes.txt", "sub"}) {
        select(*d, name);
        EXPECT_EQ(labels(*d), (QStringList{"Unavailable", "", ""})) << name;
        // For a non-picture or a folder the panel is cleared: no texts, a white box and no preview
        // picture.
        EXPECT_EQ(QColor(paintBox(*d).pixel(50, 40)), QColor(Qt::white)) << name;
        EXPECT_EQ(d->previewPicture(), nullptr);
    }
}

TEST_F(OpenImageDialogTest, ShowPreviewSwitchClearsAndReloads) {
    auto d = openDialog();
    select(*d, "photo.jpg");
    auto* sw = d->findChild<QCheckBox*>("PrevewSwitch");
    // Unchecking the switch clears the texts and the thumbnail at once.
    QTest::mouseClick(sw, Qt::LeftButton);
    EXPECT_FALSE(sw->isChecked());
    EXPECT_EQ(labels(*d), (QStringList{"Unavailable", "", ""}));
    EXPECT_EQ(QColor(paintBox(*d).pixel(50, 40)), QColor(Qt::white));
    QTest::mouseClick(sw, Qt::LeftButton);
    // Checking it again reloads in the background, so the test waits until refreshing() turns
    // false before reading the panel.
    EXPECT_TRUE(waitUntil([&] { return !d->refreshing(); }));
    EXPECT_EQ(label(*d, 1), "640×480 Pixels");
    EXPECT_NE(QColor(paintBox(*d).pixel(50, 40)), QColor(Qt::white));
}

TEST_F(OpenImageDialogTest, ExifOrientationDecidesThePixelSize) {
    QFile::copy(QStringLiteral(OLMO_TEST_DATA "/jpeg/exif-orientation/Landscape_6.jpg"),
                root + "/turned.jpg");
    for (const bool upright : {true, false}) {
        auto d = std::make_unique<TOpenImageDialog>(nullptr, m_pictures, upright);
        d->setInitialDir(root);
        d->show();
        // Five entries are expected now that turned.jpg sits beside the other four.
        ASSERT_TRUE(waitUntil([&] { return listed(*d, 5); }));
        select(*d, "turned.jpg");
        // The raw picture is 1200 × 1800; honouring the EXIF orientation reports it turned, as
        // 1800 × 1200.
        EXPECT_EQ(label(*d, 1), upright ? "1800×1200 Pixels" : "1200×1800 Pixels");
        // Upright, the wide picture fills the cell's width; raw, it is narrower than tall.
        const Bitmap& thumb = d->thumbnail();
        ASSERT_FALSE(thumb.isEmpty());
        // Row 42 is the middle of the 84-row cell. A tall thumbnail is narrower than the cell, so
        // its leftmost pixel is grey; a wide one fills the width.
        const std::uint8_t* leftEdge = thumb.scanLine(42);
        const bool greyAtLeft = leftEdge[0] == 128 && leftEdge[1] == 128 && leftEdge[2] == 128;
        EXPECT_EQ(greyAtLeft, !upright);
    }
}

TEST_F(OpenImageDialogTest, BrowseOpensTheRealSizeWindowWithoutZoom) {
    auto d = openDialog();
    auto* browse = d->findChild<QPushButton*>("BrowseButton");
    // With no selection Browse opens no preview window.
    QTest::mouseClick(browse, Qt::LeftButton);  // nothing selected: nothing happens
    EXPECT_TRUE(d->findChildren<TPreviewForm*>().isEmpty());
    select(*d, "photo.jpg");
    QTest::mouseClick(browse, Qt::LeftButton);
    const auto forms = d->findChildren<TPreviewForm*>();
    ASSERT_EQ(forms.size(), 1);
    EXPECT_TRUE(forms[0]->isVisible());
    // The title shows the file name and the picture's size.
    EXPECT_EQ(forms[0]->windowTitle(), "photo.jpg (640×480)");
    EXPECT_FALSE(forms[0]->popupEnabled());
    // zoom(200) has nothing to zoom from, so the width stays 640.
    forms[0]->zoom(200);  // no zoom source: the picture stays as it is
    EXPECT_EQ(forms[0]->imageSize().width, 640);
}

TEST_F(OpenImageDialogTest, CatalogueTakesTurnsWithTheDialog) {
    auto d = openDialog();
    d->setTakeTurns(true);
    int clicks = 0;
    QObject::connect(d.get(), &TOpenImageDialog::OnCatalogClick, [&] { ++clicks; });
    bool backToMain = false;
    bool hiddenDuringRun = false;
    QString folderSeen;
    // The runner stands in for the catalogue: it records whether the dialog was hidden and which
    // folder it got, and its return value says whether to go back to the main window.
    d->setCatalogueRunner([&](QWidget* owner, const QString& folder) {
        hiddenDuringRun = !owner->isVisible();
        folderSeen = folder;
        return backToMain;
    });
    auto* catalog = d->findChild<QPushButton*>("CatalogButton");

    // Back to the dialog: shown again, in the same folder.
    QTest::mouseClick(catalog, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(hiddenDuringRun);
    EXPECT_EQ(folderSeen, root);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->folder(), root);

    // Without take-turns the dialog stays on screen.
    d->setTakeTurns(false);
    QTest::mouseClick(catalog, Qt::LeftButton);
    // Each run rewrites hiddenDuringRun, so false here means the dialog stayed visible while the
    // catalogue ran.
    EXPECT_FALSE(hiddenDuringRun);

    // Back to the main window: the dialog closes as cancelled.
    backToMain = true;
    d->setTakeTurns(true);
    QTest::mouseClick(catalog, Qt::LeftButton);
    // When the runner returns true the dialog closes as rejected and has no file name.
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(d->result(), QDialog::Rejected);
    EXPECT_TRUE(d->fileName().isEmpty());
}

TEST_F(OpenImageDialogTest, KeyboardMovesThroughFoldersAndChoosesAFile) {
    auto d = openDialog();
    QListView* view = list(*d);
    // The list needs focus in an active window, or the key clicks below would not reach it.
    view->setFocus();
    d->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
    // Folders come first: sub, then icon.ico, notes.txt, photo.jpg, ... in name order.
    QTest::keyClick(view, Qt::Key_Home);
    EXPECT_EQ(view->currentIndex().data().toString(), "sub");
    // Selecting the folder leaves the panel at Unavailable straight away, with no wait.
    EXPECT_EQ(label(*d, 1), "Unavailable");
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(view->currentIndex().data().toString(), "icon.ico");
    // The panel fills in asynchronously, so the test waits for the label rather than reading it at
    // once.
    EXPECT_TRUE(waitUntil([&] { return label(*d, 1) == " 48× 48 Pixels"; }));
    QTest::keyClick(view, Qt::Key_End);
    EXPECT_EQ(view->currentIndex().data().toString(), "photo.jpg");
    EXPECT_EQ(d->findChild<QLineEdit*>("edtFileName")->text(), "photo.jpg");
    EXPECT_TRUE(waitUntil([&] { return label(*d, 1) == "640×480 Pixels"; }));

    // Into the folder with Enter, back up with Backspace.
    QTest::keyClick(view, Qt::Key_Home);
    // Return on a folder enters it; sub lists only inner.jpg.
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(d->folder(), root + "/sub");
    EXPECT_TRUE(waitUntil([&] { return listed(*d, 1); }));
    // Backspace goes up to the parent folder, which lists its four entries again.
    QTest::keyClick(view, Qt::Key_Backspace);
    EXPECT_EQ(d->folder(), root);
    EXPECT_TRUE(waitUntil([&] { return listed(*d, 4); }));

    // Enter on a file chooses it. In a list without a current entry the first key press
    // only lands on the first entry.
    QTest::keyClick(view, Qt::Key_End);
    EXPECT_EQ(view->currentIndex().data().toString(), "sub");
    QTest::keyClick(view, Qt::Key_End);
    EXPECT_EQ(view->currentIndex().data().toString(), "photo.jpg");
    QTest::keyClick(view, Qt::Key_Return);
    // Return on a file accepts the dialog with the file's full path.
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(d->fileName(), root + "/photo.jpg");
}

TEST_F(OpenImageDialogTest, FilterListsMatchingFilesInAnyCaseBesideTheFolders) {
    // The uppercase UPPER.JPG must still match the lowercase patterns.
    writeFile(root + "/UPPER.JPG", jpegBytes(8, 8));
    auto d = std::make_unique<TOpenImageDialog>(nullptr, m_pictures, true);
    // ";;" separates the filters and ";" separates the patterns inside one; the first filter is
    // the one in use.
    d->setFilter("JPEGイメージ(*.jpg;*.jpeg);;All (*)");
    d->setInitialDir(root);
    d->show();
    const auto shownNames = [&] {
        QStringList names;
        QListView* view = list(*d);
        for (int row = 0; row < rowCount(*d); ++row)
            names << view->model()->index(row, 0, view->rootIndex()).data().toString();
        return names;
    };
    EXPECT_TRUE(waitUntil([&] { return listed(*d, 3); }));
    // The filter shows sub, photo.jpg and UPPER.JPG and hides icon.ico and notes.txt; folders are
    // listed whatever the filter.
    EXPECT_EQ(shownNames(), (QStringList{"sub", "photo.jpg", "UPPER.JPG"}));
    auto* filter = d->findChild<QComboBox*>("cbFilter");
    ASSERT_EQ(filter->count(), 2);
    EXPECT_EQ(filter->itemText(0), "JPEGイメージ(*.jpg;*.jpeg)");
    filter->setCurrentIndex(1);
    // Choosing All lists all five entries.
    EXPECT_TRUE(waitUntil([&] { return listed(*d, 5); }));
}

TEST_F(OpenImageDialogTest, TypedNamesOpenFoldersAndUnknownNamesAreReported) {
    auto d = openDialog();
    // The message the dialog shows is collected by ui and read back through messageTexts().
    ScriptedUiServices ui;
    auto* name = d->findChild<QLineEdit*>("edtFileName");
    // A typed name that is a folder, relative to the one on show, opens it and leaves the dialog
    // open.
    name->setText("sub");
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(d->folder(), root + "/sub");
    EXPECT_TRUE(d->isVisible());
    name->setText("missing.jpg");
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_TRUE(d->isVisible());
    // The name that was not found is reported in one message and the dialog stays open.
    EXPECT_EQ(ui.messageTexts(), QStringList{"missing.jpg\nファイルが見つかりません。"});
    // A full path to an existing file accepts the dialog.
    name->setText(root + "/photo.jpg");
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(d->fileName(), root + "/photo.jpg");
}

}  // namespace
