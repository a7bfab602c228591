/*
 * Runs the application's one frameless, always-on-top window that fills a screen with either a
 * single picture or a timed slideshow of the pictures in a folder. A starter gets the window
 * through obtain() and hands over a PendingStart, and begin() asks the PictureService for a
 * screen-fitted start picture under the "start" consumer. The picture comes back from the request
 * at once or later through pictureReady, and finishStart then applies the start's settings, shows
 * the window and, for a show, starts the timer and prefetches the next entry. Each timer tick
 * calls ShowNextSlide, which asks for the next entry under the "step" consumer, and finishStep
 * shows it, restarts the timer and prefetches again. The two pending flags, m_busy, m_running and
 * m_position (an index into the hidden list box, -1 before the first entry) carry the state
 * between these calls, and closeEvent clears them.
 */
#include "viewers/SlideForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <array>
#include <utility>

#include "codecs/PlaceholderPicture.h"
#include "model/BrowseSession.h"
#include "model/PictureService.h"
#include "platform/ErrorHandler.h"
#include "platform/files/SafeFileOps.h"
#include "widgets/ShListbx.h"
#include "widgets/TImage.h"
#include "widgets/UiServices.h"

namespace olmo {

namespace {

// The one window of the application; cleared when it closes, so the next start makes a new
// one.
QPointer<TSlideForm> s_instance;

// Results are routed by these names: pictureReady sends a "start" result to finishStart and a
// "step" result to finishStep.
const QString kStartConsumer = QStringLiteral("start");
const QString kStepConsumer = QStringLiteral("step");
const QString kSlideMask = QStringLiteral("*.jpg;*.jpeg");
// Shown in lblMessage when a show that does not loop runs past its last entry.
const QString kOverMessage = QStringLiteral(" - Slide Show is over! ");

// The pictures on their way and the one or two decoded ahead: a few screen-sized bitmaps.
constexpr std::size_t kCacheBudget = std::size_t{128} << 20;
// A timer set to less fires on every pass of the event loop.
constexpr int kMinIntervalMs = 10;

// The other modes show one picture, close on double click or Escape and use the one-entry menu.
bool isSlideshowMode(int mode) {
    return mode == kSlideFromMain || mode == kSlideFromCatalogue;
}

// In these modes a start whose picture fails still opens, and closing repaints the opener.
bool isMainMode(int mode) {
    return mode == kSlideFromMain || mode == kSingleFromMain;
}

// A non-empty rect given by the starter wins; otherwise the opener's screen is used, then the
// primary screen, then a fixed 1024×768 rect when no screen is known.
QRect screenOf(const QWidget* opener, const QRect& given) {
    if (!given.isEmpty()) return given;
    const QScreen* screen = opener ? opener->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

// Start, step and prefetch all build their requests here, so they ask for the same path, fit and
// screen size.
PictureRequest fittedRequest(const QString& path, const QRect& screen, bool exifOrientation) {
    PictureRequest request{path, PictureFit::FitScreen, {screen.width(), screen.height()}};
    request.exifOrientation = exifOrientation;
    return request;
}

QString fileNameOf(const QString& path) {
    return QFileInfo(path).fileName();
}

// "p1010033.jpg (3/20)"
QString positionText(const QString& path, int number, int count) {
    return QStringLiteral("%1 (%2/%3)").arg(fileNameOf(path)).arg(number).arg(count);
}

}  // namespace

// A start waiting for its picture: what the starter handed over.
struct TSlideForm::PendingStart {
    // Chooses which of slide and single holds the start; the accessors below read only that one.
    bool slideshow = false;
    SlideshowStart slide;
    FullScreenStart single;
    SlideShower show;
    // Guarded so that an opener deleted while the picture loads reads as null instead of dangling.
    QPointer<QWidget> opener;
    QRect screen;

