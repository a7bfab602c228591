/*
 * A progress bar fixed to the range 0–100 without text, whose fill colour is the palette's
 * Highlight role.
 */
#include "widgets/Gauge.h"

#include <QPalette>

namespace olmo {

TGauge::TGauge(QWidget* parent) : QProgressBar(parent) {
    setRange(0, 100);
    setValue(0);
    setTextVisible(false);
}

void TGauge::SetForeColor(const QColor& colour) {
    QPalette p = palette();
    p.setColor(QPalette::Highlight, colour);
    setPalette(p);
}

}  // namespace olmo
