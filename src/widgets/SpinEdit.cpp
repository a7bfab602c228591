/*
 * TSpinEdit is a line edit with up and down arrow buttons, and its value lives only as the edit's
 * text. The arrows and the Up and Down keys step by m_increment through SetValue, which clamps.
 * The event filter beeps at keys that cannot form a number, and leaving the field clamps the text.
 * Change fires on every text change, including ones made by the code.
 */
#include "widgets/SpinEdit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <limits>

#include "widgets/UiServices.h"

namespace olmo {

namespace {

QToolButton* arrowButton(QWidget* parent, Qt::ArrowType arrow, const char* name) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setArrowType(arrow);
    // A held button repeats its step after 400 ms, then every 100 ms. NoFocus keeps the keyboard
    // focus in the edit.
    b->setAutoRepeat(true);
    b->setAutoRepeatDelay(400);
    b->setAutoRepeatInterval(100);
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedSize(16, 11);
    return b;
}

bool isEditingKey(int key) {
    switch (key) {
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
            return true;
        default:
            return false;
    }
}

}  // namespace

TSpinEdit::TSpinEdit(QWidget* parent)
    : QWidget(parent),
      m_edit(new QLineEdit(this)),
      m_up(arrowButton(this, Qt::UpArrow, "btnUp")),
      m_down(arrowButton(this, Qt::DownArrow, "btnDown")) {
    m_edit->setObjectName(QStringLiteral("edit"));
    m_edit->setText(QStringLiteral("0"));
    auto* arrows = new QVBoxLayout;
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(0);
    arrows->addWidget(m_up);
    arrows->addWidget(m_down);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_edit);
    row->addLayout(arrows);
    setFocusProxy(m_edit);
    m_edit->installEventFilter(this);
    connect(m_edit, &QLineEdit::textChanged, this, &TSpinEdit::Change);
    connect(m_up, &QToolButton::clicked, this, [this] { step(+1); });
    connect(m_down, &QToolButton::clicked, this, [this] { step(-1); });
}

int TSpinEdit::Value() const {
    bool ok = false;
    const int v = m_edit->text().trimmed().toInt(&ok);
    // Text that is not a number, such as "" or "-", reads as m_min. The value read is not clamped.
    return ok ? v : m_min;
}

void TSpinEdit::SetValue(int value) {
    m_edit->setText(QString::number(clamp(value)));
}

QString TSpinEdit::Text() const {
    return m_edit->text();
}

void TSpinEdit::SetText(const QString& text) {
    m_edit->setText(text);
}

int TSpinEdit::clamp(int value) const {
    // When limited() is false, values pass through unchanged.
    if (!limited()) return value;
    return std::min(std::max(value, m_min), m_max);
}

void TSpinEdit::step(int direction) {
    // The sum is taken in long long so that it cannot overflow int: INT_MAX plus 1 saturates to
    // INT_MAX before clamping.
    const long long next =
        static_cast<long long>(Value()) + static_cast<long long>(direction) * m_increment;
    const long long bounded =
        std::min<long long>(std::max<long long>(next, std::numeric_limits<int>::min()),
                            std::numeric_limits<int>::max());
    SetValue(static_cast<int>(bounded));
}

void TSpinEdit::clampText() {
    const int v = clamp(Value());
    // The text is rewritten only when it differs, to avoid an extra Change: "007" becomes "7", and
    // "abc" becomes the clamped m_min.
    if (m_edit->text() != QString::number(v)) m_edit->setText(QString::number(v));
}

bool TSpinEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
                step(key->key() == Qt::Key_Up ? +1 : -1);
                return true;
            }
            const QString text = key->text();
            // Ctrl and Alt combinations pass through to the edit's shortcuts.
            const bool shortcut = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
            // A minus is accepted only when the range allows negative values.
            const bool minus = text == QLatin1String("-") && m_min < 0;
            // Only ASCII digits count, so full-width digits beep.
            const bool digit = text.size() == 1 && text[0].isDigit() && text[0].unicode() < 128;
            if (!shortcut && !isEditingKey(key->key()) && !digit && !minus) {
                ui().beep();
                return true;
            }
        } else if (event->type() == QEvent::KeyRelease) {
            // KeyUp fires for every release, including releases of keys whose press was rejected.
            emit KeyUp(static_cast<QKeyEvent*>(event)->key());
        } else if (event->type() == QEvent::FocusOut) {
            clampText();
        }
    }
    // Events not consumed above go on to the edit as usual.
    return QWidget::eventFilter(watched, event);
}

}  // namespace olmo
