#pragma once
// TSlideForm: the one full-screen window of the application. It covers the screen of the
// window that opened it, black, borderless and above every other window, and shows one
// picture centred on it: either a single picture (full-screen view) or the JPEG files of a
// folder in turn on a timer (slideshow).
//
// At most one exists at a time: a start reuses the open window or makes a new one, and
// closing it destroys it. The starters below decode the start picture fitted to the screen
// off the UI thread, then fill the window and show it. The slideshow decodes the next
// picture ahead while it waits for its tick, so a step shows at once; what each tick shows
// does not depend on how quickly a picture was decoded.

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "imaging/Bitmap.h"
#include "imaging/Fit.h"
#include "model/PictureLoaders.h"
#include "platform/BusyCursor.h"

class QAction;
class QLabel;
class QMenu;
class QTimer;

namespace olmo {

class PictureService;
class TImage;
class TShellListBox;

// Who opened the window and for what. The single-picture modes close on a double-click and
// on Escape; the slideshow modes pause on a right-click. The main window's modes repaint it
// when the window closes.
enum SlideMode : int {
    kSlideFromMain = 0,
    kSingleFromMain = 1,
    kSlideFromCatalogue = 2,
    kSingleFromCatalogue = 3,
};

struct SlideshowStart {
    // The folder whose "*.jpg;*.jpeg" files the show steps through, sorted by name; read
    // once, when the show starts.
    QString folder;
    // The picture shown first, and its position in the folder's list.
    QString startFile;
    int startIndex = 0;
    // Where 表示ファイルをコピー(&C) copies to: empty = the command does nothing;
    // BrowseSession::kNoSaveFolder ("-") = none chosen yet, which the command says.
    QString copyDestination;
    int intervalMs = 2000;
    bool showName = true;
    bool loop = false;
    int mode = kSlideFromMain;  // kSlideFromMain or kSlideFromCatalogue
    // Stand JPEGs upright by their Exif Orientation (Options::exifOrientation()).
    bool exifOrientation = true;
    // The screen to cover; empty = the opener's screen.
    QRect screen;
};

struct FullScreenStart {
    QString path;
    int mode = kSingleFromMain;  // kSingleFromMain or kSingleFromCatalogue
    // Fill the file-name label (Window/ShowName).
    bool showName = true;
    // The size the label gives after the name: the main window gives the size its preview
    // recorded; without one (the catalogue) the size of the picture as shown.
    std::optional<PixelSize> labelSize;
    bool exifOrientation = true;
    QRect screen;
};

// Puts the filled window on screen. The main window hands the window to its router; by
// default the starter shows it itself.
using SlideShower = std::function<void(class TSlideForm*)>;

// Starts a slideshow in the one window (made when none is open). Returns the window, which
// appears once the start picture is decoded. When the start picture cannot be loaded the
// warning "不正なファイルです。" comes first; a start from the main window then still runs
// (the screen stays empty until the first tick), one from the catalogue stops there.
TSlideForm* StartSlideshow(QWidget* opener, const SlideshowStart& start,
                           const SlideShower& show = {});
// Shows one picture full-screen in the one window. A picture that cannot be loaded gives
// the warning "不正なファイルです。"; from the main window the (empty) view opens all the
// same, from the catalogue nothing more happens.
TSlideForm* ShowFullScreen(QWidget* opener, const FullScreenStart& start,
                           const SlideShower& show = {});

class TSlideForm : public QWidget {
    Q_OBJECT
public:
    // The open window, or nullptr.
    static TSlideForm* instance();
    // The open window, or a new hidden one that becomes the instance.
    static TSlideForm* obtain();

    ~TSlideForm() override;

    // The starters' work (see StartSlideshow and ShowFullScreen): decodes the start picture,
    // then fills the window and calls show (or shows it). opener: the window whose screen is
    // covered and which is repainted on closing in the main window's modes.
    void startSlideshow(QWidget* opener, const SlideshowStart& start, const SlideShower& show);
    void startSingle(QWidget* opener, const FullScreenStart& start, const SlideShower& show);

