/*
 * Builds the status bar as a horizontal row of sunken, fixed-width plain-text labels, one per
 * entry in widths. Each label is stored in m_panels in the same order, so a panel index equals its
 * position in widths, and a trailing stretch keeps the panels packed to the left.
 */
#include "widgets/StatusBar.h"

#include <QHBoxLayout>

namespace olmo {

TStatusBar::TStatusBar(const QList<int>& widths, QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 1, 0, 0);
    layout->setSpacing(2);
    for (int i = 0; i < widths.size(); ++i) {
        auto* panel = new QLabel(this);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setFixedWidth(widths[i]);
        panel->setTextFormat(Qt::PlainText);
        panel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        layout->addWidget(panel);
        m_panels.push_back(panel);
    }
    // Takes any spare width, so the fixed-width panels stay at the left instead of being spread
    // apart.
    layout->addStretch(1);
}

}  // namespace olmo
