#pragma once
// Dialog parts made with their object names, by which the tests and the dialogs' own code
// find them.

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QString>

namespace olmo {

template <class W>
W* named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A push button that Enter does not press unless it is made the default.
inline QPushButton* namedButton(QWidget* parent, const char* name, const QString& caption) {
    auto* b = named(new QPushButton(caption, parent), name);
    b->setAutoDefault(false);
    return b;
}

inline QCheckBox* namedCheckBox(QWidget* parent, const char* name, const QString& caption) {
    return named(new QCheckBox(caption, parent), name);
}

inline QLabel* namedLabel(QWidget* parent, const char* name, const QString& caption) {
    return named(new QLabel(caption, parent), name);
}

}  // namespace olmo
