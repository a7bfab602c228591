// The editing window driven as a user drives it: menus and tool bar, the short-cuts and their
// limits, the rebuild from the file, the percentage check, undo all, the errors, the
// clipboard, dragging, the placement keys and the upright start of an oriented photo.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>

#include "codecs/Bmp.h"
#include "codecs/Picture.h"
#include "codecs/WriterRegistry.h"
#include "editor/RotateP.h"
#include "imaging/ColorFilters.h"
#include "imaging/Stretch.h"
#include "model/Options.h"
#include "platform/BitmapQt.h"
#include "png/GLDPNG.h"
#include "settings/SettingsFile.h"
#include "support/ScriptedUiServices.h"
#include "widgets/ActionTable.h"
#include "widgets/SpinEdit.h"
#include "widgets/TImage.h"

using namespace olmo;

// Lets gtest print QString values in failure messages as quoted text.
void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Each channel is a different function of x and y wrapped to a byte, so turns, mirrors and zooms
// give distinct pixels; at x = 2, y = 1 the bytes are 7, 7 and 2.
Bitmap gradient(int width, int height) {
    Bitmap bitmap(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.scanLine(y);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = static_cast<std::uint8_t>(x * 3 + y);
            row[3 * x + 1] = static_cast<std::uint8_t>(y * 5 + x);
            row[3 * x + 2] = static_cast<std::uint8_t>(x * y);
        }
    }
    return bitmap;
}

// Encodes to BMP bytes in memory and writes them over whatever is at path; tests call it again to
// change the file under an open editor.
void writeBmp(const QString& path, const Bitmap& bitmap) {
    const std::vector<std::uint8_t> bytes = encodeBmp(bitmap);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

// Returns "<absent>" for a missing key, so a missing key can be told apart from any stored value.
QString setting(const char* section, const char* key) {
    return SettingsFile().ReadString(section, key, "<absent>");
}

class RotateFTest : public ::testing::Test {
protected:
    // Registers the readers and writers, PNG included, so the editor can load and save, then
    // writes a 64 x 48 gradient to photo.bmp in the temporary folder.
    void SetUp() override {
        registerCoreFormats(PictureRegistry::instance());
        registerPngFormat(PictureRegistry::instance());
        registerCoreWriters(WriterRegistry::instance());
        registerPngWriter(WriterRegistry::instance());
        QFile::remove(SettingsFile::defaultPath());
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("photo.bmp");
        source = gradient(64, 48);
        writeBmp(path, source);
    }
    void TearDown() override { QFile::remove(SettingsFile::defaultPath()); }

    // An editor opened on the file as the main window opens it, shown and active.
    std::unique_ptr<TRotateF> openEditor(const Options* options = nullptr) {
        // Both the path and the bitmap are handed to open; the tests below show later rebuilds
        // reread the file at path.
        auto w = std::make_unique<TRotateF>(nullptr, options);
        w->open(path, dir.path(), source);
        w->show();
        w->activateWindow();
        // Waits for activation so that key presses reach the window's shortcuts.
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
        return w;
    }
    static void press(TRotateF& w, int key, int times = 1, Qt::KeyboardModifiers mods = {}) {
        // Sends the key to the window itself, repeated times times, with the given modifiers.
        for (int i = 0; i < times; ++i) QTest::keyClick(&w, static_cast<Qt::Key>(key), mods);
    }
    // Finds the action by object name in the window's action table and triggers it, as choosing
    // the menu item would.
    static void run(TRotateF& w, const char* action) { w.actions().action(action)->trigger(); }
    // Types text into seSize and releases Enter there.
    static void enterPercent(TRotateF& w, const QString& text) {
        w.seSize->SetText(text);
        QTest::keyClick(w.seSize->editor(), Qt::Key_Return);
    }

    QTemporaryDir dir;
    QString path;
    Bitmap source;
};

// Separators become "-" and hidden items get a "(hidden)" prefix, so one string shows both order
// and visibility.
QString describe(QMenu* menu) {
    QStringList items;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            items << "-";
        else
            items << (a->isVisible() ? "" : "(hidden)") + a->text();
    }
    return items.join(" | ");
}

}  // namespace