    // One slideshow step, as the timer runs it on every tick.
    void ShowNextSlide();
    // The timer's tick: tests call it to step without waiting.
    void SlideTimerTimer();
    // SImage centred in SPanel1; a picture larger than the panel is cut equally on both sides.
    void CenterInPanel();

    // The slideshow menu's commands.
    void SlideStartClick();    // スライド再開(&R)
    void GoBack(int count);    // 1つ前から ... 7つ前から: count 1, 2, 3, 5 or 7
    void SlideRestartClick();  // 先頭から再開(&F)
    void SlideCopyClick();     // 表示ファイルをコピー(&C)
    void SlideStopClick();     // スライド終了(&Q)
    void Close1Click();        // 閉じる(&C)
    // A mouse press on the picture or the background (the slideshow modes only).
    void SPanel1MouseDown(Qt::MouseButton button);

    int mode() const { return m_mode; }
    // Index in the slideshow's list of the picture on screen; -1 = before the first.
    int position() const { return m_position; }
    int entryCount() const;
    bool loop() const { return m_loop; }
    bool showName() const { return m_showName; }
    QString copyDestination() const { return m_copyDestination; }
    bool timerRunning() const;
    int intervalMs() const;
    // A start or a step is waiting for its picture.
    bool isWaiting() const { return m_startPending || m_stepPending; }
    QRect screenRect() const { return m_screen; }
    // The window's own picture service: the steps and the decodes ahead.
    PictureService& pictures() { return *m_pictures; }
    // The context menu in use: SlidePopup in the slideshow modes, FullPopup otherwise.
    QMenu* contextMenu() const;

    QWidget* SPanel1 = nullptr;
    TImage* SImage = nullptr;
    QLabel* lblFileName = nullptr;
    QLabel* lblMessage = nullptr;
    TShellListBox* ShellListBox3 = nullptr;
    QTimer* SlideTimer = nullptr;
    QMenu* SlidePopup = nullptr;
    QMenu* FullPopup = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct PendingStart;

    TSlideForm();
    void createWidgets();
    void createMenus();
    QAction* addEntry(QMenu* menu, const char* name, const QString& caption,
                      void (TSlideForm::*handler)());

    void begin(PendingStart pending);
    void pictureReady(const QString& consumer, const PictureResult& result);
    void finishStart(const PictureResult& result);
    void finishStep(const PictureResult& result);
    void placeOnScreen();
    void setFileNameText(const QString& text);
    void setMessageText(const QString& text);
    void prefetchNext();
    // The full path of an entry of the slideshow's list; empty outside it.
    QString entry(int index) const;

    // The timer as the slideshow sees it: it stays "on" while a step waits for its picture,
    // and the tick after that step comes one interval after the picture is shown.
    void runTimer();
    void haltTimer();

    // Enables the go-back entries for more than fromCount places, and the restart entry when
    // restart is set.
    void enableGoBack(bool restart, int fromCount);
    // Disables the entries that would go back past the first picture from position p.
    void disableForPosition(int p);

    PictureService* m_pictures = nullptr;
    std::unique_ptr<PendingStart> m_pending;
    QPointer<QWidget> m_opener;
    QRect m_screen;
    int m_mode = kSingleFromMain;
    int m_position = -1;
    bool m_loop = false;
    bool m_showName = false;
    bool m_exifOrientation = true;
    QString m_copyDestination;
    bool m_running = false;  // the slideshow's timer is on
    bool m_startPending = false;
    bool m_stepPending = false;
    bool m_everShown = false;
    bool m_closing = false;
    std::optional<BusyCursor> m_busy;

    QAction* SlideStart = nullptr;
    QAction* One = nullptr;
    QAction* Two = nullptr;
    QAction* Three = nullptr;
    QAction* Five = nullptr;
    QAction* Seven = nullptr;
    QAction* SlideRestart = nullptr;
    QAction* NextImage = nullptr;
    QAction* PrevImage = nullptr;
    QAction* SlideCopy = nullptr;
    QAction* SlideStop = nullptr;
};

}  // namespace olmo
