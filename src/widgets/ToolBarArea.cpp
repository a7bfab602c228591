/*
 * Creates the shared client area: a new widget parented to window, holding a vertical column with
 * no margins or spacing. A raised panel of the given fixed height is the column's first item, and
 * the caller gets all three back.
 */
#include "widgets/ToolBarArea.h"

#include <QFrame>
#include <QVBoxLayout>

namespace olmo {

ToolBarArea createToolBarArea(QWidget* window, int toolBarHeight) {
    auto* central = new QWidget(window);
    central->setObjectName(QStringLiteral("ClientArea"));
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* toolBar = new QFrame(central);
    toolBar->setObjectName(QStringLiteral("plToolBar"));
    toolBar->setFrameShape(QFrame::Panel);
    toolBar->setFrameShadow(QFrame::Raised);
    toolBar->setFixedHeight(toolBarHeight);
    column->addWidget(toolBar);
    return {central, column, toolBar};
}

}  // namespace olmo
