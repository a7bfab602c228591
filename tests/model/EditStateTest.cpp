// The editor's edit state and its rebuild: the commands' limits, the fixed order of the
// stages, the turn arithmetic, the scale's truncation, and the rebuild from the file.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <functional>
#include <vector>

#include "codecs/Bmp.h"
#include "codecs/JpegImage.h"
#include "codecs/Picture.h"
#include "imaging/ColorFilters.h"
#include "imaging/Errors.h"
#include "imaging/Orientation.h"
#include "model/EditState.h"

using namespace olmo;

namespace {

// Every pixel different, so that any turn or mirror shows.
Bitmap gradient(int width, int height) {
    Bitmap bitmap(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.scanLine(y);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = static_cast<std::uint8_t>(x * 13 + y);
            row[3 * x + 1] = static_cast<std::uint8_t>(y * 17 + x);
            row[3 * x + 2] = static_cast<std::uint8_t>(x * y + 40);
        }
    }
    return bitmap;
}

Bitmap edited(const Bitmap& source, const EditState& state) {
    Bitmap picture(source);
    applyEdits(picture, state);
    return picture;
}

EditState after(int times, void (EditState::*command)()) {
    EditState state;
    for (int i = 0; i < times; ++i) (state.*command)();
    return state;
}

void writeFile(const QString& path, const std::vector<std::uint8_t>& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

}  // namespace

TEST(EditStateTest, GammaStepsStopAtTheirEnds) {
    // F5: 2.0, 1.8, ... 0.6 in eight presses; the ninth finds 0.6 below 0.75 and stays.
    const EditState eight = after(8, &EditState::gammaDown);
    const EditState nine = after(9, &EditState::gammaDown);
    EXPECT_FLOAT_EQ(eight.gamma, 0.6f);
    EXPECT_EQ(nine.gamma, eight.gamma);
    // F6: 2.4, 2.6, 2.8, then a float just above 3.0, which stops the fifth press.
    const EditState four = after(4, &EditState::gammaUp);
    const EditState five = after(5, &EditState::gammaUp);
    EXPECT_FLOAT_EQ(four.gamma, 3.0f);
    EXPECT_GT(four.gamma, 3.0f);
    EXPECT_EQ(five.gamma, four.gamma);
    // Held in single precision: one step down from 2.2 is the float nearest 2.0.
    EXPECT_EQ(after(1, &EditState::gammaDown).gamma, 2.0f);
}

TEST(EditStateTest, BrightnessAndContrastStopAtTheirLimits) {
    const struct {
        void (EditState::*command)();
        int times;
        int EditState::*value;
        int expected;
    } cases[] = {
        {&EditState::brightnessUp, 52, &EditState::brightness, 255},
        {&EditState::brightnessDown, 52, &EditState::brightness, -255},
        {&EditState::contrastUp, 21, &EditState::contrast, 100},
        {&EditState::contrastDown, 21, &EditState::contrast, -100},
        {&EditState::contrastDown, 3, &EditState::contrast, -15},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(after(c.times, c.command).*c.value, c.expected) << c.times;
    }
}

TEST(EditStateTest, TurnsCountCyclicallyAndCancel) {
    const Bitmap source = gradient(5, 3);
    EditState leftRight;
    leftRight.turnLeft();
    leftRight.turnRight();
    EXPECT_EQ(leftRight.turn(), 0);
    EXPECT_TRUE(edited(source, leftRight).samePixels(source));

    const EditState threeLeft = after(3, &EditState::turnLeft);
    const EditState oneRight = after(1, &EditState::turnRight);
    const Bitmap turned = edited(source, threeLeft);
    EXPECT_EQ(turned.width(), 3);
    EXPECT_TRUE(turned.samePixels(edited(source, oneRight)));
    // Clockwise: the old top-left corner is now at the top-right.
    EXPECT_EQ(turned.scanLine(0)[3 * 2], source.scanLine(0)[0]);

    const EditState fourLeft = after(4, &EditState::turnLeft);
    EXPECT_EQ(fourLeft.leftTurns, 0);
    EXPECT_TRUE(edited(source, fourLeft).samePixels(source));
}

