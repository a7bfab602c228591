/*
 * Holds the editor's adjustable values with bounded step commands, and turns them into pixels by
 * replaying every value on a freshly loaded picture. rebuildPicture loads the full-size bitmap and
 * passes it to applyEdits. losslessOrientation runs the same fixed order on a tiny probe picture
 * to find the Exif orientation that matches a turns-and-mirrors edit. sharpenRequest, by contrast,
 * works directly on the displayed picture rather than through a rebuild.
 */
#include "model/EditState.h"

#include <array>
#include <utility>

#include "imaging/ColorFilters.h"
#include "imaging/Errors.h"
#include "imaging/Orientation.h"
#include "imaging/Stretch.h"
#include "model/PictureLoaders.h"

namespace olmo {

namespace {

constexpr long double kGammaStep = 0.2L;
constexpr int kBrightnessStep = 5;
constexpr int kContrastStep = 5;
constexpr int kSharpenPassesInRebuild = 4;  // levels above this add no pass

// Each step is worked out in extended precision and rounded to a float, as the state holds it.
float stepped(float value, long double step) {
    return static_cast<float>(static_cast<long double>(value) + step);
}

int nextTurnCount(int count) {
    // Cycles 0, 1, 2, 3, then back to 0; any count above 2, including one already out of range,
    // wraps to 0.
    return count > 2 ? 0 : count + 1;
}

void applyColorMode(Bitmap& picture, ColorMode mode) {
    switch (mode) {
        case ColorMode::None:
            break;
        case ColorMode::Grey:
            MakeGrayscale(picture);
            break;
        case ColorMode::Negative:
            MakeNegative(picture);
            break;
        case ColorMode::Sepia:
            MakeSepia(picture);
            break;
        case ColorMode::Red:
            ToneFilter(picture, kToneRed);
            break;
        case ColorMode::Green:
            ToneFilter(picture, kToneGreen);
            break;
        case ColorMode::Blue:
            ToneFilter(picture, kToneBlue);
            break;
        case ColorMode::Yellow:
            ToneFilter(picture, kToneYellow);
            break;
        case ColorMode::Emboss:
            picture = Emboss(std::move(picture));
            break;
        case ColorMode::Solarize:
            Solarize(picture);
            break;
    }
}

// turn() spans -3 to 3, so each quarter-turn result has two spellings; 0 and any other value leave
// the picture as it is. Example: leftTurns 1 and rightTurns 2 give -1, a clockwise quarter turn.
void applyTurn(Bitmap& picture, int turn) {
    switch (turn) {
        case 1:
        case -3:
            Rotate90(picture, false);
            break;
        case 2:
        case -2:
            Rotate180(picture);
            break;
        case 3:
        case -1:
            Rotate90(picture, true);
            break;
        default:
            break;
    }
}

void sharpen(Bitmap& picture, int passes) {
    // Each pass convolves the whole result of the previous one, so n passes sharpen n times over;
    // zero passes do nothing.
    for (int i = 0; i < passes; ++i) picture = Convolve3x3(std::move(picture), kSharpenKernel);
}

bool onlyTurnsAndMirrors(const EditState& state) {
    // Fit never resizes, so the percentage counts only in Percentage mode; gamma is compared
    // exactly with its initial float.
    const bool unscaled = state.scaleMode == ScaleMode::Fit || state.percent == 100;
    return unscaled && state.gamma == EditState::kInitialGamma && state.brightness == 0 &&
           state.contrast == 0 && state.colorMode == ColorMode::None && state.sharpenLevel == 0;
}

// A small picture whose eight turned and mirrored forms all differ.
Bitmap orientationProbe() {
    Bitmap probe(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) probe.scanLine(y)[3 * x] = static_cast<std::uint8_t>(3 * y + x);
    return probe;
}

}  // namespace

void EditState::gammaDown() {
    if (gamma >= 0.75f) gamma = stepped(gamma, -kGammaStep);
}

void EditState::gammaUp() {
    if (gamma <= 3.0f) gamma = stepped(gamma, kGammaStep);
}

void EditState::brightnessUp() {
    // The limit is tested before the step, and 255 is a multiple of 5, so the value stops exactly
    // at 255; contrast likewise stops at 100.
    if (brightness < kMaxBrightness) brightness += kBrightnessStep;
}

void EditState::brightnessDown() {
    if (brightness > -kMaxBrightness) brightness -= kBrightnessStep;
}

void EditState::contrastUp() {
    if (contrast < kMaxContrast) contrast += kContrastStep;
}

void EditState::contrastDown() {
    if (contrast > -kMaxContrast) contrast -= kContrastStep;
}

void EditState::turnLeft() {
    leftTurns = nextTurnCount(leftTurns);
}

void EditState::turnRight() {
    rightTurns = nextTurnCount(rightTurns);
}

void EditState::reset() {
    // Assigning a default EditState would set scaleMode back to Percentage, so it is saved first
    // and restored afterwards.
    const ScaleMode keep = scaleMode;
    *this = EditState{};
    scaleMode = keep;
}

bool percentInRange(int percent) {
    return percent >= EditState::kMinPercent && percent <= EditState::kMaxPercent;
}

PixelSize scaledSize(PixelSize size, int percent) {
    const long double factor = static_cast<long double>(percent) / 100.0L;
    // Each side is truncated toward zero: 150 per cent of 333×201 gives 499×301, from 499.5 and
    // 301.5.
    return {static_cast<int>(factor * size.width), static_cast<int>(factor * size.height)};
}

void applyEdits(Bitmap& picture, const EditState& state) {
    if (picture.isEmpty()) return;
    if (state.scaleMode == ScaleMode::Percentage) {
        const PixelSize target = scaledSize({picture.width(), picture.height()}, state.percent);
        ResizeBitmap(picture, target.width, target.height);
    }
    AdjustGamma(picture, state.gamma);
    if (state.brightness != 0) AdjustBrightness(picture, state.brightness);
    if (state.contrast != 0) AdjustContrast(picture, state.contrast);
    applyColorMode(picture, state.colorMode);
    if (state.mirrorHorizontal) MirrorHorizontal(picture);
    if (state.mirrorVertical) MirrorVertical(picture);
    applyTurn(picture, state.turn());
    // Level 5, which sharpenRequest can reach, falls outside 1 ... 4 and adds no pass here.
    if (state.sharpenLevel >= 1 && state.sharpenLevel <= kSharpenPassesInRebuild)
        sharpen(picture, state.sharpenLevel);
}

Bitmap rebuildPicture(const QString& path, const EditState& state, bool exifOrientation) {
    Bitmap picture = loadFullSizeBitmap(path, exifOrientation);
    applyEdits(picture, state);
    return picture;
}

bool sharpenRequest(Bitmap& displayed, EditState& state) {
    if (state.sharpenLevel >= EditState::kMaxSharpenLevel) return false;
    const int passes = state.sharpenLevel <= 3 ? state.sharpenLevel + 1 : 0;
    // Sharpening a copy means that if a pass throws, the displayed picture and the level are left
    // untouched; both change only after every pass has succeeded.
    Bitmap sharpened(displayed);
    sharpen(sharpened, passes);
    displayed = std::move(sharpened);
    ++state.sharpenLevel;
    return true;
}

std::optional<int> losslessOrientation(const EditState& state, int storedOrientation) {
    if (!onlyTurnsAndMirrors(state)) return std::nullopt;
    // A default state with only the turns and mirrors copied, so every other value goes through
    // applyEdits at its initial setting.
    EditState turnsOnly;
    turnsOnly.mirrorHorizontal = state.mirrorHorizontal;
    turnsOnly.mirrorVertical = state.mirrorVertical;
    turnsOnly.leftTurns = state.leftTurns;
    turnsOnly.rightTurns = state.rightTurns;
    // The stored picture as the editor shows it, then edited; the orientation that takes the
    // stored picture there directly is the one whose result matches.
    const Bitmap stored = orientationProbe();
    Bitmap edited(stored);
    orientBitmap(edited, storedOrientation);
    applyEdits(edited, turnsOnly);
    // Tries each Exif orientation on an untouched probe and returns the first whose pixels equal
    // the edited probe; since the probe's eight forms all differ, at most one can match.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        Bitmap candidate(stored);
        orientBitmap(candidate, orientation);
        if (candidate.samePixels(edited)) return orientation;
    }
    return std::nullopt;  // unreachable: the eight forms are all there are
}

}  // namespace olmo
