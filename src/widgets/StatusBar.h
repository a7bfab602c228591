#pragma once
// TStatusBar: a row of sunken text panels of fixed widths, as the main window's status bar.

#include <QLabel>
#include <QList>
#include <QWidget>

namespace olmo {

class TStatusBar : public QWidget {
    Q_OBJECT
public:
    explicit TStatusBar(const QList<int>& widths, QWidget* parent = nullptr);
    int panelCount() const { return static_cast<int>(m_panels.size()); }
    QString panelText(int index) const { return m_panels.at(index)->text(); }
    void setPanelText(int index, const QString& text) { m_panels.at(index)->setText(text); }

private:
    QList<QLabel*> m_panels;
};

}  // namespace olmo
