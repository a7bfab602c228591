#pragma once
// TRotateF: the window in which one picture file is edited. Every command changes the edit
// state (model/EditState.h) and rebuilds the picture from the file; undo all goes back to the
// file as it is. The result can be saved or copied to the clipboard. At most one editor is
// open; while it is, the main window is hidden, and closing the editor shows it again.

#include <QImage>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include "imaging/Bitmap.h"
#include "model/EditSave.h"
#include "model/EditState.h"

class QAction;
class QActionGroup;
class QFrame;
class QScrollArea;
class QToolButton;

namespace olmo {

class ActionTable;
class Options;
class TImage;
class TSpinEdit;

// "画像の編集 - photo.jpg (640×480)": the file name without its folder and the size shown.
QString editorCaption(const QString& path, int width, int height);

class TRotateF : public QMainWindow {
    Q_OBJECT
public:
    // mainWindow is shown again when the editor closes (it may be null). options, when
    // given, say whether pictures stand upright by their Exif Orientation (else they do).
    explicit TRotateF(QWidget* mainWindow = nullptr, const Options* options = nullptr);
    ~TRotateF() override;

    // What the opener hands over: the edited file, its folder (no trailing separator but
    // for the root) and the picture as it loaded it, which is shown until the first rebuild.
    void open(const QString& path, const QString& folder, const Bitmap& picture);

    // Writes the picture to the clipboard; false when the clipboard did not take it. Tests
    // replace it to stand for a clipboard that cannot be opened.
    using ClipboardWriter = std::function<bool(const QImage&)>;
    void setClipboardWriter(ClipboardWriter writer) { m_clipboardWriter = std::move(writer); }

    // The commands.
    void sbSizeClick();  // rebuild with the current state and the percentage in seSize
    void sbUndoClick();  // undo all
    void seSizeKeyUp(int key);
    void GammaPlus1Click();
    void GammaMinus1Click();
    void BrightPlus1Click();
    void BrightMinus1Click();
    void ContrastPlus1Click();
    void ContrastMinus1Click();
    void colorModeClick(ColorMode mode);
    void zoomClick(int percent);
    void RotateLeft1Click();
    void RotateRight1Click();
    void MirrorH1Click();
    void MirrorV1Click();
    void Sharpen1Click();
    void ScaleByPercent1Click();
    void ScaleToFit1Click();
    void CopyClipboard1Click();
    void Close1Click();

    const EditState& editState() const { return m_state; }
    const Bitmap& picture() const;
    QString path() const { return m_path; }
    QString folder() const { return m_folder; }
    ActionTable& actions() { return *m_actions; }

    TSpinEdit* seSize = nullptr;
    QToolButton* sbSize = nullptr;
    QToolButton* sbUndo = nullptr;
    QScrollArea* ScrollBox = nullptr;
    TImage* Image = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createWidgets();
    void createActions();
    void createMenus();
    void FormShow();
    void FormClose();
    // Runs an edit command: the change, then the rebuild.
    void edit(void (EditState::*command)());
    void rebuild();
    void save(SaveFormat format);
    // The shown picture as the edited JPEG's stored pixels turned or mirrored, when that is
    // all the edits did (the save may then turn the file's data instead).
    std::optional<LosslessTurn> losslessTurn() const;
    void showPicture(Bitmap picture);
    bool exifOrientation() const;

    QPointer<QWidget> m_mainWindow;
    const Options* m_options;
    ActionTable* m_actions = nullptr;
    QFrame* plToolBar = nullptr;
    QActionGroup* m_scaleMethod = nullptr;
    ClipboardWriter m_clipboardWriter;

    EditState m_state;
    QString m_path;
    QString m_folder;
    bool m_placed = false;
};

}  // namespace olmo
