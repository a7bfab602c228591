/*
 * Implements the UI services with Qt's modal dialogs, each parented to whatever window is active.
 * messageBox uses one table, kButtons, to turn the service's button flags into Qt standard buttons
 * and to turn the button Qt returns back into ours. The file choosers pass the caller's filter
 * text through ChooserFilters, which builds Qt-form filters before the dialog opens and maps the
 * chosen filter back to the caller's text afterwards. chooseFont with a colour builds its own
 * composite dialog. startProgress hands the caller a reporter that keeps the dialog live while the
 * caller's loop runs.
 */
#include "widgets/QtUiServices.h"

#include <QApplication>
#include <QBoxLayout>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressDialog>
#include <QPushButton>

namespace olmo {

namespace {

// Pairs one service button with its Qt standard button. The order of kButtons fixes the order in
// which buttons are added to a box.
struct ButtonMap {
    UiServices::Button ours;
    QMessageBox::StandardButton qt;
};

// Read both ways: flags in the caller's buttons pick which Qt buttons are added, and the result of
// exec is looked up here to turn it back into one of ours.
constexpr ButtonMap kButtons[] = {
    {UiServices::Ok, QMessageBox::Ok},
    {UiServices::Cancel, QMessageBox::Cancel},
    {UiServices::Yes, QMessageBox::Yes},
    {UiServices::No, QMessageBox::No},
    {UiServices::YesToAll, QMessageBox::YesToAll},
    {UiServices::NoToAll, QMessageBox::NoToAll},
};

// The file chooser's filters in Qt's form. Qt reads a filter's patterns from its last
// parentheses, separated by spaces only, and shows the whole text unless told to hide those
// "details". So each filter as written gets its patterns in Qt's form appended, and the
// chooser hides that appended part: it shows exactly the text it was given.
class ChooserFilters {
public:
    // m_shown and m_qt stay index-aligned, one entry per non-empty ";;" piece. The selected filter
    // is found by exact text; with no match, m_qtSelected stays empty.
    ChooserFilters(const QString& filter, QString* selected) : m_selected(selected) {
        m_shown = filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts);
        for (const QString& f : m_shown) m_qt << withQtPatterns(f);
        if (m_selected) {
            const qsizetype at = m_shown.indexOf(*m_selected);
            if (at >= 0) m_qtSelected = m_qt[at];
        }
    }
    QString qtFilter() const { return m_qt.join(QStringLiteral(";;")); }
    // Null when the caller passed no selection pointer, so the dialog reports no choice.
    QString* qtSelected() { return m_selected ? &m_qtSelected : nullptr; }
    // Hands the filter the user chose back in the caller's own text.
    void passBackSelected() {
        // Qt's returned filter text is looked up in m_qt and replaced by the caller's text at the
        // same index; with no match, the caller's string is left as it was.
        if (!m_selected) return;
        const qsizetype at = m_qt.indexOf(m_qtSelected);
        if (at >= 0) *m_selected = m_shown[at];
    }

private:
    // Example: "Images (*.jpg;*.png)" gives the inner text "*.jpg;*.png" and the patterns *.jpg
    // and *.png, so the result is "Images (*.jpg;*.png) (*.jpg *.png)". Qt reads the last
    // parentheses. A filter with no trailing ")" is taken whole as its patterns: "*.txt" becomes
    // "*.txt (*.txt)".
    static QString withQtPatterns(const QString& shown) {
        const qsizetype open = shown.lastIndexOf(u'(');
        const bool bracketed = open >= 0 && shown.endsWith(u')');
        // This drops the "(" and the final ")": for "A (x)", size is 5 and open is 2, so mid(3, 1)
        // gives "x".
        const QString inner = bracketed ? shown.mid(open + 1, shown.size() - open - 2) : shown;
        QStringList patterns;
        for (const QString& p : inner.split(u';', Qt::SkipEmptyParts))
            patterns << p.split(u' ', Qt::SkipEmptyParts);
        return QStringLiteral("%1 (%2)").arg(shown, patterns.join(u' '));
    }

