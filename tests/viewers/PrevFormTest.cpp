// The real-size preview window: sizes, captions, zoom steps, placement, centring, dragging
// and closing, on the offscreen platform with a fixed screen.

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <cstring>
#include <memory>
#include <string>

#include "imaging/Stretch.h"
#include "support/Wait.h"
#include "viewers/PrevForm.h"
#include "viewers/ZoomImage.h"

using namespace olmo;

namespace {

// A 1024x768 screen with a 28-pixel task bar at the bottom and a 19-pixel caption.
ScreenMetrics smallScreen() {
    // The work area is the screen less the 28-pixel task bar, so it is 1024x740. The fitted and
    // client sizes expected below follow from these values. The 715-pixel client height is what
    // the tests expect once the caption and frame are taken from 740.
    return {QRect(0, 0, 1024, 768), QRect(0, 0, 1024, 740), 19};
}

// Each pixel takes three bytes. The comparison below reads them as blue, green, red, so blue is
// x*7, green is y*5 and red is x+y. The uint8_t cast wraps each value modulo 256; for example, x =
// 40 gives blue 280 - 256 = 24.
Bitmap gradient(int width, int height) {
    Bitmap bitmap(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.scanLine(y);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = static_cast<std::uint8_t>(x * 7);
            row[3 * x + 1] = static_cast<std::uint8_t>(y * 5);
            row[3 * x + 2] = static_cast<std::uint8_t>(x + y);
        }
    }
    return bitmap;
}

// Pixels that differ from their neighbours in every direction, so that a picture shifted by
// a pixel anywhere shows.
Bitmap scrambled(int width, int height) {
    // The expression is computed in unsigned arithmetic and wraps modulo 2^32. It is then shifted
    // and cut to a byte, so each channel byte depends on its own byte offset and row, not on the
    // pixel as a whole.
    Bitmap bitmap(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.scanLine(y);
        for (int x = 0; x < 3 * width; ++x)
            row[x] = static_cast<std::uint8_t>((x * 2654435761u + y * 40503u) >> 13);
    }
    return bitmap;
}

// Converts to QSize so that EXPECT_EQ can compare the sizes and print them on failure.
QSize sizeOf(PixelSize s) {
    return {s.width, s.height};
}

// Where the window's scroll box shows something other than the picture `expected` placed
// at the image's position (scrolled or centred), or "" when every pixel matches.
std::string viewportDifference(const TPreviewForm& form, const Bitmap& expected) {
    // Pending resize, layout and paint events must run first, or the grab could show the picture
    // before the last zoom or scroll was applied.
    QCoreApplication::processEvents();
    const QImage shot = form.scrollBox()->viewport()->grab().toImage();
    // The image's position inside the viewport is negative when the picture is scrolled and
    // positive when it is centred in a larger viewport.
    const QPoint at = form.image()->pos();
    int compared = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            // With the image at (-600, -400), viewport pixel (0, 0) maps to picture pixel (600,
            // 400).
            const int px = x - at.x(), py = y - at.y();
            // Viewport pixels outside the picture, such as the black border around a centred
            // picture, are not compared.
            if (px < 0 || py < 0 || px >= expected.width() || py >= expected.height()) continue;
            const std::uint8_t* p = expected.scanLine(py) + 3 * px;
            const QRgb got = shot.pixel(x, y);
            if (qBlue(got) != p[0] || qGreen(got) != p[1] || qRed(got) != p[2])
                return "picture pixel (" + std::to_string(px) + ", " + std::to_string(py) + ")";
            ++compared;
        }
    // A viewport that shows none of the picture fails instead of passing with zero mismatches.
    return compared > 0 ? "" : "nothing shown";
}

// ResizeBitmap works in place, so the source is copied first and stays unchanged for later
// references.
Bitmap resizedCopy(const Bitmap& source, int width, int height) {
    Bitmap copy(source);
    ResizeBitmap(copy, width, height);
    return copy;
}

struct FitCase {
    PixelSize picture;
    PixelSize fitted;
};

