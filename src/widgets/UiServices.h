#pragma once
// Every message box, prompt, chooser and dialog of the program goes through UiServices, so
// that tests can install a scripted double (tests/support) that records each call and
// answers from a queue. No other code calls QMessageBox or QFileDialog.
//
// The boxes, text prompts and file choosers are declared by UiPrompts in the model, so that
// commands without a window can ask too; UiServices adds the choosers that need QtGui types.

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "model/UiPrompts.h"

namespace olmo {

class UiServices : public UiPrompts {
public:
    virtual std::optional<QColor> chooseColor(const QColor& initial) = 0;
    virtual std::optional<QFont> chooseFont(const QFont& initial, QColor* colour = nullptr) = 0;
    // The open-image dialog: a file chooser with a panel previewing the selected picture.
    // filter as for openFile. Returns the chosen path, empty when cancelled.
    virtual QString openImage(const QString& title, const QString& dir, const QString& filter) = 0;
};

// How the Qt services run the open-image dialog, which belongs to a window family this
// layer cannot link; the application sets it. While none is set, openImage shows the plain
// file chooser.
using OpenImageRunner =
    std::function<QString(const QString& title, const QString& dir, const QString& filter)>;
void setOpenImageRunner(OpenImageRunner runner);

// The services the program uses. The Qt implementation unless a test installed another.
UiServices& ui();
// Installs services (nullptr restores the Qt implementation). The caller keeps ownership.
// The model's prompts() follow.
void setUiServices(UiServices* services);
// The services installed by setUiServices (nullptr when the Qt implementation is in use).
UiServices* installedUiServices();

}  // namespace olmo