    int mode() const { return slideshow ? slide.mode : single.mode; }
    QString path() const { return slideshow ? slide.startFile : single.path; }
    bool exifOrientation() const {
        return slideshow ? slide.exifOrientation : single.exifOrientation;
    }
};

// ---------------------------------------------------------------------------------------
// Starters

TSlideForm* StartSlideshow(QWidget* opener, const SlideshowStart& start, const SlideShower& show) {
    // obtain() reuses an open window, so a second start replaces what that window shows once its
    // picture arrives.
    TSlideForm* form = TSlideForm::obtain();
    form->startSlideshow(opener, start, show);
    return form;
}

TSlideForm* ShowFullScreen(QWidget* opener, const FullScreenStart& start, const SlideShower& show) {
    TSlideForm* form = TSlideForm::obtain();
    form->startSingle(opener, start, show);
    return form;
}

// Null when no window is open; obtain() creates one.
TSlideForm* TSlideForm::instance() {
    return s_instance.data();
}

TSlideForm* TSlideForm::obtain() {
    // The QPointer also reads null after the window is deleted, so a closed window is never handed
    // out again.
    if (!s_instance) s_instance = new TSlideForm;
    return s_instance.data();
}

// ---------------------------------------------------------------------------------------
// Construction

TSlideForm::TSlideForm()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("SlideForm"));
    // Closing deletes the window; closeEvent and the destructor both clear s_instance so it never
    // points at it.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setFocusPolicy(Qt::StrongFocus);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);

    m_pictures = new PictureService(this, kCacheBudget);
    // A picture that is not ready when requested arrives later through this signal.
    connect(m_pictures, &PictureService::ready, this, guarded(this, &TSlideForm::pictureReady));

    createWidgets();
    createMenus();
}

TSlideForm::~TSlideForm() {
    if (s_instance == this) s_instance = nullptr;
}

void TSlideForm::createWidgets() {
    SPanel1 = new QWidget(this);
    SPanel1->setObjectName(QStringLiteral("SPanel1"));
    SPanel1->setPalette(palette());
    SPanel1->setAutoFillBackground(true);

    SImage = new TImage(SPanel1);
    SImage->setObjectName(QStringLiteral("SImage"));

    QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
    font.setPixelSize(13);
    const auto makeLabel = [&](const char* name, QPoint at, const QColor& colour) {
        auto* label = new QLabel(SPanel1);
        label->setObjectName(QString::fromLatin1(name));
        label->setFont(font);
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, colour);
        label->setPalette(p);
        label->setAutoFillBackground(false);
        // Clicks pass through the labels to the panel, whose event filter pauses the show.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->move(at);
        return label;
    };
    lblFileName = makeLabel("lblFileName", QPoint(8, 8), QColor(0, 255, 0));
    lblMessage = makeLabel("lblMessage", QPoint(8, 25), QColor(255, 0, 0));

    // The hidden list holds the folder's entries; m_position indexes it and entry() reads a path
    // from it.
    ShellListBox3 = new TShellListBox(this);
    ShellListBox3->setObjectName(QStringLiteral("ShellListBox3"));
    ShellListBox3->hide();
    ShellListBox3->SetMask(kSlideMask, false);

    SlideTimer = new QTimer(this);
    SlideTimer->setObjectName(QStringLiteral("SlideTimer"));
    connect(SlideTimer, &QTimer::timeout, this, guarded(this, &TSlideForm::SlideTimerTimer));

    // Presses on the panel and on the picture are both filtered, and the menu for either is chosen
    // by contextMenu() when it opens.
    for (QWidget* w : {SPanel1, static_cast<QWidget*>(SImage)}) {
        w->installEventFilter(this);
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this, [this, w](QPoint pos) {
            if (QMenu* menu = contextMenu()) menu->popup(w->mapToGlobal(pos));
        });
    }
}