TEST(PreviewFitTest, FittedSizeOnTheSmallScreen) {
    // 1600x1200 becomes 0.87 * 1024 = 890.88, truncated to 890 wide, and 890 * 1200 / 1600 =
    // 667.5, truncated to 667 high. 1000x1500 is limited to 715 high, so its width is 715 * 1000 /
    // 1500 = 476.67, giving 476. 1025x100 is one pixel too wide, so it becomes 890 wide and 100 *
    // 890 / 1025 = 86.8, giving 86.
    const FitCase cases[] = {
        {{1600, 1200}, {890, 667}},  // wider: 0.87 of the screen width, height by the ratio
        {{1000, 1500}, {476, 715}},  // taller: the work area less caption and frame
        {{800, 600}, {800, 600}},    // fits: unchanged
        {{1024, 740}, {1024, 740}},  // exactly the work area: unchanged
        {{1025, 100}, {890, 86}},
    };
    for (const FitCase& c : cases) {
        EXPECT_EQ(sizeOf(fittedSize(c.picture, smallScreen())), sizeOf(c.fitted))
            << c.picture.width << "x" << c.picture.height;
    }
}

TEST(PreviewFitTest, ClientSizeIsLimitedByTheWorkArea) {
    // Each dimension is clamped on its own: width to 1024 and height to 715. This is why 1000x750
    // keeps its width and loses only height.
    EXPECT_EQ(sizeOf(clientSize({890, 667}, smallScreen())), QSize(890, 667));
    EXPECT_EQ(sizeOf(clientSize({4000, 3000}, smallScreen())), QSize(1024, 715));
    EXPECT_EQ(sizeOf(clientSize({1000, 750}, smallScreen())), QSize(1000, 715));
    EXPECT_EQ(sizeOf(clientSize({1000, 715}, smallScreen())), QSize(1000, 715));
}

struct ZoomCase {
    PixelSize base, full;
    bool fit;
    double factor;
    PixelSize target;
};

TEST(PreviewZoomTest, TargetsTruncateTheProducts) {
    // With fit set, the factor scales the base (fitted) size; without it, the factor scales the
    // full picture. Products are truncated: 333 * 1.5 = 499.5 gives 499, 667 * 3 = 2001 stays, and
    // 33 * 0.75 = 24.75 gives 24.
    const ZoomCase cases[] = {
        {{333, 100}, {333, 100}, false, 1.5, {499, 150}},
        {{890, 667}, {1600, 1200}, true, 0.5, {445, 333}},
        {{890, 667}, {1600, 1200}, false, 0.5, {800, 600}},
        {{890, 667}, {1600, 1200}, true, 1.0, {890, 667}},
        {{890, 667}, {1600, 1200}, false, 1.0, {1600, 1200}},
        {{890, 667}, {1600, 1200}, true, 3.0, {2670, 2001}},
        {{101, 33}, {101, 33}, false, 0.25, {25, 8}},
        {{101, 33}, {101, 33}, false, 0.75, {75, 24}},
    };
    for (const ZoomCase& c : cases) {
        EXPECT_EQ(sizeOf(zoomTarget(c.base, c.full, c.fit, c.factor)), sizeOf(c.target))
            << c.factor << (c.fit ? " fit" : " real");
    }
}

TEST(PreviewCaptionTest, FileNameAndSize) {
    // Only the part after the last slash is kept, and the size is written with the multiplication
    // sign ×.
    EXPECT_EQ(previewCaption("/a/b/photo.jpg", {1600, 1200}), "photo.jpg (1600×1200)");
}

class PreviewFormTest : public ::testing::Test {
protected:
    // No parent is given, so the form is a top-level window. The fixed screen metrics are set
    // before any Open call, so the sizes and placement come from smallScreen rather than from the
    // platform's screen.
    std::unique_ptr<TPreviewForm> makeForm() {
        auto form = std::make_unique<TPreviewForm>(nullptr);
        form->setScreenMetrics(smallScreen());
        return form;
    }
    // Looks up a menu action by object name. The result is null when no action has that name, so
    // tests that depend on it assert first.
    static QAction* entry(TPreviewForm& form, const char* name) {
        return form.findChild<QAction*>(name);
    }
    static QSize shown(const TPreviewForm& form) { return sizeOf(form.imageSize()); }
};

