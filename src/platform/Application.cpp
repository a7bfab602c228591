/*
 * Builds the application object and applies the start-up settings once, in its constructor: the
 * application name, the font substitutions, Qt's Japanese translations and the picture formats.
 * notify wraps every event delivery, so an exception from a handler is passed to reportException
 * and that delivery returns false instead of leaving the event loop.
 */
#include "platform/Application.h"

#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "platform/ErrorHandler.h"
#include "platform/QtPictureFormats.h"

namespace olmo {

OlmoApplication::OlmoApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Olmo"));
    installFontSubstitutions();
    installQtTranslations(*this);
    registerQtPictureFormats();
}

bool OlmoApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportException(std::current_exception());
        return false;
    }
}

void installFontSubstitutions() {
    // Proportional names try the proportional family first and the others the fixed-pitch one
    // first; the full-width and ASCII spellings of each name are both mapped.
    const QStringList gothicP = {QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic"),
                                 QStringLiteral("Noto Sans CJK JP")};
    const QStringList gothic = {QStringLiteral("IPAGothic"), QStringLiteral("IPAPGothic"),
                                QStringLiteral("Noto Sans CJK JP")};
    QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"), gothicP);
    QFont::insertSubstitutions(QStringLiteral("MS PGothic"), gothicP);
    QFont::insertSubstitutions(QStringLiteral("ＭＳ ゴシック"), gothic);
    QFont::insertSubstitutions(QStringLiteral("MS Gothic"), gothic);
    QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐ明朝"), {QStringLiteral("IPAPMincho")});
    QFont::insertSubstitutions(QStringLiteral("ＭＳ 明朝"), {QStringLiteral("IPAMincho")});
}

void installQtTranslations(QCoreApplication& app) {
    // Parented to app, so it lives as long as the application; when loading fails it is deleted at
    // once and nothing is installed.
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        app.installTranslator(translator);
    } else {
        delete translator;
    }
}

}  // namespace olmo
