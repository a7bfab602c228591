#pragma once
// Shows the busy cursor for the life of the guard; the previous cursor comes back when the
// guard goes out of scope, also when the work throws.

#include <QCursor>
#include <QGuiApplication>

namespace olmo {

class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace olmo