TEST_F(PreviewFormTest, RealSizeOpensAtTheCornerWithOneHundredChecked) {
    auto form = makeForm();
    form->OpenRealSize(gradient(4000, 3000), "/pics/big.jpg");
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), "big.jpg (4000×3000)");
    EXPECT_EQ(shown(*form), QSize(4000, 3000));
    // A 4000x3000 picture is shown at full size, but the window is clamped to the 1024x715 client
    // size and placed at the work area's corner.
    EXPECT_EQ(form->size(), QSize(1024, 715));
    EXPECT_EQ(form->pos(), QPoint(0, 0));
    ASSERT_NE(entry(*form, "zoom100"), nullptr);
    EXPECT_TRUE(entry(*form, "zoom100")->isChecked());
    // The menu in order: close, separator, the seven steps.
    QStringList texts;
    for (QAction* a : form->popupMenu()->actions()) texts << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(texts, (QStringList{"閉じる(&C)", "-", "25%", "50%", "75%", "100%", "150%", "200%",
                                  "300%"}));
}

TEST_F(PreviewFormTest, FittedShowsTheReducedPictureUnderTheFullSizeCaption) {
    auto form = makeForm();
    form->OpenFitted(gradient(1600, 1200), "photo.jpg");
    EXPECT_EQ(form->windowTitle(), "photo.jpg (1600×1200) - サイズ調整 ");
    EXPECT_EQ(shown(*form), QSize(890, 667));
    EXPECT_EQ(form->size(), QSize(890, 667));
    // The fitted 890x667 becomes the base size that fit-mode zoom steps multiply.
    EXPECT_EQ(sizeOf(form->baseSize()), QSize(890, 667));

    // An 800x600 picture fits unchanged, yet it still gets the fitted suffix, which ends with a
    // space.
    auto small = makeForm();
    small->OpenFitted(gradient(800, 600), "small.jpg");
    EXPECT_EQ(small->windowTitle(), "small.jpg (800×600) - サイズ調整 ");
    EXPECT_EQ(shown(*small), QSize(800, 600));
}

TEST_F(PreviewFormTest, ZoomStepsStartFromTheFullPicture) {
    const Bitmap source = gradient(333, 40);
    auto form = makeForm();
    form->OpenRealSize(source, "p.jpg");
    // The zoom source is the full picture that every step is resized from. Fit mode off makes the
    // steps relative to that full size.
    form->setZoomSource(std::make_shared<const Bitmap>(source));
    form->setFitMode(false);

    entry(*form, "zoom150")->trigger();
    // 333 * 1.5 = 499.5 is truncated to 499, and 40 * 1.5 = 60.
    EXPECT_EQ(shown(*form), QSize(499, 60));
    EXPECT_EQ(form->windowTitle(), "p.jpg (333×40)×1.5");
    EXPECT_TRUE(entry(*form, "zoom150")->isChecked());
    EXPECT_FALSE(entry(*form, "zoom100")->isChecked());

    // 50 % after 150 % is the full picture halved, pixel for pixel, not the last step's.
    entry(*form, "zoom50")->trigger();
    // 333 * 0.5 = 166.5 gives 166. The pixel check below would fail if the 499x60 picture from the
    // last step had been shrunk instead of the source.
    ASSERT_EQ(shown(*form), QSize(166, 20));
    EXPECT_EQ(viewportDifference(*form, resizedCopy(source, 166, 20)), "");
    EXPECT_EQ(form->windowTitle(), "p.jpg (333×40)×0.5");

    entry(*form, "zoom100")->trigger();
    // Returning to 100% keeps a ×1.0 suffix, unlike the caption at opening.
    EXPECT_EQ(shown(*form), QSize(333, 40));
    EXPECT_EQ(form->windowTitle(), "p.jpg (333×40)×1.0");
}

