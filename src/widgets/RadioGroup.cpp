/*
 * Builds a titled group of radio buttons in a grid, filled column by column. Each button's index
 * is its id in the QButtonGroup, so checkedId gives the item chosen.
 */
#include "widgets/RadioGroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QRadioButton>

namespace olmo {

QGroupBox* radioGroup(QWidget* parent, const char* name, const QString& title,
                      const QStringList& items, int columns, QButtonGroup*& group) {
    auto* box = new QGroupBox(title, parent);
    box->setObjectName(QString::fromLatin1(name));
    auto* grid = new QGridLayout(box);
    group = new QButtonGroup(box);
    // rows is the ceiling of items divided by columns. For 5 items in 2 columns, rows is 3, so
    // column 0 holds items 0 to 2 and column 1 holds items 3 and 4.
    const int rows = (static_cast<int>(items.size()) + columns - 1) / columns;
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], box);
        b->setObjectName(QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(i));
        group->addButton(b, i);
        grid->addWidget(b, i % rows, i / rows);
    }
    group->button(0)->setChecked(true);
    return box;
}

}  // namespace olmo
