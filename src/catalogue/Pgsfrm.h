#pragma once
// TPictureProgressForm: the small window shown while the catalogue makes its thumbnails. It
// shows the last thumbnail made, the name of the file just done, a gauge over all files and a
// counter, and offers Stop. Stop only raises a flag; the build looks at it after each
// thumbnail. The user cannot close it otherwise; it goes when it is closed.

#include <QColor>
#include <QDialog>
#include <QString>

#include "imaging/Bitmap.h"

class QLabel;
class QPushButton;

namespace olmo {

class TGauge;
class TImage;

class TPictureProgressForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int kStopWidth = 84;
    static constexpr int kStopHeight = 22;
    static constexpr int kLabelHeight = 13;
    static constexpr int kCounterHeight = 21;
    static constexpr int kGaugeTop = 8;
    static constexpr int kGaugeHeight = 12;
    static constexpr int kImageTop = 24;

    explicit TPictureProgressForm(QWidget* owner);

    // Lays the window out for thumbnails of w x h pixels.
    void SetImageSize(int w, int h);

    bool stopRequested() const { return m_stopRequested; }
    // The gauge runs from 0 to total.
    void setTotal(int total);
    // After the file at index (0-based) of total: gauge, colours, picture, name and counter.
    // thumbnail is null for a file shown with the placeholder: the picture then stays.
    void showDone(int index, int total, const QString& name, const Bitmap* thumbnail,
                  const QColor& background);

    // The end of the build: closes (and so deletes) the window.
    void finish();

    TImage* Image1 = nullptr;
    QLabel* PrevFileName = nullptr;
    QLabel* NowFileName = nullptr;
    TGauge* TotalProgressBar = nullptr;
    QLabel* NowProgressPl = nullptr;
    QPushButton* btnStop = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void btnStopClick();

    bool m_stopRequested = false;
    bool m_closing = false;
};

}  // namespace olmo