TEST_F(PreviewFormTest, FitModeZoomIsRelativeToTheFittedSize) {
    const Bitmap source = gradient(1600, 1200);
    auto form = makeForm();
    form->OpenFitted(source, "photo.jpg");
    form->setZoomSource(std::make_shared<const Bitmap>(source));
    form->setFitMode(true);
    entry(*form, "zoom50")->trigger();
    // The fitted 890x667 halved is 445x333.5, truncated to 445x333. The window shrinks to match.
    EXPECT_EQ(shown(*form), QSize(445, 333));
    EXPECT_EQ(form->windowTitle(), "photo.jpg (1600×1200) - サイズ調整 ×0.5");
    EXPECT_EQ(form->size(), QSize(445, 333));
    entry(*form, "zoom200")->trigger();
    // 890x667 doubled is 1780x1334. That exceeds the work area, so the window is clamped to
    // 1024x715 and the picture scrolls.
    EXPECT_EQ(shown(*form), QSize(1780, 1334));
    EXPECT_EQ(form->size(), QSize(1024, 715));
}

TEST_F(PreviewFormTest, RealSizeZoomLimitsTheWindowToTheWorkArea) {
    const Bitmap source = gradient(4000, 3000);
    auto form = makeForm();
    form->OpenRealSize(source, "big.jpg");
    form->setZoomSource(std::make_shared<const Bitmap>(source));
    entry(*form, "zoom25")->trigger();
    // 4000x3000 at 25% is 1000x750. The width fits, while the height is clamped to 715, as in the
    // client size case for 1000x750.
    EXPECT_EQ(shown(*form), QSize(1000, 750));
    EXPECT_EQ(form->size(), QSize(1000, 715));
}

// A zoomed picture far larger than the window: only the part around the view is computed,
// the scroll ranges are the whole picture's, and whatever the scrolling (scroll bars or
// dragging) the window shows exactly the pixels of the whole picture resized.
TEST_F(PreviewFormTest, ZoomComputesOnlyTheViewAndScrollsOverTheWholePicture) {
    const Bitmap source = scrambled(700, 500);
    auto form = makeForm();
    form->OpenRealSize(source, "big.jpg");
    form->setZoomSource(std::make_shared<const Bitmap>(source));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    entry(*form, "zoom300")->trigger();
    // 700x500 times 3 gives 2100x1500, three times the window in width.
    ASSERT_EQ(shown(*form), QSize(2100, 1500));
    EXPECT_EQ(form->windowTitle(), "big.jpg (700×500)×3.0");
    EXPECT_EQ(form->size(), QSize(1024, 715));
    const Bitmap expected = resizedCopy(source, 2100, 1500);

    QWidget* viewport = form->scrollBox()->viewport();
    QScrollBar* h = form->scrollBox()->horizontalScrollBar();
    QScrollBar* v = form->scrollBox()->verticalScrollBar();
    // The scroll range covers the whole zoomed picture: its maximum is the picture size less the
    // viewport size.
    EXPECT_EQ(h->maximum(), 2100 - viewport->width());
    EXPECT_EQ(v->maximum(), 1500 - viewport->height());
    EXPECT_EQ(viewportDifference(*form, expected), "");
    // The visible rectangle in image coordinates starts at minus the image position. The rendered
    // area must cover it and may exceed the viewport by at most kMargin on each side.
    const auto renderedIsSmall = [&] {
        const QRect area = form->image()->renderedArea();
        const QRect visible(-form->image()->pos(), viewport->size());
        return area.contains(visible) &&
               area.width() <= viewport->width() + 2 * TZoomImage::kMargin &&
               area.height() <= viewport->height() + 2 * TZoomImage::kMargin;
    };
    EXPECT_TRUE(renderedIsSmall());

    struct Scroll {
        int x, y;
    };
    for (const Scroll to :
         {Scroll{1000, 700}, Scroll{h->maximum(), v->maximum()}, Scroll{3, 900}, Scroll{0, 0}}) {
        h->setValue(to.x);
        v->setValue(to.y);
        EXPECT_EQ(viewportDifference(*form, expected), "") << "at " << to.x << "," << to.y;
        EXPECT_TRUE(renderedIsSmall()) << "at " << to.x << "," << to.y;
    }

    // Dragging by small steps, beyond the margin computed at the start. The point under the
    // mouse stays under it, so each step of the mouse arrives at the same image position.
    h->setValue(600);
    v->setValue(400);
    // Each of the eight moves goes to the same image-local point, 40 left of and 45 above the
    // press point. Because the image scrolls under the mouse, every move scrolls by another (40,
    // 45): 600 + 8 * 40 = 920 and 400 + 8 * 45 = 760.
    QTest::mousePress(form->image(), Qt::LeftButton, {}, QPoint(900, 700));
    for (int step = 1; step <= 8; ++step) QTest::mouseMove(form->image(), QPoint(860, 655));
    QTest::mouseRelease(form->image(), Qt::LeftButton, {}, QPoint(860, 655));
    EXPECT_EQ(h->value(), 920);
    EXPECT_EQ(v->value(), 760);
    EXPECT_EQ(viewportDifference(*form, expected), "");
    EXPECT_TRUE(renderedIsSmall());

    // Back to 100 %: the source itself again.
    entry(*form, "zoom100")->trigger();
    // At 100% the shown picture must be the source pixel for pixel, with no resize of the last
    // zoomed one.
    EXPECT_EQ(shown(*form), QSize(700, 500));
    EXPECT_EQ(viewportDifference(*form, source), "");
}

