#pragma once
// The editor's edit state and the rebuild that applies it.
//
// Edits are not destructive: every command of the editor only changes the few values held
// here, and the picture is then built again from the file on disk, with every value applied
// in one fixed order (rebuildPicture). The same code serves the editing window and
// `olmo-tool edit`, so both give the same pixels for the same state.

#include <QString>
#include <optional>

#include "imaging/Bitmap.h"
#include "imaging/Fit.h"

namespace olmo {

// The colour effect of the picture; choosing one replaces the previous one.
enum class ColorMode { None, Grey, Negative, Sepia, Red, Green, Blue, Yellow, Emboss, Solarize };

// How the picture is scaled: by the percentage, or fitted (which does not resize).
enum class ScaleMode { Percentage, Fit };

struct EditState {
    static constexpr float kInitialGamma = 2.2f;
    static constexpr int kMinPercent = 1;
    static constexpr int kMaxPercent = 300;
    static constexpr int kMaxBrightness = 255;
    static constexpr int kMaxContrast = 100;
    static constexpr int kMaxSharpenLevel = 5;

    int percent = 100;
    ScaleMode scaleMode = ScaleMode::Percentage;
    // Kept in single precision: the steps of 0.2 are rounded to a float each time, so the
    // ends are reached exactly as the commands' limits expect (2.8 + 0.2 lies above 3.0).
    float gamma = kInitialGamma;
    int brightness = 0;  // -255 ... 255
    int contrast = 0;    // -100 ... 100 (per cent)
    ColorMode colorMode = ColorMode::None;
    bool mirrorHorizontal = false;
    bool mirrorVertical = false;
    int leftTurns = 0;   // 0 ... 3
    int rightTurns = 0;  // 0 ... 3
    int sharpenLevel = 0;

    // The edit commands; each changes at most one value and stays within its range.
    void gammaDown();  // brighter: -0.2 while gamma >= 0.75
    void gammaUp();    // darker: +0.2 while gamma <= 3.0
    void brightnessUp();
    void brightnessDown();
    void contrastUp();
    void contrastDown();
    void turnLeft();   // 0, 1, 2, 3, then back to 0
    void turnRight();  // likewise
    void toggleMirrorHorizontal() { mirrorHorizontal = !mirrorHorizontal; }
    void toggleMirrorVertical() { mirrorVertical = !mirrorVertical; }
    void setColorMode(ColorMode mode) { colorMode = mode; }

    // Left turns less right turns: 1 or -3 turn anticlockwise, 2 or -2 half round, 3 or -1
    // clockwise.
    int turn() const { return leftTurns - rightTurns; }
    // Back to the initial values; the scale mode stays (undo all keeps it).
    void reset();

    bool operator==(const EditState&) const = default;
};

// The percentages the scale accepts.
bool percentInRange(int percent);
// The size a picture of `size` is scaled to: each side Trunc(percent / 100 * side), worked
// out in extended precision.
PixelSize scaledSize(PixelSize size, int percent);

// Applies every value of the state to a freshly loaded picture, in this order: scale (by
// percentage only), gamma (always, which also brings the picture to 24 bits), brightness,
// contrast, the colour effect, the mirrors, the turn, and the sharpen passes (levels 1 ... 4).
// An empty picture stays empty. A percentage that makes a side 0 pixels long throws
// ImageMathError before the picture changes; other failures (out of memory) throw as the
// pixel operations do, and the picture is then partly edited: keep the previous one.
void applyEdits(Bitmap& picture, const EditState& state);

// Reads the file again (a JPEG first, else any registered picture drawn at 24 bits; upright
// by its Exif Orientation when exifOrientation is set) and applies the state. A file that
// cannot be read or decoded gives an empty picture, as the editor shows it. Throws as
// applyEdits.
Bitmap rebuildPicture(const QString& path, const EditState& state, bool exifOrientation);

// The hidden sharpen request on the displayed picture: nothing from level 5 on; otherwise
// level + 1 sharpen passes for levels 0 ... 3 and none at level 4, then the level goes up by
// one. Returns whether it ran.
bool sharpenRequest(Bitmap& displayed, EditState& state);

// When the state changes nothing but quarter turns and mirrors, the whole change from the
// stored pixels of a JPEG (whose own Exif Orientation storedOrientation the editor followed,
// or 1 when it did not) to the edited picture, as an Exif Orientation value 1 ... 8;
// nullopt when the state changes anything else.
std::optional<int> losslessOrientation(const EditState& state, int storedOrientation);

}  // namespace olmo