// With a null handler nothing is connected and the caller connects the entry itself, as the
// go-back entries do to pass a count.
QAction* TSlideForm::addEntry(QMenu* menu, const char* name, const QString& caption,
                              void (TSlideForm::*handler)()) {
    QAction* entry = menu->addAction(caption);
    entry->setObjectName(QString::fromLatin1(name));
    if (handler)
        connect(entry, &QAction::triggered, this, guarded([this, handler] { (this->*handler)(); }));
    return entry;
}

void TSlideForm::createMenus() {
    const auto separator = [](QMenu* menu, const char* name) {
        QAction* s = menu->addSeparator();
        s->setObjectName(QString::fromLatin1(name));
        return s;
    };
    SlidePopup = new QMenu(this);
    SlidePopup->setObjectName(QStringLiteral("SlidePopup"));
    SlideStart = addEntry(SlidePopup, "SlideStart", QStringLiteral("スライド再開(&R)"),
                          &TSlideForm::SlideStartClick);
    QMenu* reset = SlidePopup->addMenu(QStringLiteral("指定して再開(&S)"));
    reset->setObjectName(QStringLiteral("ResetMenu"));
    reset->menuAction()->setObjectName(QStringLiteral("Reset"));
    // backs and fields line up by index: entry i is stored through fields[i], and enableGoBack and
    // disableForPosition use the same counts.
    const struct {
        const char* name;
        const char* caption;
        int count;
    } backs[] = {{"One", "1つ前から", 1},
                 {"Two", "2つ前から", 2},
                 {"Three", "3つ前から", 3},
                 {"Five", "5つ前から", 5},
                 {"Seven", "7つ前から", 7}};
    std::array<QAction**, 5> fields{&One, &Two, &Three, &Five, &Seven};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        QAction* entry =
            addEntry(reset, backs[i].name, QString::fromUtf8(backs[i].caption), nullptr);
        const int count = backs[i].count;
        // The count is captured by value, so each entry goes back by its own step.
        connect(entry, &QAction::triggered, this, guarded([this, count] { GoBack(count); }));
        *fields[i] = entry;
    }
    separator(reset, "N4");
    SlideRestart = addEntry(SlidePopup, "SlideRestart", QStringLiteral("先頭から再開(&F)"),
                            &TSlideForm::SlideRestartClick);
    separator(SlidePopup, "N1");
    // Never shown, so never reached (a hidden action is disabled as well): they keep the
    // menu's layout and nothing else.
    NextImage = addEntry(SlidePopup, "NextImage", QStringLiteral("次の画像(&N)"), nullptr);
    PrevImage = addEntry(SlidePopup, "PrevImage", QStringLiteral("前の画像(&P)"), nullptr);
    NextImage->setVisible(false);
    PrevImage->setVisible(false);
    separator(SlidePopup, "N3")->setVisible(false);
    SlideCopy = addEntry(SlidePopup, "SlideCopy", QStringLiteral("表示ファイルをコピー(&C)"),
                         &TSlideForm::SlideCopyClick);
    separator(SlidePopup, "N2");
    SlideStop = addEntry(SlidePopup, "SlideStop", QStringLiteral("スライド終了(&Q)"),
                         &TSlideForm::SlideStopClick);

    FullPopup = new QMenu(this);
    FullPopup->setObjectName(QStringLiteral("FullPopup"));
    addEntry(FullPopup, "Close1", QStringLiteral("閉じる(&C)"), &TSlideForm::Close1Click);
}

// Chosen at each request, so a later start in another mode switches the menu.
QMenu* TSlideForm::contextMenu() const {
    return isSlideshowMode(m_mode) ? SlidePopup : FullPopup;
}

int TSlideForm::entryCount() const {
    return ShellListBox3->count();
}

bool TSlideForm::timerRunning() const {
    return m_running;
}

int TSlideForm::intervalMs() const {
    return SlideTimer->interval();
}

// An index out of range, including -1, gives an empty string; SlideCopyClick relies on that.
QString TSlideForm::entry(int index) const {
    const QListWidgetItem* item = ShellListBox3->item(index);
    return item ? item->text() : QString();
}

