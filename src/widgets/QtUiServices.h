#pragma once
// The UI services over Qt's standard dialogs. Button texts come from Qt's own translations
// (qtbase_ja.qm), which the application installs at start-up. chooseFont with a colour shows
// Qt's font dialog together with a colour button ("btnColor").

#include "widgets/UiServices.h"

class QWidget;

namespace olmo {

class QtUiServices : public UiServices {
public:
    Button messageBox(const QString& text, const QString& caption, Icon icon, Buttons buttons,
                      Button defaultButton = NoButton) override;
    std::optional<QString> inputText(const QString& caption, const QString& prompt,
                                     const QString& initial = QString()) override;
    QString chooseFolder(const QString& title, const QString& start) override;
    QString openFile(const QString& title, const QString& dir, const QString& filter,
                     QString* selectedFilter = nullptr) override;
    QString saveFile(const QString& title, const QString& path, const QString& filter,
                     QString* selectedFilter = nullptr) override;
    std::optional<QColor> chooseColor(const QColor& initial) override;
    std::optional<QFont> chooseFont(const QFont& initial, QColor* colour = nullptr) override;
    QString openImage(const QString& title, const QString& dir, const QString& filter) override;
    void setOpenImageRunner(OpenImageRunner runner) { m_openImage = std::move(runner); }
    void beep() override;
    std::unique_ptr<ProgressReporter> startProgress(const QString& title, int total) override;

private:
    // The window the dialogs are modal to: the active window, if any.
    static QWidget* parentWindow();

    OpenImageRunner m_openImage;
};

}  // namespace olmo
