#pragma once
// TWallPaperForm: makes a picture the desktop wallpaper, centred, tiled or enlarged to the
// screen, and takes it off again.
//
// Apply records the placement with the desktop, writes the picture as a BMP to
// wallpaperFilePath() (replacing the earlier one only once the new one is complete) and asks
// the desktop to show it. Enlarging resizes the dialog's picture in place, so a later apply
// in the same dialog uses the enlarged picture. Remove deletes the BMP (a missing one is no
// error) and asks the desktop to show no picture. The dialog has no messages of its own: a
// failing step goes to the general error report and the steps after it are not taken.
//
// rgAD chooses who is asked: "通常表示" the running desktop through its own settings,
// "Webページ表示" a plain X root window.

#include <QDialog>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>

#include "imaging/Bitmap.h"

class QButtonGroup;
class QGroupBox;
class QPushButton;

namespace olmo {

class TImage;
class WallpaperBackend;

class TWallPaperForm : public QDialog {
    Q_OBJECT
public:
    // rgAD's items.
    enum Mode { DesktopSetting = 0, RootWindow = 1 };
    // rgPosition's items.
    enum Position { Centre = 0, Tile = 1, Enlarge = 2 };
    // Makes the backend that asks the desktop for a mode.
    using BackendFactory = std::function<std::unique_ptr<WallpaperBackend>(Mode mode)>;

    // factory: empty for the real desktops.
    explicit TWallPaperForm(QWidget* parent = nullptr, BackendFactory factory = {});
    ~TWallPaperForm() override;

    // The picture to use; apply may resize it.
    TImage* ImageWall = nullptr;

    // The size the picture is enlarged to: the screen the dialog is on, unless set.
    void setScreenSize(QSize size) { m_screenSize = size; }
    QSize screenSize() const;

    Mode mode() const;
    void setMode(Mode mode);
    Position position() const;
    void setPosition(Position position);

    void btnWallChangeClick();
    void btnWallFreeClick();
    void btnCloseClick();

    // The size a W x H picture is enlarged to on a screen: the full screen width when the
    // picture is wider than tall, else the full screen height, the other side in proportion
    // (truncated).
    static QSize enlargedSize(int width, int height, QSize screen);

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<WallpaperBackend> backend() const;
    void preparePicture();

    BackendFactory m_factory;
    QSize m_screenSize;
    bool m_shown = false;

    QGroupBox* GroupBox1;
    QGroupBox* rgAD;
    QGroupBox* rgPosition;
    QButtonGroup* m_adGroup;
    QButtonGroup* m_positionGroup;
    QPushButton* btnWallChange;
    QPushButton* btnWallFree;
    QPushButton* btnClose;
};

// The wallpaper command of the windows that list pictures: loads path (upright by its Exif
// orientation when exifOrientation is on) as a 24-bit picture and runs the dialog for it,
// modal, titled "壁紙設定 - " + file name. A file that cannot be loaded shows the plain
// message "不正なファイルです。" and no dialog. factory as for the dialog.
void runWallPaperForm(QWidget* parent, const QString& path, bool exifOrientation,
                      TWallPaperForm::BackendFactory factory = {});

}  // namespace olmo