// ---------------------------------------------------------------------------------------
// Starting

void TSlideForm::startSlideshow(QWidget* opener, const SlideshowStart& start,
                                const SlideShower& show) {
    PendingStart pending;
    pending.slideshow = true;
    pending.slide = start;
    pending.show = show;
    pending.opener = opener;
    // The screen is resolved now, so the pending start keeps a fixed rect even if the opener goes.
    pending.screen = screenOf(opener, start.screen);
    begin(std::move(pending));
}

void TSlideForm::startSingle(QWidget* opener, const FullScreenStart& start,
                             const SlideShower& show) {
    PendingStart pending;
    pending.single = start;
    pending.show = show;
    pending.opener = opener;
    pending.screen = screenOf(opener, start.screen);
    begin(std::move(pending));
}

// The window keeps what it shows until the new start picture is there: a start that fails
// from the catalogue leaves it as it was.
void TSlideForm::begin(PendingStart pending) {
    const PictureRequest request =
        fittedRequest(pending.path(), pending.screen, pending.exifOrientation());
    // Stored before the request because a cached result calls finishStart at once, and that reads
    // m_pending; an earlier start still waiting is replaced.
    m_pending = std::make_unique<PendingStart>(std::move(pending));
    if (const std::optional<PictureResult> cached = m_pictures->request(kStartConsumer, request)) {
        finishStart(*cached);
        return;
    }
    m_startPending = true;
    if (!m_busy) m_busy.emplace();
}

void TSlideForm::pictureReady(const QString& consumer, const PictureResult& result) {
    // Results that arrive after closing began are ignored.
    if (m_closing) return;
    // The flags drop results nobody waits for any more, such as a step that a new start replaced.
    if (consumer == kStartConsumer && m_startPending)
        finishStart(result);
    else if (consumer == kStepConsumer && m_stepPending)
        finishStep(result);
}

void TSlideForm::finishStart(const PictureResult& result) {
    m_startPending = false;
    // The busy state stays while a step still waits for its picture.
    if (!m_stepPending) m_busy.reset();
    if (!m_pending) return;
    // Taken out so the next start begins with m_pending empty.
    const std::unique_ptr<PendingStart> pending = std::move(m_pending);
    if (!result.ok()) {
        ui().warning(QStringLiteral("不正なファイルです。"));
        // The catalogue stops here; the main window's views open all the same.
        if (!isMainMode(pending->mode())) {
            // A failed catalogue start on a window that has never been shown deletes the unused
            // window; a window already showing keeps its picture.
            if (!m_everShown) {
                s_instance = nullptr;
                deleteLater();
            }
            return;
        }
    }

    // A step of the show this start replaces is not wanted any more.
    m_stepPending = false;
    m_busy.reset();
    // The old show's timer stops before the new settings replace its position and list.
    haltTimer();
    m_opener = pending->opener;
    m_screen = pending->screen;
    m_mode = pending->mode();
    m_exifOrientation = pending->exifOrientation();
    // The window and panel take their new size before the picture is set, so CenterInPanel uses
    // the new panel.
    placeOnScreen();
    // After a failed start from the main window the screen stays black, with no picture.
    SImage->clearPicture();
    if (result.ok()) SImage->setPicture(*result.bitmap);
    CenterInPanel();
    setMessageText(QString());

    if (pending->slideshow) {
        const SlideshowStart& start = pending->slide;
        // startIndex is the 0-based place of startFile in the list; with startIndex 2 in 20
        // entries the label reads "name (3/20)", and an index outside the list selects no row.
        m_position = start.startIndex;
        if (start.folder.isEmpty())
            ShellListBox3->clear();
        else
            ShellListBox3->SetDirectory(start.folder);
        ShellListBox3->setCurrentRow(m_position >= 0 && m_position < entryCount() ? m_position
                                                                                  : -1);
        m_copyDestination = start.copyDestination;
        // An interval of 0 or 5 ms becomes 10 ms.
        SlideTimer->setInterval(std::max(start.intervalMs, kMinIntervalMs));
        m_showName = start.showName;
        setFileNameText(m_showName
                            ? positionText(start.startFile, start.startIndex + 1, entryCount())
                            : QString());
        m_loop = start.loop;
        // A new show may go back from anywhere again.
        enableGoBack(true, 0);
    } else {
        const FullScreenStart& start = pending->single;
        m_showName = start.showName;
        // Without labelSize the label gives the size of the fitted bitmap, which may be smaller
        // than the file's picture.
        const PixelSize size = start.labelSize.value_or(
            PixelSize{SImage->picture().width(), SImage->picture().height()});
        setFileNameText(m_showName ? QStringLiteral("%1 (%2×%3)")
                                         .arg(fileNameOf(start.path))
                                         .arg(size.width)
                                         .arg(size.height)
                                   : QString());
    }

    // Opened from a modal window (the catalogue), the view takes the input until it closes.
    if (!isVisible())
        setWindowModality(QApplication::activeModalWidget() ? Qt::ApplicationModal : Qt::NonModal);
    // A starter's callback may show the window its own way; without one it is shown plainly.
    if (pending->show)
        pending->show(this);
    else
        show();
    raise();
    activateWindow();
    // From here on a failed catalogue start leaves the window in place instead of deleting it.
    m_everShown = true;
    repaint();
    if (pending->slideshow) {
        // The first tick comes one interval after the start picture is on screen, and the next
        // entry is decoded meanwhile.
        runTimer();
        prefetchNext();
    }
}

