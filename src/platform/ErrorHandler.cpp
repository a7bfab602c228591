#include "platform/ErrorHandler.h"

#include <cstdio>

namespace olmo {

namespace {

ErrorReporter& reporterSlot() {
    static ErrorReporter reporter;
    return reporter;
}

}  // namespace

void setErrorReporter(ErrorReporter reporter) {
    reporterSlot() = std::move(reporter);
}

QString exceptionMessage(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("予期しないエラーが発生しました");
    }
}

void reportException(std::exception_ptr error) noexcept {
    try {
        const QString message = exceptionMessage(error);
        if (reporterSlot()) {
            reporterSlot()(message);
        } else {
            std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        }
    } catch (...) {
        // The reporter itself failed (out of memory, a box that threw): nothing more can be
        // shown, and the event loop must go on.
        std::fputs("olmo: an error could not be reported\n", stderr);
    }
}

}  // namespace olmo
