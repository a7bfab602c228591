#pragma once
// TSpinEdit: a number field with up and down arrow buttons that step the value by Increment
// and repeat while held down. Typed input takes digit characters only (and a minus sign when
// negative values are allowed); any other character is refused with a short beep. The text
// may be out of range while the user types; the value is brought within MinValue..MaxValue
// when the field loses the focus (equal limits mean no limit). Value() reads the text: a
// text that is not a number counts as MinValue.

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace olmo {

class TSpinEdit : public QWidget {
    Q_OBJECT
public:
    explicit TSpinEdit(QWidget* parent = nullptr);

    int MinValue() const { return m_min; }
    int MaxValue() const { return m_max; }
    int Increment() const { return m_increment; }
    void SetMinValue(int value) { m_min = value; }
    void SetMaxValue(int value) { m_max = value; }
    void SetIncrement(int value) { m_increment = value; }

    int Value() const;
    void SetValue(int value);
    QString Text() const;
    void SetText(const QString& text);
    QLineEdit* editor() const { return m_edit; }

signals:
    // The text changed (typed, stepped or set).
    void Change();
    // A key was released in the field (dialogs check their values on Enter).
    void KeyUp(int key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool limited() const { return m_min != m_max; }
    int clamp(int value) const;
    void step(int direction);
    void clampText();

    QLineEdit* m_edit;
    QToolButton* m_up;
    QToolButton* m_down;
    int m_min = 0;
    int m_max = 0;
    int m_increment = 1;
};

}  // namespace olmo