void TSlideForm::placeOnScreen() {
    const QScreen* real = screen();
    // Full-screen state is set only when the rect is exactly the window's current screen.
    const bool wholeScreen = real && real->geometry() == m_screen;
    setGeometry(m_screen);
    // Window managers keep panels above a plain window of the screen's size.
    if (wholeScreen) setWindowState(windowState() | Qt::WindowFullScreen);
    SPanel1->setGeometry(0, 0, m_screen.width(), m_screen.height());
}

void TSlideForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Any resize keeps the panel filling the window and the picture centred on it.
    SPanel1->setGeometry(rect());
    CenterInPanel();
}

// A 1600×1200 picture on a 1920×1080 panel goes to (160, -60): centred across, cut by 60 pixels at
// the top and at the bottom.
void TSlideForm::CenterInPanel() {
    // Integer division truncates toward zero: a larger picture is cut equally on both sides.
    SImage->move((SPanel1->width() - SImage->picture().width()) / 2,
                 (SPanel1->height() - SImage->picture().height()) / 2);
}

// adjustSize lets the label grow to its text, and raise keeps it above the picture.
void TSlideForm::setFileNameText(const QString& text) {
    lblFileName->setText(text);
    lblFileName->adjustSize();
    lblFileName->raise();
}

void TSlideForm::setMessageText(const QString& text) {
    lblMessage->setText(text);
    lblMessage->adjustSize();
    lblMessage->raise();
}

// ---------------------------------------------------------------------------------------
// Steps

void TSlideForm::SlideTimerTimer() {
    // A step runs to completion before the next one starts.
    if (m_stepPending || m_startPending) return;
    ShowNextSlide();
}