TEST_F(RotateFTest, MenusAndToolBarAreAsDesigned) {
    auto w = openEditor();
    QStringList titles;
    for (QAction* a : w->menuBar()->actions()) titles << a->text();
    EXPECT_EQ(titles, QStringList({"ファイル(&F)", "編集(&E)", "カラー(&C)", "表示(&V)"}));
    const auto menu = [&](const char* name) { return w->findChild<QMenu*>(name); };
    EXPECT_EQ(
        describe(menu("File1")),
        "BMPで保存(&B)... | JPEGで保存(&J)... | PNGで保存(&P)... | (hidden)EMFで保存(&E)... | - "
        "| 保存オプション(&O)... | - | クリップボードにコピー(&L) | - | 閉じる(&C)");
    EXPECT_EQ(describe(menu("Edit1")),
              "全て元に戻す(&U) | - | (hidden)アンシャープマスク(&S) | (hidden)ぼかし(&B) | - | "
              "ガンマ補正＋(&G) | ガンマ補正－(&M) | - | 明るさ補正＋(&B) | 明るさ補正－(&D) | - | "
              "コントラスト＋(&C) | コントラスト－(&T) | - | (hidden)RGB補正(&R)...");
    EXPECT_EQ(describe(menu("Color1")),
              "グレイスケール(&G) | ネガ・ポジ反転(&N) | セピア(&S) | - | レッドフィルタ(&R) | "
              "グリーンフィルタ(&E) | ブルーフィルタ(&B) | イエローフィルタ(&Y) | - | "
              "(hidden)エンボス(&M) | (hidden)ソラリゼーション(&L)");
    EXPECT_EQ(describe(menu("View1")),
              "(hidden)拡大・縮小法(&M) | 表示倍率(&Z) | - | 左90度回転(&L) | 右90度回転(&R) | - | "
              "左右反転(&H) | 上下反転(&V)");
    EXPECT_EQ(describe(menu("ScaleMethod1")), "倍率を指定(&P) | 範囲に収める(&S)");
    EXPECT_EQ(describe(menu("Zoom1")), "25% | 50% | 75% | 100% | 150% | 200% | 300%");
    // Scale by percent is the checked scale method at start.
    EXPECT_TRUE(w->actions().action("ScaleByPercent1")->isChecked());

    const struct {
        const char* name;
        QKeySequence key;
    } shortcuts[] = {
        {"UndoAll1", QKeySequence("Ctrl+Z")},    {"GammaPlus1", QKeySequence("F5")},
        {"GammaMinus1", QKeySequence("F6")},     {"BrightPlus1", QKeySequence("F7")},
        {"BrightMinus1", QKeySequence("F8")},    {"ContrastPlus1", QKeySequence("F9")},
        {"ContrastMinus1", QKeySequence("F10")},
    };
    // Compares each editing action's shortcut with its key sequence.
    for (const auto& s : shortcuts) EXPECT_EQ(w->actions().action(s.name)->shortcut(), s.key);
    // No colour item is checkable, so the filters show no tick.
    for (QAction* item : menu("Color1")->actions()) EXPECT_FALSE(item->isCheckable());

    EXPECT_EQ(w->seSize->MinValue(), 1);
    EXPECT_EQ(w->seSize->MaxValue(), 300);
    EXPECT_EQ(w->seSize->Value(), 100);
    EXPECT_EQ(w->seSize->toolTip(), "拡大・縮小率");
    EXPECT_EQ(w->sbSize->toolTip(), "サイズ確定");
    EXPECT_EQ(w->sbUndo->toolTip(), "全て元に戻す");
    EXPECT_NE(w->findChild<QLabel*>("Label1"), nullptr);
    EXPECT_EQ(w->findChild<QLabel*>("Label1")->text(), " %   ");
    // The title gives the file name and the size on show.
    EXPECT_EQ(w->windowTitle(), "画像の編集 - photo.bmp (64×48)");
}

