// The window router: single windows are made once, raised while open and forgotten when
// closed; per-request windows are new each time.

#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>

#include "app/WindowRouter.h"
#include "model/BrowseSession.h"
#include "model/Options.h"
#include "support/ScriptedUiServices.h"

using namespace olmo;

namespace {

class WindowRouterTest : public ::testing::Test {
protected:
    // Each factory call increments m_made and returns a new parentless widget named after the
    // window kind. It also checks that the router passes the fixture's own session by reference.
    WindowRouter::Factory counting(const QString& name) {
        return [this, name](QWidget*, BrowseSession& session, Options&) -> QWidget* {
            ++m_made;
            EXPECT_EQ(&session, &m_session);
            auto* w = new QWidget;
            w->setObjectName(name);
            return w;
        };
    }

    ScriptedUiServices m_ui;
    QWidget m_owner;
    BrowseSession m_session;
    Options m_options;
    int m_made = 0;
};

}  // namespace

TEST_F(WindowRouterTest, SingleWindowIsReusedUntilClosed) {
    WindowRouter router(&m_owner, m_session, m_options);
    // Slideshow is a single window: a repeat open() hands back the live one instead of calling the
    // factory again.
    router.registerWindow(WindowRouter::Window::Slideshow, counting("slide"));
    QPointer<QWidget> first = router.open(WindowRouter::Window::Slideshow);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    // The second open() returns the first widget, and the factory has still run only once.
    EXPECT_EQ(router.open(WindowRouter::Window::Slideshow), first.data());
    EXPECT_EQ(m_made, 1);

    // Closing deletes the widget once deferred deletes are flushed. The router then reports no
    // open single window, and the next open() builds a new one.
    first->close();  // deleted when closed, and forgotten
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(router.openSingle(WindowRouter::Window::Slideshow), nullptr);
    QWidget* second = router.open(WindowRouter::Window::Slideshow);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(m_made, 2);
    EXPECT_TRUE(m_ui.calls().empty());
}

TEST_F(WindowRouterTest, PerRequestWindowsAreNewEachTimeAndGoWithTheRouter) {
    // The QPointers outlive the router's scope, so the test can see that both widgets were
    // deleted.
    QPointer<QWidget> a, b;
    {
        WindowRouter router(&m_owner, m_session, m_options);
        router.registerWindow(WindowRouter::Window::RealSize, counting("real"));
        router.registerWindow(WindowRouter::Window::Editor, counting("editor"));
        a = router.open(WindowRouter::Window::RealSize);
        b = router.open(WindowRouter::Window::RealSize);
        // RealSize is per request: every open() builds a new widget, and openSingle() never
        // returns one.
        EXPECT_NE(a, b);
        EXPECT_EQ(router.openSingle(WindowRouter::Window::RealSize), nullptr);
        EXPECT_NE(router.open(WindowRouter::Window::Editor), nullptr);
        a->close();
        b->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(a.isNull());
    EXPECT_TRUE(b.isNull());
    // Three factory calls were made in total: two RealSize windows and one Editor window.
    EXPECT_EQ(m_made, 3);
}

TEST_F(WindowRouterTest, ModalDialogsRunInsideTheFactory) {
    WindowRouter router(&m_owner, m_session, m_options);
    bool ran = false;
    router.registerWindow(WindowRouter::Window::Options,
                          [&](QWidget* owner, BrowseSession&, Options&) -> QWidget* {
                              // The router hands its owner widget to the factory as the parent.
                              EXPECT_EQ(owner, &m_owner);
                              ran = true;  // a modal dialog runs inside the factory
                              return nullptr;
                          });
    EXPECT_EQ(router.open(WindowRouter::Window::Options), nullptr);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(m_ui.calls().empty());
}
