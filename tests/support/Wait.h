#pragma once
// Waiting in GUI tests for work that finishes on the event loop (a picture decoded on a
// worker thread, a deferred delete): spins the loop until the condition holds.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

namespace olmo::testing {

// True once condition() holds; false when it still does not after timeoutMs.
template <class Condition>
bool waitUntil(Condition condition, int timeoutMs = 10000) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QTest::qSleep(1);
    }
    return true;
}

}  // namespace olmo::testing