void TSlideForm::ShowNextSlide() {
    const int n = entryCount();
    // With 20 entries, positions up to 18 advance; at 19, and with an empty list where n - 1 is
    // -1, the loop or end branch runs.
    if (m_position < n - 1) {
        ++m_position;
        ShellListBox3->setCurrentRow(m_position);
        const PictureRequest request =
            fittedRequest(entry(m_position), m_screen, m_exifOrientation);
        if (const std::optional<PictureResult> cached =
                m_pictures->request(kStepConsumer, request)) {
            // A cached picture is shown at once and the timer keeps running.
            m_stepPending = false;
            finishStep(*cached);
            return;
        }
        // The tick after this step comes one interval after its picture is on screen.
        m_stepPending = true;
        // The timer stops while the picture loads; finishStep starts it again if the show is still
        // running.
        SlideTimer->stop();
        if (!m_busy) m_busy.emplace();
        return;
    }
    if (m_loop) {
        // The picture stays for this tick; the next one shows the first entry.
        m_position = -1;
        ShellListBox3->setCurrentRow(-1);
        enableGoBack(true, 0);
        prefetchNext();
        return;
    }
    // A show that does not loop halts and labels its last entry as "(n/n)", e.g. "(20/20)".
    haltTimer();
    if (m_showName && n > 0) setFileNameText(positionText(entry(n - 1), n, n));
    setMessageText(kOverMessage);
}

void TSlideForm::finishStep(const PictureResult& result) {
    m_stepPending = false;
    if (!m_startPending) m_busy.reset();
    // A result for a path other than the current entry's, or a failed one, shows the placeholder.
    const QString path = entry(m_position);
    SImage->clearPicture();
    // A file that is not a picture, or that went since the list was read.
    SImage->setPicture(result.ok() && result.request.path == path ? *result.bitmap
                                                                  : fileBmpPlaceholder());
    CenterInPanel();
    setFileNameText(m_showName ? positionText(path, m_position + 1, entryCount()) : QString());
    // start() begins a full interval from now.
    if (m_running) SlideTimer->start();
    prefetchNext();
}

void TSlideForm::prefetchNext() {
    const int n = entryCount();
    int next = m_position + 1;
    // Past the last entry, prefetching wraps to the first only when the show loops and the list is
    // not empty.
    if (next >= n) {
        if (!m_loop || n == 0) return;
        next = 0;
    }
    m_pictures->prefetch(fittedRequest(entry(next), m_screen, m_exifOrientation));
}

// While a step waits the timer is only marked running; finishStep starts it.
void TSlideForm::runTimer() {
    m_running = true;
    if (!m_stepPending) SlideTimer->start();
}

void TSlideForm::haltTimer() {
    m_running = false;
    SlideTimer->stop();
}

// ---------------------------------------------------------------------------------------
// Pausing and the slideshow menu

void TSlideForm::enableGoBack(bool restart, int fromCount) {
    const std::array<std::pair<QAction*, int>, 5> backs{
        {{One, 1}, {Two, 2}, {Three, 3}, {Five, 5}, {Seven, 7}}};
    for (const auto& [action, count] : backs)
        if (count > fromCount) action->setEnabled(true);
    if (restart) SlideRestart->setEnabled(true);
}

// At position 2, Three, Five and Seven are disabled and One and Two stay; at 0 or -1 all five and
// restart are disabled.
void TSlideForm::disableForPosition(int p) {
    // An entry that would go back past the first picture.
    const std::array<std::pair<QAction*, int>, 5> backs{
        {{One, 1}, {Two, 2}, {Three, 3}, {Five, 5}, {Seven, 7}}};
    for (const auto& [action, count] : backs)
        if (p < count) action->setEnabled(false);
    if (p <= 0) SlideRestart->setEnabled(false);
}

// Any press in a show updates the go-back entries for the current position; only the right button
// pauses.
void TSlideForm::SPanel1MouseDown(Qt::MouseButton button) {
    if (!isSlideshowMode(m_mode)) return;
    // The right button pauses; the context menu then opens on its own.
    if (button == Qt::RightButton) haltTimer();
    disableForPosition(m_position);
}

// The position does not change, so the next tick shows the entry after the current one; after a
// show has ended at its last entry that tick ends it again.
void TSlideForm::SlideStartClick() {
    enableGoBack(true, 0);
    setMessageText(QString());
    runTimer();
}

