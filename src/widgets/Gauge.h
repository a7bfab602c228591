#pragma once
// TGauge: a bar that shows a position between a minimum and a maximum, filled in a given
// colour, with or without a percentage text.

#include <QColor>
#include <QProgressBar>

namespace olmo {

class TGauge : public QProgressBar {
    Q_OBJECT
public:
    explicit TGauge(QWidget* parent = nullptr);
    void SetForeColor(const QColor& colour);
    void SetShowText(bool show) { setTextVisible(show); }
    void SetProgress(int position) { setValue(position); }
    int Progress() const { return value(); }
};

}  // namespace olmo