// Mirrors always go before the turn: a horizontal mirror and a left turn make the picture
// transposed (row y becomes column y), whichever command came first. The other order would
// give the transverse picture.
TEST(EditStateTest, MirrorsComeBeforeTheTurnWhateverTheOrderOfCommands) {
    const Bitmap source = gradient(5, 3);
    EditState mirrorFirst;
    mirrorFirst.toggleMirrorHorizontal();
    mirrorFirst.turnLeft();
    EditState turnFirst;
    turnFirst.turnLeft();
    turnFirst.toggleMirrorHorizontal();
    const Bitmap a = edited(source, mirrorFirst);
    ASSERT_TRUE(a.samePixels(edited(source, turnFirst)));
    ASSERT_EQ(a.width(), 3);
    ASSERT_EQ(a.height(), 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(a.scanLine(y)[3 * x + c], source.scanLine(x)[3 * y + c]) << x << "," << y;
}

TEST(EditStateTest, ALaterColourEffectReplacesTheEarlierOne) {
    const Bitmap source = gradient(6, 4);
    EditState greyThenSepia;
    greyThenSepia.setColorMode(ColorMode::Grey);
    greyThenSepia.setColorMode(ColorMode::Sepia);
    Bitmap sepiaOnly(source);
    MakeSepia(sepiaOnly);
    EXPECT_TRUE(edited(source, greyThenSepia).samePixels(sepiaOnly));
    // Through grey first the pixels would differ: the check above can fail.
    Bitmap both(source);
    MakeGrayscale(both);
    MakeSepia(both);
    EXPECT_FALSE(both.samePixels(sepiaOnly));
}

// Brightness before the colour effect: 100 + 50 = 150, negated 105 (the other order: 205).
// Contrast after brightness: 150 with +100 % contrast is (150 - 127.5) * 100 / 100 + 150 = 172.5,
// rounded to even 172, negated 83.
TEST(EditStateTest, StagesRunInTheirFixedOrder) {
    Bitmap grey(2, 2);
    for (int y = 0; y < 2; ++y) std::fill_n(grey.scanLine(y), 6, std::uint8_t{100});
    EditState state;
    state.brightness = 50;
    state.setColorMode(ColorMode::Negative);
    EXPECT_EQ(edited(grey, state).scanLine(1)[4], 105);
    state.contrast = 100;
    EXPECT_EQ(edited(grey, state).scanLine(1)[4], 83);
}

TEST(EditStateTest, PercentagesScaleByTruncation) {
    const struct {
        PixelSize size;
        int percent;
        PixelSize scaled;
    } cases[] = {
        {{640, 481}, 50, {320, 240}},  // 240.5 truncated
        {{640, 481}, 300, {1920, 1443}}, {{100, 481}, 29, {29, 139}},
        {{99, 50}, 1, {0, 0}},           {{333, 1}, 150, {499, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scaledSize(c.size, c.percent), c.scaled) << c.size.width << " " << c.percent;
    }
    for (int percent : {0, 301, -5}) EXPECT_FALSE(percentInRange(percent)) << percent;
    for (int percent : {1, 100, 300}) EXPECT_TRUE(percentInRange(percent)) << percent;

    EditState half;
    half.percent = 50;
    const Bitmap scaled = edited(gradient(640, 481), half);
    EXPECT_EQ(scaled.width(), 320);
    EXPECT_EQ(scaled.height(), 240);
    // Fit mode does not resize.
    half.scaleMode = ScaleMode::Fit;
    EXPECT_EQ(edited(gradient(64, 48), half).width(), 64);
}

TEST(EditStateTest, ASideOfZeroPixelsIsAnArithmeticErrorAndLeavesThePicture) {
    const Bitmap source = gradient(50, 60);
    Bitmap picture(source);
    EditState state;
    state.percent = 1;
    state.setColorMode(ColorMode::Negative);
    EXPECT_THROW(applyEdits(picture, state), ImageMathError);
    EXPECT_TRUE(picture.samePixels(source));
    // An empty picture (a vanished file) stays empty without an error.
    Bitmap empty;
    EXPECT_NO_THROW(applyEdits(empty, state));
    EXPECT_TRUE(empty.isEmpty());
}

TEST(EditStateTest, GammaAlwaysRunsAndBringsAGreyPictureToTwentyFourBits) {
    Bitmap grey(4, 3, PixelFormat::pf8bit);
    grey.setPalette(greyPalette());
    for (int y = 0; y < 3; ++y) std::fill_n(grey.scanLine(y), 4, std::uint8_t{77});
    const Bitmap result = edited(grey, EditState{});
    EXPECT_EQ(result.pixelFormat(), PixelFormat::pf24bit);
    EXPECT_EQ(result.scanLine(2)[3 * 3 + 1], 77);
}

TEST(EditStateTest, SharpenLevelsInTheRebuildAndTheHiddenRequest) {
    // A step edge, which every sharpen pass changes further.
    Bitmap source(8, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 4; x < 8; ++x) std::fill_n(source.scanLine(y) + 3 * x, 3, std::uint8_t{200});
    const auto passes = [&](int n) {
        Bitmap b(source);
        for (int i = 0; i < n; ++i) b = Convolve3x3(std::move(b), kSharpenKernel);
        return b;
    };
    for (int level = 0; level <= 5; ++level) {
        EditState state;
        state.sharpenLevel = level;
        EXPECT_TRUE(edited(source, state).samePixels(passes(level <= 4 ? level : 0))) << level;
    }
    // The request: level + 1 passes at levels 0 ... 3, none at 4, nothing at all from 5.
    const int expectedPasses[] = {1, 2, 3, 4, 0};
    for (int level = 0; level <= 4; ++level) {
        EditState state;
        state.sharpenLevel = level;
        Bitmap shown(source);
        EXPECT_TRUE(sharpenRequest(shown, state));
        EXPECT_EQ(state.sharpenLevel, level + 1);
        EXPECT_TRUE(shown.samePixels(passes(expectedPasses[level]))) << level;
    }
    EditState top;
    top.sharpenLevel = 5;
    Bitmap shown(source);
    EXPECT_FALSE(sharpenRequest(shown, top));
    EXPECT_EQ(top.sharpenLevel, 5);
}

TEST(EditStateTest, ResetKeepsOnlyTheScaleMode) {
    EditState state;
    state.gammaDown();
    state.brightnessUp();
    state.contrastDown();
    state.setColorMode(ColorMode::Blue);
    state.toggleMirrorVertical();
    state.turnRight();
    state.sharpenLevel = 2;
    state.percent = 50;
    state.scaleMode = ScaleMode::Fit;
    state.reset();
    EditState expected;
    expected.scaleMode = ScaleMode::Fit;
    EXPECT_EQ(state, expected);
}

// The orientation offered for a lossless save takes the stored pixels exactly where the
// rebuild takes them, for every combination of mirrors and turns and a stored orientation.
TEST(EditStateTest, LosslessOrientationMatchesTheRebuild) {
    const Bitmap stored = gradient(5, 3);
    for (int storedOrientation : {1, 3, 6, 7}) {
        for (int mirrors = 0; mirrors < 4; ++mirrors) {
            for (int lefts = 0; lefts < 4; ++lefts) {
                EditState state;
                state.mirrorHorizontal = mirrors & 1;
                state.mirrorVertical = mirrors & 2;
                state.leftTurns = lefts;
                state.rightTurns = lefts == 1 ? 3 : 0;
                Bitmap shown(stored);
                orientBitmap(shown, storedOrientation);
                applyEdits(shown, state);
                const std::optional<int> orientation =
                    losslessOrientation(state, storedOrientation);
                ASSERT_TRUE(orientation.has_value());
                Bitmap direct(stored);
                orientBitmap(direct, *orientation);
                EXPECT_TRUE(direct.samePixels(shown))
                    << storedOrientation << " " << mirrors << " " << lefts;
            }
        }
    }
    const std::function<void(EditState&)> otherEdits[] = {
        [](EditState& s) { s.gammaUp(); },    [](EditState& s) { s.brightnessUp(); },
        [](EditState& s) { s.contrastUp(); }, [](EditState& s) { s.setColorMode(ColorMode::Grey); },
        [](EditState& s) { s.percent = 50; }, [](EditState& s) { s.sharpenLevel = 1; },
    };
    for (const auto& edit : otherEdits) {
        EditState state;
        state.turnLeft();
        edit(state);
        EXPECT_FALSE(losslessOrientation(state, 1).has_value());
    }
}

class RebuildTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerCoreFormats(PictureRegistry::instance());
        ASSERT_TRUE(dir.isValid());
    }
    QTemporaryDir dir;
};

