/*
 * Builds and drives the small progress window of the thumbnail build. The constructor makes the
 * gauge, picture, two name labels, counter and Stop button with their heights but zero widths, so
 * SetImageSize must lay them out around the thumbnail size before the window is shown properly.
 * The builder then calls setTotal once and showDone after each file, and polls stopRequested,
 * which Stop sets. finish is the only way the window closes, because closeEvent and Escape refuse
 * otherwise, and WA_DeleteOnClose makes that close delete the window.
 */
#include "catalogue/Pgsfrm.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "widgets/Gauge.h"
#include "widgets/TImage.h"

namespace olmo {

// CustomizeWindowHint with only WindowTitleHint gives a title bar without a close button, and the
// window stays above the catalogue during the build.
TPictureProgressForm::TPictureProgressForm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("PictureProgressForm"));
    setWindowTitle(QStringLiteral("Progress..."));
    // The window deletes itself when finish() closes it, so a holder must not keep a plain pointer
    // past that point; the catalogue keeps a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);

    TotalProgressBar = new TGauge(this);
    TotalProgressBar->setObjectName(QStringLiteral("TotalProgressBar"));
    TotalProgressBar->SetForeColor(QColor(0, 0, 128));
    // The range stays empty until setTotal supplies the file count.
    TotalProgressBar->setRange(0, 0);

    Image1 = new TImage(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->SetAutoSize(false);

    PrevFileName = new QLabel(this);
    PrevFileName->setObjectName(QStringLiteral("PrevFileName"));
    PrevFileName->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    NowFileName = new QLabel(this);
    NowFileName->setObjectName(QStringLiteral("NowFileName"));
    NowFileName->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Although hidden, this label is still sized and placed by SetImageSize, and its bottom edge
    // sets where the counter goes.
    NowFileName->hide();

    NowProgressPl = new QLabel(this);
    NowProgressPl->setObjectName(QStringLiteral("NowProgressPl"));
    NowProgressPl->setFrameStyle(QFrame::Box | QFrame::Plain);
    NowProgressPl->setLineWidth(1);
    NowProgressPl->setAlignment(Qt::AlignCenter);
    NowProgressPl->setAutoFillBackground(true);

    btnStop = new QPushButton(QStringLiteral("Stop"), this);
    btnStop->setObjectName(QStringLiteral("btnStop"));
    btnStop->setAutoDefault(false);
    btnStop->resize(kStopWidth, kStopHeight);
    connect(btnStop, &QPushButton::clicked, this, &TPictureProgressForm::btnStopClick);

    // Only the y positions and heights are set here; SetImageSize keeps them and fills in x and
    // width.
    TotalProgressBar->setGeometry(0, kGaugeTop, 0, kGaugeHeight);
    PrevFileName->resize(0, kLabelHeight);
    NowFileName->resize(0, kLabelHeight);
    NowProgressPl->resize(0, kCounterHeight);
}

void TPictureProgressForm::SetImageSize(int w, int h) {
    // Example: w = 70 gives a client width of 135, bars 110 wide at x = 12, and the picture at x =
    // 32.
    const int clientWidth = w + 65;
    const int barWidth = w + 40;
    const int barLeft = (clientWidth - barWidth) / 2;
    for (QWidget* bar :
         {static_cast<QWidget*>(TotalProgressBar), static_cast<QWidget*>(NowProgressPl),
          static_cast<QWidget*>(PrevFileName), static_cast<QWidget*>(NowFileName)})
        bar->setGeometry(barLeft, bar->y(), barWidth, bar->height());
    Image1->setGeometry((clientWidth - w) / 2, kImageTop, w, h);
    // The labels stack downward from the picture: with kImageTop 24 and h = 70, the picture's
    // bottom row is 93, so PrevFileName starts at y = 102.
    PrevFileName->move(barLeft, Image1->geometry().bottom() + 1 + 8);
    NowFileName->move(barLeft, PrevFileName->geometry().bottom() + 1 + 16);
    NowProgressPl->move(barLeft, NowFileName->geometry().bottom() + 1 + 8);
    btnStop->move((clientWidth - btnStop->width()) / 2, NowProgressPl->geometry().bottom() + 1 + 8);
    // The height ends 6 pixels below Stop; the fixed size keeps the user from resizing the
    // laid-out window.
    setFixedSize(clientWidth, btnStop->geometry().bottom() + 1 + 6);
}

void TPictureProgressForm::setTotal(int total) {
    TotalProgressBar->setRange(0, total);
    TotalProgressBar->SetProgress(0);
}

void TPictureProgressForm::showDone(int index, int total, const QString& name,
                                    const Bitmap* thumbnail, const QColor& background) {
    // index is 0-based, so index + 1 makes the gauge reach total after the last file.
    TotalProgressBar->SetProgress(index + 1);
    // Both the window and the counter fill their backgrounds, so the Window palette colour set
    // here is what actually gets painted.
    for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(NowProgressPl)}) {
        QPalette p = w->palette();
        p.setColor(QPalette::Window, background);
        w->setPalette(p);
    }
    if (thumbnail) Image1->setPicture(*thumbnail);
    PrevFileName->setText(name);
    // After the last file the counter keeps the previous value.
    if (index < total - 1)
        NowProgressPl->setText(QStringLiteral("%1 / %2").arg(index + 1).arg(total));
}

void TPictureProgressForm::btnStopClick() {
    // The build checks this flag after each thumbnail; nothing is stopped from here.
    m_stopRequested = true;
}

void TPictureProgressForm::finish() {
    // Set before close() so that closeEvent lets this one close through.
    m_closing = true;
    close();
}

void TPictureProgressForm::closeEvent(QCloseEvent* event) {
    // Only the build closes the window (finish()); the title bar has no
    // close button, and Alt+F4 must not end the window under the build's feet.
    if (!m_closing) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TPictureProgressForm::keyPressEvent(QKeyEvent* event) {
    // Escape would reject the dialog: only Stop ends the build.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace olmo
