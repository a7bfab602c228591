/*
 * Applies a picture as the desktop wallpaper or removes it, through a WallpaperBackend that the
 * factory creates on each click for the mode checked in rgAD. runWallPaperForm loads the file into
 * ImageWall, which only carries the picture and is never shown, then runs the dialog modally.
 * Apply sets the style, makes sure the BMP's folder exists, prepares the picture in ImageWall,
 * saves it and passes the path to the backend. Remove deletes the BMP and then clears the
 * backend's picture. Any exception except the style error ends a handler before its later steps.
 */
#include "dialogs/WallPaperP.h"

#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "codecs/Bmp.h"
#include "imaging/Stretch.h"
#include "model/PictureLoaders.h"
#include "model/Wallpaper.h"
#include "platform/BusyCursor.h"
#include "platform/ErrorHandler.h"
#include "widgets/NamedWidgets.h"
#include "widgets/RadioGroup.h"
#include "widgets/TImage.h"
#include "widgets/UiServices.h"

namespace olmo {

namespace {

std::unique_ptr<WallpaperBackend> realBackend(TWallPaperForm::Mode mode) {
    // RootWindow always gets the plain X backend; otherwise currentDesktop decides. Each call
    // creates a new ProcessRunner.
    const Desktop desktop = mode == TWallPaperForm::RootWindow ? Desktop::PlainX : currentDesktop();
    return makeWallpaperBackend(desktop, std::make_shared<ProcessRunner>());
}

std::string localPath(const QString& path) {
    // Converts to the local 8-bit file name encoding, because std::filesystem and saveBmpFile
    // receive narrow strings here.
    return QFile::encodeName(path).toStdString();
}

}  // namespace

TWallPaperForm::TWallPaperForm(QWidget* parent, BackendFactory factory)
    : QDialog(parent), m_factory(factory ? std::move(factory) : BackendFactory(realBackend)) {
    setObjectName(QStringLiteral("WallPaperForm"));
    // A dialog border with only the close box, above the other windows.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);

    GroupBox1 = new QGroupBox(QStringLiteral("選択："), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    rgAD = radioGroup(GroupBox1, "rgAD", QStringLiteral("Active Desktop"),
                      {QStringLiteral("通常表示"), QStringLiteral("Webページ表示")}, 1, m_adGroup);
    rgPosition = radioGroup(
        GroupBox1, "rgPosition", QStringLiteral("表示位置"),
        {QStringLiteral("中央に表示"), QStringLiteral("並べて表示"), QStringLiteral("伸縮表示")}, 2,
        m_positionGroup);
    auto* choices = new QVBoxLayout(GroupBox1);
    choices->addWidget(rgAD);
    choices->addWidget(rgPosition);

    btnWallChange = namedButton(this, "btnWallChange", QStringLiteral("適用(&A)"));
    btnWallFree = namedButton(this, "btnWallFree", QStringLiteral("解除(&C)"));
    btnClose = namedButton(this, "btnClose", QStringLiteral("閉じる"));
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(btnWallChange);
    buttons->addWidget(btnWallFree);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);

    ImageWall = new TImage(this);
    ImageWall->setObjectName(QStringLiteral("ImageWall"));
    // ImageWall is never added to a layout.
    ImageWall->hide();

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(GroupBox1, 1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(btnWallChange, &QPushButton::clicked, this,
            guarded(this, &TWallPaperForm::btnWallChangeClick));
    connect(btnWallFree, &QPushButton::clicked, this,
            guarded(this, &TWallPaperForm::btnWallFreeClick));
    connect(btnClose, &QPushButton::clicked, this, guarded(this, &TWallPaperForm::btnCloseClick));
}

TWallPaperForm::~TWallPaperForm() = default;

void TWallPaperForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_shown) return;
    m_shown = true;
    if (const QScreen* s = screen()) {
        adjustSize();
        // This centres on the full screen geometry, once; later shows keep the position.
        move(s->geometry().center() - rect().center());
    }
}

QSize TWallPaperForm::screenSize() const {
    if (m_screenSize.isValid()) return m_screenSize;
    const QScreen* s = screen();
    // A size set through setScreenSize wins; without one and without a screen, 1024x768 is
    // assumed.
    return s ? s->size() : QSize(1024, 768);
}

TWallPaperForm::Mode TWallPaperForm::mode() const {
    // Any id but RootWindow, including -1 when no button is checked, maps to DesktopSetting.
    return m_adGroup->checkedId() == RootWindow ? RootWindow : DesktopSetting;
}

void TWallPaperForm::setMode(Mode mode) {
    m_adGroup->button(mode)->setChecked(true);
}