TEST_F(RotateFTest, ShortcutsStopAtTheirLimits) {
    auto w = openEditor();
    // Nine F5 presses leave gamma at its limit 0.6.
    press(*w, Qt::Key_F5, 9);
    EXPECT_FLOAT_EQ(w->editState().gamma, 0.6f);
    // Ctrl+Z resets the state first; five F6 presses then leave gamma at 3.0.
    press(*w, Qt::Key_Z, 1, Qt::ControlModifier);
    press(*w, Qt::Key_F6, 5);
    EXPECT_FLOAT_EQ(w->editState().gamma, 3.0f);
    // Brightness stops at 255 and contrast at -100.
    press(*w, Qt::Key_F7, 52);
    EXPECT_EQ(w->editState().brightness, 255);
    press(*w, Qt::Key_F10, 21);
    EXPECT_EQ(w->editState().contrast, -100);
    // Each press rebuilt: the picture on show is the state applied to the file.
    Bitmap expected(source);
    applyEdits(expected, w->editState());
    EXPECT_TRUE(w->picture().samePixels(expected));
}

TEST_F(RotateFTest, TurnsAndMirrorsThroughTheMenus) {
    auto w = openEditor();
    run(*w, "RotateLeft1");
    EXPECT_EQ(w->picture().width(), 48);
    EXPECT_EQ(w->windowTitle(), "画像の編集 - photo.bmp (48×64)");
    run(*w, "RotateRight1");
    EXPECT_TRUE(w->picture().samePixels(source));

    // From the undone state, three left turns give what one right turn gives.
    run(*w, "UndoAll1");
    run(*w, "RotateLeft1");
    run(*w, "RotateLeft1");
    run(*w, "RotateLeft1");
    Bitmap right(source);
    Rotate90(right, true);
    EXPECT_TRUE(w->picture().samePixels(right));

    // Turn then mirror shows what mirror then turn shows.
    run(*w, "MirrorH1");
    auto other = openEditor();
    run(*other, "MirrorH1");
    run(*other, "RotateRight1");
    EXPECT_TRUE(w->picture().samePixels(other->picture()));
}

TEST_F(RotateFTest, SepiaAfterGreyShowsSepiaOnly) {
    auto w = openEditor();
    run(*w, "Grayscale1");
    run(*w, "Sepia1");
    Bitmap sepia(source);
    MakeSepia(sepia);
    EXPECT_TRUE(w->picture().samePixels(sepia));
    // Sepia replaces the grey instead of adding to it, and its action stays unchecked.
    EXPECT_FALSE(w->actions().action("Sepia1")->isChecked());
}

TEST_F(RotateFTest, ZoomTruncatesAndTheCaptionGivesTheShownSize) {
    writeBmp(path, gradient(640, 481));
    auto w = openEditor();
    // 50 % of 640 x 481 is 320 x 240.5, and the height truncates to 240.
    run(*w, "Zoom50");
    EXPECT_EQ(w->seSize->Value(), 50);
    EXPECT_EQ(w->picture().width(), 320);
    EXPECT_EQ(w->picture().height(), 240);
    EXPECT_EQ(w->windowTitle(), "画像の編集 - photo.bmp (320×240)");
    // Typed into seSize and confirmed with sbSize.
    w->seSize->SetText("25");
    // sbSize confirms the typed percentage: 25 % of 640 is 160.
    QTest::mouseClick(w->sbSize, Qt::LeftButton);
    EXPECT_EQ(w->picture().width(), 160);
}

TEST_F(RotateFTest, PercentOutOfRangeWarnsAndResets) {
    auto w = openEditor();
    run(*w, "Negative1");
    const Bitmap before = w->picture();
    // 0 and -5 lie below the minimum 1, and 301 above the maximum 300.
    for (const char* text : {"0", "301", "-5"}) {
        // A fresh recorder per value, so each one expects exactly one call.
        ScriptedUiServices ui;
        enterPercent(*w, QString::fromLatin1(text));
        ASSERT_EQ(ui.calls().size(), 1u) << text;
        EXPECT_EQ(ui.calls()[0].text, "拡大・縮小率が制限値を超えています。");
        EXPECT_EQ(ui.calls()[0].icon, UiServices::Icon::Warning);
        EXPECT_EQ(w->seSize->Text(), "100") << text;
        // A refused value leaves the negative picture as it was.
        EXPECT_TRUE(w->picture().samePixels(before)) << text;
    }
    // In range, Enter rebuilds.
    enterPercent(*w, "200");
    // 200 % of 64 is 128.
    EXPECT_EQ(w->picture().width(), 128);
}

