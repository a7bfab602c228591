#pragma once
// The program's QApplication and the start-up settings it applies.

#include <QApplication>

namespace olmo {

// The program's QApplication: reports exceptions thrown from event handlers, installs Qt's
// Japanese translations and the substitutes for the Windows font names the settings use, and
// registers the picture formats Qt reads (registerQtPictureFormats).
class OlmoApplication : public QApplication {
public:
    OlmoApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Font substitutions for the Windows Japanese font names ("ＭＳ Ｐゴシック", ...). Called by
// OlmoApplication; tests call it after creating their own QApplication.
void installFontSubstitutions();
// Loads Qt's Japanese translations (button texts of standard dialogs) if installed.
void installQtTranslations(QCoreApplication& app);

}  // namespace olmo
