// The olmo program: one instance per user, one main window; the program ends when the main
// window closes.

#include <QGuiApplication>
#include <QStringList>

#include "app/MainP.h"
#include "app/SingleInstance.h"
#include "app/Startup.h"
#include "platform/Application.h"

int main(int argc, char** argv) {
    olmo::OlmoApplication app(argc, argv);
    // Lets the desktop match the windows to the installed desktop entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(OLMO_APP_ID));
    olmo::registerPictureFormats();
    olmo::SingleInstance guard;
    QStringList arguments = app.arguments();
    arguments.removeFirst();
    const auto window = olmo::startMainWindow(guard, arguments);
    if (!window) return 0;
    window->show();
    return app.exec();
}