// Takes one more than count because ShowNextSlide adds one: at position 5, GoBack(3) sets 1 and
// shows entry 2.
void TSlideForm::GoBack(int count) {
    // The menu never offers going back past the first picture; nothing goes before -1.
    m_position = std::max(-1, m_position - (count + 1));
    ShellListBox3->setCurrentRow(m_position);
    enableGoBack(false, count);
    setMessageText(QString());
    // The picture is shown at once rather than one interval later.
    ShowNextSlide();
    runTimer();
}

// -1 makes ShowNextSlide show the first entry.
void TSlideForm::SlideRestartClick() {
    m_position = -1;
    ShellListBox3->setCurrentRow(-1);
    enableGoBack(false, 0);
    setMessageText(QString());
    ShowNextSlide();
    runTimer();
}

// With no destination nothing happens and no message is shown.
void TSlideForm::SlideCopyClick() {
    if (m_copyDestination.isEmpty()) return;
    // The main window hands over "-" until a destination folder has been chosen.
    if (m_copyDestination == BrowseSession::kNoSaveFolder) {
        ui().information(QStringLiteral("コピー・移動用のフォルダが設定されていません。"));
        return;
    }
    if (!QFileInfo(m_copyDestination).isDir()) {
        ui().information(QStringLiteral("指定されたフォルダは存在しません。確認して下さい。"));
        return;
    }
    const QString source = entry(m_position);
    if (source.isEmpty()) return;  // before the first picture: nothing is on screen
    // The copy keeps the file's name with a leading underscore: /pics/a.jpg into /out gives
    // /out/_a.jpg, replacing an earlier copy.
    QString target = m_copyDestination;
    if (!target.endsWith(u'/')) target += u'/';
    target += u'_' + fileNameOf(source);
    // Through a temporary file in the destination: a failed copy leaves the earlier copy
    // (or nothing) behind.
    const std::string from = QFile::encodeName(source).toStdString();
    const std::string to = QFile::encodeName(target).toStdString();
    // The message names the source when it no longer exists, else the target.
    if (const std::error_code error = files::copyFileReplacing(from, to)) {
        ui().warning(QStringLiteral("ファイルをコピーできませんでした。\n%1")
                         .arg(QString::fromStdString(
                             files::describe(files::pathExists(from) ? to : from, error))));
    }
}

// close() runs closeEvent, which stops the show and frees the instance.
void TSlideForm::SlideStopClick() {
    close();
}

void TSlideForm::Close1Click() {
    close();
}

// ---------------------------------------------------------------------------------------
// Mouse, keys and closing

bool TSlideForm::eventFilter(QObject* watched, QEvent* event) {
    // Only the panel and the picture are handled here; other objects go through unchanged.
    if (watched != SPanel1 && watched != SImage) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            // The press is passed on afterwards, so the context menu request still follows a right
            // press.
            runGuarded([&] { SPanel1MouseDown(static_cast<QMouseEvent*>(event)->button()); });
            break;
        case QEvent::MouseButtonDblClick:
            // A double click closes only a single-picture view; true stops the event there.
            if (!isSlideshowMode(m_mode)) {
                close();
                return true;
            }
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

void TSlideForm::keyReleaseEvent(QKeyEvent* event) {
    // Escape closes on release and not on a repeat, and only single-picture views; a show ignores
    // it.
    if (event->key() == Qt::Key_Escape && !event->isAutoRepeat() && !isSlideshowMode(m_mode)) {
        close();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void TSlideForm::closeEvent(QCloseEvent* event) {
    // Set first so that a picture arriving during or after the close is ignored in pictureReady.
    m_closing = true;
    haltTimer();
    m_busy.reset();
    m_startPending = m_stepPending = false;
    // A start still waiting for its picture is dropped.
    m_pending.reset();
    // The main window shows through where this one was: repaint it now.
    if (isMainMode(m_mode) && m_opener) m_opener->repaint();
    // Cleared so the next start makes a new window while this one is deleted on close.
    if (s_instance == this) s_instance = nullptr;
    QWidget::closeEvent(event);
}

}  // namespace olmo
