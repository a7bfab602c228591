/*
 * Tests that exceptions thrown inside Qt event handlers and signal handlers end as one error box,
 * after which the program goes on. ScriptedUiServices, created at the start of each test, records
 * every box asked for, so the tests read back its text, caption, icon and buttons. The application
 * object must be an OlmoApplication, whose event handling has to catch what ThrowingWidget throws.
 * guarded wraps lambdas and member functions for connect, and runGuarded runs a piece of work and
 * reports whether it finished.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <stdexcept>

#include "platform/Application.h"
#include "platform/BusyCursor.h"
#include "platform/ErrorHandler.h"
#include "support/ScriptedUiServices.h"

namespace olmo {
namespace {

class ThrowingWidget : public QWidget {
protected:
    // Throws only for QEvent::User, so the widget otherwise behaves as a plain QWidget.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) throw std::runtime_error("/tmp/olmo.ini に書き込めません");
        return QWidget::event(e);
    }
};

// Requires exactly one box: an error box with the Olmo caption and a single Ok button, showing the
// exception's text.
void expectOneErrorBox(const ScriptedUiServices& scripted, const QString& text) {
    ASSERT_EQ(scripted.calls().size(), 1u);
    const UiCall& call = scripted.calls()[0];
    EXPECT_EQ(call.text, text);
    EXPECT_EQ(call.caption, QStringLiteral("Olmo"));
    EXPECT_EQ(call.icon, UiServices::Icon::Error);
    EXPECT_EQ(call.buttons, UiServices::Ok);
}

TEST(ErrorHandler, ExceptionFromAnEventHandlerIsShownAndTheLoopGoesOn) {
    ASSERT_NE(dynamic_cast<OlmoApplication*>(QCoreApplication::instance()), nullptr);
    ScriptedUiServices scripted;
    ThrowingWidget widget;
    QCoreApplication::postEvent(&widget, new QEvent(QEvent::User));
    bool later = false;
    QTimer::singleShot(0, [&] { later = true; });
    // Events are processed twice so the zero-delay timer gets its turn after the throwing event;
    // later being true shows the loop went on.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    expectOneErrorBox(scripted, QStringLiteral("/tmp/olmo.ini に書き込めません"));
    EXPECT_TRUE(later);
}

class Handlers : public QObject {
public:
    int calls = 0;
    void fail() {
        ++calls;
        throw std::logic_error("member");
    }
    void take(int v) { calls += v; }
};

TEST(ErrorHandler, GuardedHandlersReportAndSwallowExceptions) {
    ScriptedUiServices scripted;
    QTimer timer;
    int seen = 0;
    // A lambda taking the signal's argument, one ignoring it, and a member function.
    QObject::connect(&timer, &QObject::objectNameChanged, guarded([&](const QString& name) {
        seen = name.size();
        throw std::runtime_error("lambda");
    }));
    // An int carries no message, so its box gets the fixed text expected second below.
    QObject::connect(&timer, &QObject::objectNameChanged, guarded([] { throw 42; }));
    Handlers handlers;
    QObject::connect(&timer, &QObject::objectNameChanged, guarded(&handlers, &Handlers::fail));
    timer.setObjectName(QStringLiteral("abc"));
    // seen is 3, the length of abc, so the argument reached the lambda before it threw.
    EXPECT_EQ(seen, 3);
    EXPECT_EQ(handlers.calls, 1);
    // The three boxes come in connection order, so each exception stopped only its own handler and
    // the later ones still ran.
    EXPECT_EQ(
        scripted.messageTexts(),
        (QStringList{QStringLiteral("lambda"), QStringLiteral("予期しないエラーが発生しました"),
                     QStringLiteral("member")}));

    // Arguments reach a guarded member function.
    auto handler = guarded(&handlers, &Handlers::take);
    // Adds 5 to the 1 left by the failed call, giving 6.
    handler(5);
    EXPECT_EQ(handlers.calls, 6);
    // runGuarded returns true when the work ends without throwing.
    EXPECT_TRUE(runGuarded([] {}));
}

TEST(ErrorHandler, BusyCursorIsRestoredAlsoWhenTheWorkThrows) {
    ScriptedUiServices scripted;
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // BusyCursor sets the wait cursor for its scope; the throw must still unwind it, leave no
    // override cursor behind and make runGuarded return false.
    const bool completed = runGuarded([] {
        BusyCursor busy;
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        throw std::runtime_error("x");
    });
    EXPECT_FALSE(completed);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(scripted.messageTexts(), QStringList{QStringLiteral("x")});
}

}  // namespace
}  // namespace olmo