    QStringList m_shown;
    QStringList m_qt;
    QString* m_selected;
    QString m_qtSelected;
};

// Error maps to Qt's Critical; None maps to NoIcon.
QMessageBox::Icon toQtIcon(UiServices::Icon icon) {
    switch (icon) {
        case UiServices::Icon::Information:
            return QMessageBox::Information;
        case UiServices::Icon::Warning:
            return QMessageBox::Warning;
        case UiServices::Icon::Question:
            return QMessageBox::Question;
        case UiServices::Icon::Error:
            return QMessageBox::Critical;
        case UiServices::Icon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

// Null when no window is active; the dialogs then open without a parent.
QWidget* QtUiServices::parentWindow() {
    return QApplication::activeWindow();
}

UiServices::Button QtUiServices::messageBox(const QString& text, const QString& caption, Icon icon,
                                            Buttons buttons, Button defaultButton) {
    // Asking for no buttons still shows an Ok button.
    if (buttons == NoButton) buttons = Ok;
    QMessageBox box(toQtIcon(icon), caption, text, QMessageBox::NoButton, parentWindow());
    for (const ButtonMap& b : kButtons) {
        if (buttons & b.ours) box.addButton(b.qt);
    }
    for (const ButtonMap& b : kButtons) {
        // The default is set only when it is one of the buttons shown.
        if (defaultButton == b.ours && (buttons & b.ours)) box.setDefaultButton(b.qt);
    }
    const int result = box.exec();
    // exec returns the standard button that was clicked, and it is mapped back through the same
    // table.
    for (const ButtonMap& b : kButtons) {
        if (result == b.qt) return b.ours;
    }
    // Closed by Escape or the window's close button.
    if (buttons & Cancel) return Cancel;
    if (buttons & No) return No;
    return (buttons & Ok) ? Ok : NoButton;
}

std::optional<QString> QtUiServices::inputText(const QString& caption, const QString& prompt,
                                               const QString& initial) {
    bool ok = false;
    const QString text =
        QInputDialog::getText(parentWindow(), caption, prompt, QLineEdit::Normal, initial, &ok);
    // Only a cancel gives nullopt; accepting an empty field returns an empty string.
    if (!ok) return std::nullopt;
    return text;
}

QString QtUiServices::chooseFolder(const QString& title, const QString& start) {
    return QFileDialog::getExistingDirectory(parentWindow(), title, start,
                                             QFileDialog::ShowDirsOnly);
}

QString QtUiServices::openFile(const QString& title, const QString& dir, const QString& filter,
                               QString* selectedFilter) {
    ChooserFilters filters(filter, selectedFilter);
    const QString chosen =
        QFileDialog::getOpenFileName(parentWindow(), title, dir, filters.qtFilter(),
                                     filters.qtSelected(), QFileDialog::HideNameFilterDetails);
    filters.passBackSelected();
    return chosen;
}

QString QtUiServices::saveFile(const QString& title, const QString& path, const QString& filter,
                               QString* selectedFilter) {
    ChooserFilters filters(filter, selectedFilter);
    // Callers ask before replacing a file themselves, with their own text.
    const QString chosen = QFileDialog::getSaveFileName(
        parentWindow(), title, path, filters.qtFilter(), filters.qtSelected(),
        QFileDialog::HideNameFilterDetails | QFileDialog::DontConfirmOverwrite);
    filters.passBackSelected();
    return chosen;
}

// A runner set through setOpenImageRunner replaces the plain chooser; without one, the plain
// chooser is used and no selected filter is reported.
QString QtUiServices::openImage(const QString& title, const QString& dir, const QString& filter) {
    if (m_openImage) return m_openImage(title, dir, filter);
    return openFile(title, dir, filter);
}

std::optional<QColor> QtUiServices::chooseColor(const QColor& initial) {
    const QColor c = QColorDialog::getColor(initial, parentWindow());
    // QColorDialog returns an invalid colour when cancelled, and that becomes nullopt.
    if (!c.isValid()) return std::nullopt;
    return c;
}

std::optional<QFont> QtUiServices::chooseFont(const QFont& initial, QColor* colour) {
    // With no colour to edit, the plain font dialog is enough.
    if (!colour) {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, initial, parentWindow());
        if (!ok) return std::nullopt;
        return f;
    }
    // Qt's font dialog has no colour choice: embed it beside a colour button, as the
    // platform's font dialog offers face, size and colour together.
    QDialog dialog(parentWindow());
    dialog.setWindowTitle(QStringLiteral("フォント"));
    auto* fonts = new QFontDialog(initial, &dialog);
    fonts->setObjectName(QStringLiteral("fontDialog"));
    // The Qt::Widget flag turns the dialog into a child widget of the outer dialog. NoButtons is
    // set because the outer dialog has its own Ok and Cancel. DontUseNativeDialog is set because a
    // native dialog is a separate window and cannot be embedded.
    fonts->setWindowFlags(Qt::Widget);
    fonts->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    QColor chosen = *colour;
    auto* colourButton = new QPushButton(QStringLiteral("色(&C)..."), &dialog);
    colourButton->setObjectName(QStringLiteral("btnColor"));
    // The lambda captures chosen by reference. This holds only while this function runs, which it
    // does because the outer dialog is modal and is destroyed on return.
    auto showColour = [colourButton, &chosen] {
        QPixmap swatch(16, 16);
        swatch.fill(chosen);
        colourButton->setIcon(QIcon(swatch));
    };
    showColour();
    QObject::connect(colourButton, &QPushButton::clicked, &dialog, [&] {
        // The colour dialog is parented to the outer dialog so that it stacks above it; only an
        // accepted, valid colour replaces chosen and its swatch.
        const QColor c = QColorDialog::getColor(chosen, &dialog);
        if (c.isValid()) {
            chosen = c;
            showColour();
        }
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addWidget(colourButton);
    row->addStretch();
    row->addWidget(buttons);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(fonts);
    layout->addLayout(row);
    // Changing the window flags hides the widget, so it must be shown again.
    fonts->show();
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    *colour = chosen;
    // The font is read before the outer dialog, which owns fonts, is destroyed.
    return fonts->currentFont();
}

void QtUiServices::beep() {
    QApplication::beep();
}

namespace {

// A modal progress dialog that appears after half a second of work, with a cancel button.
class DialogProgress : public ProgressReporter {
public:
    // The range is 0 to total. The dialog appears only after 500 ms of work. With auto-close and
    // auto-reset off, reaching total neither hides nor resets it, so it stays until the reporter
    // is destroyed.
    DialogProgress(QWidget* parent, const QString& title, int total)
        : m_dialog(title, QStringLiteral("キャンセル"), 0, total, parent) {
        m_dialog.setWindowTitle(QStringLiteral("Olmo"));
        m_dialog.setWindowModality(Qt::WindowModal);
        m_dialog.setMinimumDuration(500);
        m_dialog.setAutoClose(false);
        m_dialog.setAutoReset(false);
        m_dialog.setValue(0);
    }
    void setProgress(int done, const QString& current) override {
        m_dialog.setLabelText(current);
        m_dialog.setValue(done);
        // The caller's loop runs on the UI thread. Processing events here lets the dialog paint
        // and lets Cancel be clicked, so wasCancelled can change only between setProgress calls.
        QCoreApplication::processEvents();
    }
    bool wasCancelled() const override { return m_dialog.wasCanceled(); }

private:
    QProgressDialog m_dialog;
};

}  // namespace

// The caller owns the reporter; the dialog goes away when the reporter is destroyed.
std::unique_ptr<ProgressReporter> QtUiServices::startProgress(const QString& title, int total) {
    return std::make_unique<DialogProgress>(parentWindow(), title, total);
}

}  // namespace olmo
