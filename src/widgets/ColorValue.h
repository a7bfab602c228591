#pragma once
// Colour values as the settings file stores them: 0x00BBGGRR for an explicit colour, or
// 0x80000000 plus an index for one of the desktop's own colours (15 is the button face).
// On this platform the desktop's colours come from the application palette.

#include <QColor>
#include <QPalette>

namespace olmo {

// The colour value shows as: an explicit colour, or the palette's colour for a system colour
// (an unknown index shows as the window background). The value -1, "no colour", is the
// caller's to replace by its own default first.
QColor colorFromValue(int value, const QPalette& palette);
QColor colorFromValue(int value);  // with the application palette

// An explicit colour's value, 0x00BBGGRR.
int valueFromColor(const QColor& colour);

inline bool isSystemColorValue(int value) {
    return (static_cast<unsigned>(value) & 0xFF000000u) == 0x80000000u;
}

}  // namespace olmo