TEST_F(PreviewFormTest, FitModeZoomShowsTheFullPictureResized) {
    const Bitmap source = scrambled(1600, 1200);
    auto form = makeForm();
    form->OpenFitted(source, "photo.jpg");
    form->setZoomSource(std::make_shared<const Bitmap>(source));
    form->setFitMode(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    entry(*form, "zoom150")->trigger();
    // In fit mode, 150% of 890x667 is 1335x1000.5, giving 1335x1000. The check below compares it
    // with the full source resized to that size, not with the fitted picture enlarged.
    ASSERT_EQ(shown(*form), QSize(1335, 1000));
    form->scrollBox()->horizontalScrollBar()->setValue(200);
    form->scrollBox()->verticalScrollBar()->setValue(250);
    EXPECT_EQ(viewportDifference(*form, resizedCopy(source, 1335, 1000)), "");
}

TEST_F(PreviewFormTest, StepThatTruncatesToNothingKeepsThePicture) {
    const Bitmap source = scrambled(3, 2);
    auto form = makeForm();
    form->OpenRealSize(source, "tiny.jpg");
    form->setZoomSource(std::make_shared<const Bitmap>(source));
    entry(*form, "zoom25")->trigger();
    // 3x2 at 25% truncates to 0x0. The step leaves the size unchanged, and the caption gets no
    // ×0.25.
    EXPECT_EQ(shown(*form), QSize(3, 2));
    EXPECT_EQ(form->windowTitle(), "tiny.jpg (3×2)");
    entry(*form, "zoom300")->trigger();
    // 300% still starts from the 3x2 source, giving 9x6.
    EXPECT_EQ(shown(*form), QSize(9, 6));
}

TEST_F(PreviewFormTest, SmallPictureSitsCentredOnBlack) {
    auto form = makeForm();
    form->OpenRealSize(gradient(100, 80), "s.jpg");
    // The window is made larger than the 100x80 picture, so the picture is centred instead of
    // scrolled.
    form->resize(400, 300);
    QTest::qWait(1);
    QCoreApplication::processEvents();
    // Centring gives ((400 - 100) / 2, (300 - 80) / 2) = (150, 110), which assumes a 400x300
    // viewport with no scroll bars.
    EXPECT_EQ(form->image()->pos(), QPoint(150, 110));
    const QImage grab = form->scrollBox()->viewport()->grab().toImage();
    EXPECT_EQ(QColor(grab.pixel(5, 5)), QColor(Qt::black));
    EXPECT_EQ(QColor(grab.pixel(395, 295)), QColor(Qt::black));
}

TEST_F(PreviewFormTest, DraggingKeepsThePointUnderTheMouse) {
    auto form = makeForm();
    form->OpenRealSize(gradient(3000, 2000), "big.jpg");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QScrollBar* h = form->scrollBox()->horizontalScrollBar();
    QScrollBar* v = form->scrollBox()->verticalScrollBar();
    h->setValue(100);
    v->setValue(30);
    TZoomImage* image = form->image();
    const QPoint start(500, 300);
    QTest::mousePress(image, Qt::LeftButton, {}, start);
    EXPECT_EQ(image->cursor().shape(), Qt::ClosedHandCursor);
    QTest::mouseMove(image, start + QPoint(50, 10));
    // Scrolling moves against the mouse: a drag of (+50, +10) from scroll (100, 30) gives (50,
    // 20).
    EXPECT_EQ(h->value(), 50);
    EXPECT_EQ(v->value(), 20);
    // The scroll bar stops at its end.
    QTest::mouseMove(image, QPoint(500, 300) + QPoint(500, 0));
    // The drag would scroll past the start, so the scroll bar stops at 0.
    EXPECT_EQ(h->value(), 0);
    QTest::mouseRelease(image, Qt::LeftButton, {}, start);
    EXPECT_NE(image->cursor().shape(), Qt::ClosedHandCursor);
    // Other buttons do not drag.
    QTest::mousePress(image, Qt::RightButton, {}, start);
    QTest::mouseMove(image, start + QPoint(-40, 0));
    EXPECT_EQ(h->value(), 0);
    QTest::mouseRelease(image, Qt::RightButton, {}, start);
}

TEST_F(PreviewFormTest, EscapeAndCloseEntryCloseTheWindow) {
    auto form = makeForm();
    form->OpenRealSize(gradient(50, 50), "a.jpg");
    QTest::keyRelease(form.get(), Qt::Key_Escape);
    // Escape is sent as a key release, and the window hides on it.
    EXPECT_FALSE(form->isVisible());

    // The same form can be opened again after it was hidden.
    form->OpenRealSize(gradient(50, 50), "a.jpg");
    ASSERT_TRUE(form->isVisible());
    entry(*form, "Close1")->trigger();
    EXPECT_FALSE(form->isVisible());
}

TEST_F(PreviewFormTest, PopupOpensOnlyWhenSwitchedOn) {
    auto form = makeForm();
    form->OpenRealSize(gradient(50, 50), "a.jpg");
    const auto requestMenu = [&] {
        // The context-menu event is sent straight to the image, so the test does not depend on the
        // platform turning a right click into one.
        QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5),
                               form->image()->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(form->image(), &menu);
        QCoreApplication::processEvents();
    };
    requestMenu();
    EXPECT_FALSE(form->popupMenu()->isVisible());
    form->setPopupEnabled(true);
    requestMenu();
    EXPECT_TRUE(form->popupMenu()->isVisible());
    // The menu is hidden again before the form is destroyed.
    form->popupMenu()->hide();
}

TEST_F(PreviewFormTest, WindowsGoWithTheirOwner) {
    auto owner = std::make_unique<QWidget>();
    QPointer<TPreviewForm> first = new TPreviewForm(owner.get());
    QPointer<TPreviewForm> second = new TPreviewForm(owner.get());
    first->setScreenMetrics(smallScreen());
    second->setScreenMetrics(smallScreen());
    first->OpenRealSize(gradient(20, 20), "a.jpg");
    second->OpenRealSize(gradient(30, 20), "b.jpg");
    EXPECT_TRUE(first->isVisible() && second->isVisible());
    // A form with an owner is still a separate window.
    EXPECT_TRUE(first->isWindow());
    // Destroying the owner deletes both forms, and the QPointers become null.
    owner.reset();
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(second.isNull());
}

}  // namespace