TEST_F(RotateFTest, UndoAllShowsTheFileAsItIs) {
    auto w = openEditor();
    press(*w, Qt::Key_F7, 3);
    run(*w, "MirrorV1");
    run(*w, "Zoom200");
    // Undo right after a change of the file shows the file as it is now.
    const Bitmap changed = gradient(30, 20);
    writeBmp(path, changed);
    QTest::mouseClick(w->sbUndo, Qt::LeftButton);
    EXPECT_TRUE(w->picture().samePixels(changed));
    EXPECT_EQ(w->seSize->Value(), 100);
    // Undo all resets both the edit state and the zoom to 100.
    EXPECT_EQ(w->editState(), EditState{});
    EXPECT_EQ(w->windowTitle(), "画像の編集 - photo.bmp (30×20)");
    // F7 followed by Ctrl+Z returns to the default state on the changed file too.
    press(*w, Qt::Key_F7);
    press(*w, Qt::Key_Z, 1, Qt::ControlModifier);
    EXPECT_EQ(w->editState(), EditState{});
    EXPECT_TRUE(w->picture().samePixels(changed));
}

TEST_F(RotateFTest, ASideOfZeroPixelsReportsTheErrorAndKeepsThePicture) {
    auto w = openEditor();
    run(*w, "Negative1");
    const Bitmap before = w->picture();
    ScriptedUiServices ui;
    // 1 % of 64 x 48 is 0.64 x 0.48, and both sides truncate to 0.
    enterPercent(*w, "1");  // 1 % of 64 x 48
    const auto boxes = ui.calls(UiCall::Kind::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, UiServices::Icon::Error);
    // The picture, the title and the cursor stay as they were before the failed rebuild.
    EXPECT_TRUE(boxes[0].text.startsWith("Division by zero")) << boxes[0].text.toStdString();
    EXPECT_TRUE(w->picture().samePixels(before));
    EXPECT_EQ(w->windowTitle(), "画像の編集 - photo.bmp (64×48)");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(RotateFTest, AVanishedFileShowsAnEmptyPicture) {
    auto w = openEditor();
    ASSERT_TRUE(QFile::remove(path));
    ScriptedUiServices ui;
    // A rebuild after the file was deleted reports nothing and leaves an empty picture with a 0×0
    // title.
    press(*w, Qt::Key_F5);
    EXPECT_TRUE(ui.calls().empty());
    EXPECT_TRUE(w->picture().isEmpty());
    EXPECT_EQ(w->windowTitle(), "画像の編集 - photo.bmp (0×0)");
}

TEST_F(RotateFTest, HiddenItemsSharpenAndScaleMethod) {
    auto w = openEditor();
    run(*w, "Sharpen1");
    EXPECT_EQ(w->editState().sharpenLevel, 1);
    // One press applies the 3 x 3 sharpen kernel once to the file's picture.
    EXPECT_TRUE(w->picture().samePixels(Convolve3x3(source, kSharpenKernel)));

    run(*w, "ScaleToFit1");
    EXPECT_TRUE(w->actions().action("ScaleToFit1")->isChecked());
    EXPECT_FALSE(w->seSize->isEnabled());
    // Choosing fit disables seSize and stores Convert Scale 1 at once.
    EXPECT_EQ(setting("Convert", "Scale"), "1");
    // Fit mode: the percentage is neither checked nor applied.
    w->seSize->SetText("0");
    run(*w, "SetSize");
    EXPECT_EQ(w->picture().width(), 64);
    run(*w, "ScaleByPercent1");
    EXPECT_TRUE(w->seSize->isEnabled());
    // Going back to percent enables seSize and stores Scale 0.
    EXPECT_EQ(setting("Convert", "Scale"), "0");
}

TEST_F(RotateFTest, ClipboardTakesTheShownPictureOrReportsThatItCannot) {
    auto w = openEditor();
    run(*w, "Zoom50");
    QImage copied;
    w->setClipboardWriter([&](const QImage& image) {
        copied = image;
        return true;
    });
    run(*w, "CopyClipboard1");
    EXPECT_TRUE(bitmapFromQImage(copied).samePixels(w->picture()));

    ScriptedUiServices ui;
    // A writer that returns false leads to the error box.
    w->setClipboardWriter([](const QImage&) { return false; });
    run(*w, "CopyClipboard1");
    ASSERT_EQ(ui.messageTexts(), QStringList{"クリップボードを開くことができません"});
    EXPECT_EQ(ui.calls()[0].icon, UiServices::Icon::Error);
}

TEST_F(RotateFTest, TheSystemClipboardGetsThePicture) {
    auto w = openEditor();
    run(*w, "CopyClipboard1");
    // Reads back from the application's clipboard what CopyClipboard1 put there with the default
    // writer.
    const QImage onClipboard = QGuiApplication::clipboard()->image();
    EXPECT_TRUE(bitmapFromQImage(onClipboard).samePixels(w->picture()));
}

TEST_F(RotateFTest, AnyButtonDragsThePicture) {
    // At 100 % a 2000 x 1500 picture is larger than the window, so both bars can scroll.
    writeBmp(path, gradient(2000, 1500));
    auto w = openEditor();
    run(*w, "Zoom100");
    QScrollBar* h = w->ScrollBox->horizontalScrollBar();
    QScrollBar* v = w->ScrollBox->verticalScrollBar();
    h->setValue(100);
    v->setValue(100);
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        const QPoint start(300, 300);
        QTest::mousePress(w->Image, button, {}, start);
        EXPECT_EQ(w->Image->cursor().shape(), Qt::ClosedHandCursor);
        QTest::mouseMove(w->Image, start + QPoint(40, 25));
        // A move of (40, 25) moves the bars the other way from 100: 100 - 40 = 60 and 100 - 25 =
        // 75.
        EXPECT_EQ(h->value(), 60);
        EXPECT_EQ(v->value(), 75);
        QTest::mouseRelease(w->Image, button, {}, start + QPoint(40, 25));
        EXPECT_NE(w->Image->cursor().shape(), Qt::ClosedHandCursor);
        // The bars go back to 100 before the next button is tried.
        h->setValue(100);
        v->setValue(100);
    }
    EXPECT_EQ(h->singleStep(), 24);
}

