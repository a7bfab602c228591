#pragma once
// The message boxes, prompts and choosers that commands without a window need, as an
// interface over QtCore only. The widget layer's UiServices extends it (colour and font
// choosers) and installs the real or the scripted implementation; the model reaches
// whichever is installed through prompts().

#include <QString>
#include <memory>
#include <optional>

namespace olmo {

// Progress of a long file operation, shown with a cancel button.
class ProgressReporter {
public:
    virtual ~ProgressReporter() = default;
    // done of the total items are finished; current names the item now being worked on.
    virtual void setProgress(int done, const QString& current) = 0;
    virtual bool wasCancelled() const = 0;
};

class UiPrompts {
public:
    enum class Icon { None, Information, Warning, Question, Error };
    enum Button : int {
        NoButton = 0,
        Ok = 0x1,
        Cancel = 0x2,
        Yes = 0x4,
        No = 0x8,
        YesToAll = 0x10,
        NoToAll = 0x20,
    };
    using Buttons = int;  // an OR of Button values

    virtual ~UiPrompts() = default;

    // A modal message box; returns the button pressed (Cancel or No when closed otherwise).
    virtual Button messageBox(const QString& text, const QString& caption, Icon icon,
                              Buttons buttons, Button defaultButton = NoButton) = 0;
    // A text-input box with OK and Cancel; nullopt on Cancel.
    virtual std::optional<QString> inputText(const QString& caption, const QString& prompt,
                                             const QString& initial = QString()) = 0;
    // Folder chooser opening on start; empty when cancelled.
    virtual QString chooseFolder(const QString& title, const QString& start) = 0;
    // File choosers; empty when cancelled. filter lists filters separated by ";;", each
    // shown as written, with its patterns in its last parentheses separated by ";" or spaces
    // ("JPEGファイル(*.jpg;*.jpeg);;All (*)"). selectedFilter, when given, is read and
    // updated with one of those texts.
    virtual QString openFile(const QString& title, const QString& dir, const QString& filter,
                             QString* selectedFilter = nullptr) = 0;
    // The save chooser does not ask before an existing file is chosen: the caller does.
    virtual QString saveFile(const QString& title, const QString& path, const QString& filter,
                             QString* selectedFilter = nullptr) = 0;
    virtual void beep() = 0;
    // A progress display for total items; it appears only when the work takes a while and
    // closes when the returned object is destroyed. The default shows nothing.
    virtual std::unique_ptr<ProgressReporter> startProgress(const QString& title, int total);

    // The program's standard boxes.
    // Information box: caption "情報", information icon, OK.
    void information(const QString& text);
    // Warning box: caption "警告", warning icon, OK.
    void warning(const QString& text);
    // Plain box with the application title ("Olmo"), no icon, OK.
    void plain(const QString& text);
    // Confirmation box: caption "確認", question icon, the given buttons.
    Button confirm(const QString& text, Buttons buttons = Yes | No, Icon icon = Icon::Question);
};

// The prompts in use: those installed with setPrompts, else the default the widget layer
// registers, else a set that declines every question (nothing is done without a yes).
UiPrompts& prompts();
// Installs prompts (nullptr falls back to the default). The caller keeps ownership.
void setPrompts(UiPrompts* installed);
// The default used while nothing is installed.
void setDefaultPrompts(UiPrompts& (*fallback)());

}  // namespace olmo
