#pragma once
// The client area the main window and the editor share: a column whose first item is a
// raised tool-bar panel of a fixed height. The caller adds the rest of the window below it
// and makes central the window's central widget.

class QFrame;
class QVBoxLayout;
class QWidget;

namespace olmo {

struct ToolBarArea {
    QWidget* central;
    QVBoxLayout* column;
    QFrame* toolBar;
};

ToolBarArea createToolBarArea(QWidget* window, int toolBarHeight);

}  // namespace olmo