TEST_F(RotateFTest, PlacementIsReadOnShowAndWrittenOnClose) {
    {
        auto w = openEditor();
        const QRect screen = w->screen()->geometry();
        // Without settings the window is 700 wide, 505 high below the menu bar, and centred across
        // the screen.
        EXPECT_EQ(w->width(), 700);
        EXPECT_EQ(w->height() - w->menuBar()->height(), 505);
        EXPECT_EQ(w->x(), (screen.width() - 700) / 2);
        w->move(12, 34);
        // The stored height leaves out the menu bar: resizing to 400 plus the bar stores 400.
        w->resize(640, 400 + w->menuBar()->height());
        w->close();
    }
    // State 0 stands for a normal window, stored with its position and size.
    EXPECT_EQ(setting("Rotate", "State"), "0");
    EXPECT_EQ(setting("Rotate", "Left"), "12");
    EXPECT_EQ(setting("Rotate", "Top"), "34");
    EXPECT_EQ(setting("Rotate", "Width"), "640");
    EXPECT_EQ(setting("Rotate", "Height"), "400");
    {
        auto w = openEditor();
        EXPECT_EQ(w->pos(), QPoint(12, 34));
        EXPECT_EQ(w->width(), 640);
    }
    // Maximised: only the state is read and written.
    QFile::remove(SettingsFile::defaultPath());
    SettingsFile().WriteInteger("Rotate", "State", 1);
    {
        auto w = openEditor();
        EXPECT_TRUE(w->isMaximized());
        w->close();
    }
    EXPECT_EQ(setting("Rotate", "State"), "1");
    // A maximised window stores no width.
    EXPECT_EQ(setting("Rotate", "Width"), "<absent>");
}

