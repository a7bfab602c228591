// main() of the Qt test programs: one QApplication (offscreen unless the environment says
// otherwise) for the whole run, with the program's font substitutions and error handler.

#include <gtest/gtest.h>

#include <QByteArray>

#include "platform/Application.h"
#include "support/ScriptedUiServices.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    olmo::OlmoApplication app(argc, argv);
    olmo::UnexpectedUiServices unexpected;
    olmo::setUiServices(&unexpected);
    const int result = RUN_ALL_TESTS();
    olmo::setUiServices(nullptr);
    return result;
}
