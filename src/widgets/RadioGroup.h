#pragma once
// A titled group of radio buttons laid out in columns, filled down each column first; the
// buttons are named name_0, name_1, ... and the first is checked.

#include <QString>
#include <QStringList>

class QButtonGroup;
class QGroupBox;
class QWidget;

namespace olmo {

QGroupBox* radioGroup(QWidget* parent, const char* name, const QString& title,
                      const QStringList& items, int columns, QButtonGroup*& group);

}  // namespace olmo