TEST_F(RotateFTest, AnOrientedPhotoIsRebuiltUprightWhenTheOptionIsOn) {
    path = QStringLiteral(OLMO_TEST_DATA "/jpeg/exif-orientation/Portrait_6.jpg");
    // Both Options are built the same way; only the stored ExifOrientation differs between them.
    const Options on;
    auto w = openEditor(&on);
    // F7 forces a rebuild from the file, which is where the orientation option applies.
    press(*w, Qt::Key_F7);
    EXPECT_LT(w->picture().width(), w->picture().height());
    SettingsFile().WriteInteger("Window", "ExifOrientation", 0);
    const Options off;
    auto raw = openEditor(&off);
    press(*raw, Qt::Key_F7);
    // The raw picture's width equals the upright one's height: the same picture turned a quarter.
    EXPECT_EQ(raw->picture().width(), w->picture().height());
}

// The save items write the picture on show, here at half size, in their formats.
TEST_F(RotateFTest, SaveItemsWriteTheShownPicture) {
    auto w = openEditor();
    // Half of 64 x 48 is 32 x 24, the size every saved file must have.
    run(*w, "Zoom50");
    const struct {
        const char* action;
        const char* proposal;
        const char* chosen;
    } saves[] = {
        {"SaveBMP1", "_photo.bmp", "half"},  // no extension: the format's is added
        {"SaveJPEG1", "_photo.jpg", "half.jpg"},
        {"SavePNG1", "_photo.png", "half.png"},
    };
    for (const auto& c : saves) {
        ScriptedUiServices ui;
        // The scripted path is what the save dialog returns; each save makes one call, whose
        // initial path is checked.
        ui.answerPath(dir.filePath(c.chosen));
        run(*w, c.action);
        ASSERT_EQ(ui.calls().size(), 1u) << c.action;
        EXPECT_EQ(ui.calls()[0].initial, dir.filePath(c.proposal));
    }
    for (const char* file : {"half.bmp", "half.jpg", "half.png"}) {
        Picture saved;
        ASSERT_NO_THROW(saved.loadFromFile(QFile::encodeName(dir.filePath(file)).toStdString()))
            << file;
        EXPECT_EQ(saved.width(), 32) << file;
        EXPECT_EQ(saved.height(), 24) << file;
    }
    Picture bmp;
    bmp.loadFromFile(QFile::encodeName(dir.filePath("half.bmp")).toStdString());
    // The BMP round trip gives back exactly the pixels on show.
    EXPECT_TRUE(bmp.toBitmap().samePixels(w->picture()));

    // The hidden EMF item writes a metafile: its first record is the header (type 1).
    ScriptedUiServices ui;
    ui.answerPath(dir.filePath("half.emf"));
    run(*w, "SaveEMF1");
    // Gives an empty array if the file cannot be opened, so the check below fails.
    const QByteArray emf = [&] {
        QFile f(dir.filePath("half.emf"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    EXPECT_TRUE(emf.startsWith(QByteArray("\x01\x00\x00\x00", 4)));
}

TEST_F(RotateFTest, AFailedSaveIsReportedAndWritesNothing) {
    auto w = openEditor();
    ScriptedUiServices ui;
    // The missing folder does not exist, so the write fails.
    ui.answerPath(dir.filePath("missing/out.png"));
    run(*w, "SavePNG1");
    const auto boxes = ui.calls(UiCall::Kind::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, UiServices::Icon::Error);
    EXPECT_FALSE(QFile::exists(dir.filePath("missing/out.png")));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(RotateFTest, SaveOptionsItemOpensTheOptionsDialog) {
    auto w = openEditor();
    QString caption;
    // The options dialog is modal, so a zero timer reads its caption and closes it from inside its
    // loop.
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        caption = dialog->windowTitle();
        dialog->close();
    });
    run(*w, "SaveOption1");
    EXPECT_EQ(caption, "保存オプション");
    // No modal dialog is left once the item returns.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