TWallPaperForm::Position TWallPaperForm::position() const {
    const int id = m_positionGroup->checkedId();
    // An unknown id, including -1, falls back to Centre.
    return id == Tile ? Tile : id == Enlarge ? Enlarge : Centre;
}

void TWallPaperForm::setPosition(Position position) {
    m_positionGroup->button(position)->setChecked(true);
}

QSize TWallPaperForm::enlargedSize(int width, int height, QSize screen) {
    // Non-positive sizes come back unchanged, which also avoids dividing by zero.
    if (width <= 0 || height <= 0) return {width, height};
    // The quotient is taken in extended precision before it is scaled and truncated.
    if (height < width) {
        const long double side =
            static_cast<long double>(height) / static_cast<long double>(width) * screen.width();
        return {screen.width(), static_cast<int>(std::trunc(side))};
    }
    const long double side =
        static_cast<long double>(width) / static_cast<long double>(height) * screen.height();
    return {static_cast<int>(std::trunc(side)), screen.height()};
}

std::unique_ptr<WallpaperBackend> TWallPaperForm::backend() const {
    // A new backend on every call means the mode checked at the moment of each click decides which
    // desktop is asked.
    return m_factory(mode());
}

// Enlarging resizes the picture itself; the other placements only make it 24-bit.
void TWallPaperForm::preparePicture() {
    const Bitmap& current = ImageWall->picture();
    const QSize target = position() == Enlarge
                             ? enlargedSize(current.width(), current.height(), screenSize())
                             : QSize(current.width(), current.height());
    // A picture already at the target size and in 24-bit format is left alone.
    if (target == QSize(current.width(), current.height()) &&
        current.pixelFormat() == PixelFormat::pf24bit)
        return;
    // current refers to ImageWall's own picture, so a copy is resized and then set back. Enlarging
    // an already enlarged picture gives the same size again.
    Bitmap picture = current;
    ResizeBitmap(picture, target.width(), target.height());
    ImageWall->setPicture(std::move(picture));
}

void TWallPaperForm::btnWallChangeClick() {
    // The busy cursor lasts until the handler ends, including when a later step throws.
    const BusyCursor busy;
    const std::unique_ptr<WallpaperBackend> desktop = backend();
    // Indexed by position(): Centre, Tile and Enlarge are 0, 1 and 2, matching this order.
    static constexpr WallpaperStyle styles[] = {WallpaperStyle::Centred, WallpaperStyle::Tiled,
                                                WallpaperStyle::Scaled};
    // A desktop whose setting cannot be recorded is passed over here; asking it to show the
    // picture below reports what is wrong.
    try {
        desktop->setStyle(styles[position()]);
    } catch (const WallpaperError&) {
    }
    const QString path = wallpaperFilePath();
    const QString folder = QFileInfo(path).absolutePath();
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        throw WallpaperError(QStringLiteral("フォルダ %1 を作成できません。").arg(folder));
    preparePicture();
    saveBmpFile(ImageWall->picture(), localPath(path));
    // The backend is asked only after saveBmpFile has returned.
    desktop->setPicture(path);
}

void TWallPaperForm::btnWallFreeClick() {
    const BusyCursor busy;
    const std::unique_ptr<WallpaperBackend> desktop = backend();
    const QString path = wallpaperFilePath();
    std::error_code error;
    std::filesystem::remove(localPath(path), error);  // false without error when missing
    // Only a real failure, such as a missing permission, stops here, and the desktop is then not
    // cleared.
    if (error)
        throw WallpaperError(QStringLiteral("%1 を削除できません：%2")
                                 .arg(path, QString::fromLocal8Bit(error.message().c_str())));
    desktop->clearPicture();
}

void TWallPaperForm::btnCloseClick() {
    reject();
}

void runWallPaperForm(QWidget* parent, const QString& path, bool exifOrientation,
                      TWallPaperForm::BackendFactory factory) {
    PictureResult loaded;
    {
        // The busy cursor covers only the load, so the message or the dialog afterwards shows the
        // normal cursor.
        const BusyCursor busy;
        PictureRequest request;
        request.path = path;
        request.fit = PictureFit::FullSize;
        request.exifOrientation = exifOrientation;
        loaded = loadPicture(request);
    }
    if (!loaded.ok()) {
        ui().plain(QStringLiteral("不正なファイルです。"));
        return;
    }
    TWallPaperForm form(parent, std::move(factory));
    // The form lives on the stack; exec blocks until the dialog closes, and the form is destroyed
    // when the function returns.
    form.ImageWall->setPicture(*loaded.bitmap);
    form.setWindowTitle(QStringLiteral("壁紙設定 - ") + QFileInfo(path).fileName());
    form.exec();
}

}  // namespace olmo