TEST_F(RebuildTest, ReadsTheFileAgainAndAppliesTheState) {
    const QString path = dir.filePath("a.bmp");
    writeFile(path, encodeBmp(gradient(40, 30)));
    EditState state;
    state.percent = 50;
    state.turnLeft();
    const Bitmap first = rebuildPicture(path, state, true);
    EXPECT_EQ(first.width(), 15);
    EXPECT_EQ(first.height(), 20);
    // A changed file is what the next rebuild starts from.
    writeFile(path, encodeBmp(gradient(80, 30)));
    EXPECT_EQ(rebuildPicture(path, state, true).height(), 40);
    // A vanished or undecodable file gives an empty picture, not an error.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_TRUE(rebuildPicture(path, state, true).isEmpty());
    writeFile(path, {'n', 'o', 't'});
    EXPECT_TRUE(rebuildPicture(path, state, true).isEmpty());
}

TEST_F(RebuildTest, AnOrientedJpegStartsUprightOnlyWhenAsked) {
    const QString photos = QStringLiteral(OLMO_TEST_DATA "/jpeg/exif-orientation/");
    const Bitmap upright = rebuildPicture(photos + "Portrait_1.jpg", EditState{}, true);
    ASSERT_FALSE(upright.isEmpty());
    ASSERT_LT(upright.width(), upright.height());
    const Bitmap followed = rebuildPicture(photos + "Portrait_6.jpg", EditState{}, true);
    EXPECT_EQ(followed.width(), upright.width());
    EXPECT_EQ(followed.height(), upright.height());
    const Bitmap raw = rebuildPicture(photos + "Portrait_6.jpg", EditState{}, false);
    EXPECT_EQ(raw.width(), upright.height());
    EXPECT_EQ(raw.height(), upright.width());
}
