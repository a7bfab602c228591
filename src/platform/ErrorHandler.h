#pragma once
// The application's general error handler. An exception that escapes an event handler is
// shown to the user with its message and the program returns to the event loop.
//
// Handlers connected to Qt signals go through guarded(), so that no exception crosses Qt's
// signal machinery: connect(btnOK, &QPushButton::clicked, this, guarded([this] { ... }));
// Events delivered to widgets (paint, key, close, ...) are covered by OlmoApplication::notify
// (platform/Application.h).

#include <QString>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

namespace olmo {

// Shows one error message. The UI-services layer installs a reporter that shows a box
// (caption "Olmo", error icon, OK); without one the message goes to stderr.
using ErrorReporter = std::function<void(const QString& message)>;
void setErrorReporter(ErrorReporter reporter);

// The text shown for an exception: what() read as UTF-8, or a fixed text for anything that
// is not a std::exception.
QString exceptionMessage(std::exception_ptr error);

// Hands an exception to the reporter. Never throws.
void reportException(std::exception_ptr error) noexcept;

// Runs fn and reports any exception it throws; returns true when fn completed.
template <class F>
bool runGuarded(F&& fn) noexcept {
    try {
        std::forward<F>(fn)();
        return true;
    } catch (...) {
        reportException(std::current_exception());
        return false;
    }
}

// Wraps a handler so that exceptions are reported instead of propagating into Qt.
// The wrapped callable takes the signal's arguments (or fewer, as Qt allows for slots).
template <class F>
auto guarded(F fn) {
    return [fn = std::move(fn)]<class... A>(
               A && ... args) mutable noexcept -> void requires(std::is_invocable_v<F&, A...> ||
                                                                std::is_invocable_v<F&>) {
        runGuarded([&] {
            if constexpr (std::is_invocable_v<F&, A...>)
                fn(std::forward<A>(args)...);
            else
                fn();
        });
    };
}

// Member-function form: guarded(this, &TMain::Open1Click).
template <class T, class R, class... A>
auto guarded(T* object, R (T::*method)(A...)) {
    return [object, method](A... args) noexcept {
        runGuarded([&] { (object->*method)(std::forward<A>(args)...); });
    };
}

}  // namespace olmo
