#pragma once
// TMain: the main window. It lists the JPEG files of the current folder, previews the current
// file and describes it in the status bar; its menus, tool bar and pop-up menu start every
// command of the program.
//
// Other windows reach it only through its public members: the state labels lblFilePath
// (current file) and lblSaveFolder (current save folder), the list ShellListBox1, the
// preview loaders and the folder chooser.

#include <QLabel>
#include <QMainWindow>
#include <QRect>
#include <QString>
#include <QStringList>

#include "codecs/JpegImage.h"
#include "widgets/ShellFileOp.h"

class QAction;
class QFrame;
class QMenu;
class QSplitter;
class QToolButton;

namespace olmo {

class THistoryMenu;
class TImage;
class TShellListBox;

// The status bar: four panels of fixed width.
class TStatusBar : public QWidget {
    Q_OBJECT
public:
    explicit TStatusBar(const QList<int>& widths, QWidget* parent = nullptr);
    int panelCount() const { return static_cast<int>(m_panels.size()); }
    QString panelText(int index) const { return m_panels.at(index)->text(); }
    void setPanelText(int index, const QString& text) { m_panels.at(index)->setText(text); }

private:
    QList<QLabel*> m_panels;
};

class TMain : public QMainWindow {
    Q_OBJECT
public:
    // arguments: the command line after the program name (the first one is the start-up file).
    explicit TMain(const QStringList& arguments = {}, QWidget* parent = nullptr);
    ~TMain() override;

    // Shared state, read and written by other windows.
    QLabel* lblFilePath = nullptr;    // caption: the current file, empty when none
    QLabel* lblSaveFolder = nullptr;  // caption: the current save folder, "-" until set
    TShellListBox* ShellListBox1 = nullptr;
    TImage* Image1 = nullptr;  // the preview
    TImage* Image2 = nullptr;  // invisible work picture of the full-screen view and slideshow
    TStatusBar* StatusBar1 = nullptr;

    QString currentFolder() const { return FCurrentFolder; }
    QString startFile() const { return FStartFile; }
    int imageWidth() const { return FImageWidth; }
    int imageHeight() const { return FImageHeight; }
    bool preQuality() const { return FPreQuality; }
    void setPreQuality(bool value) { FPreQuality = value; }
    bool adjustSize() const { return FAdjustSize; }
    void setAdjustSize(bool value) { FAdjustSize = value; }
    // The preview area's background (FrameColor of the options).
    void setFrameColor(const QColor& colour);

    // Preview loaders: load path into Image1 and record its full pixel size (0 x 0 and the
    // placeholder picture on any failure). The callers centre the picture afterwards.
    void LoadPreviewQuality(const QString& path);
    void LoadPreviewFast(const QString& path);
    // Loads with the loader FPreQuality selects and centres the picture.
    void loadPreview(const QString& path);
    // Places image centred in panel's inner area (panel's client minus a 2-pixel bevel).
    static void CenterImage(QWidget* image, QWidget* panel);
    // The size of path for the status bar ("1,023 Bytes", "1.00 KB", ...), empty when the file
    // does not exist.
    static QString FileSizeText(const QString& path);
    // Loads a JPEG, or any registered picture, into image as a 24-bit bitmap; the image stays
    // empty when neither works.
    void LoadImageFile(const QString& path, TImage* image);
    // Loads any registered picture into image, reduced to the screen the window is on when
    // larger. Warns "不正なファイルです。" and leaves the image empty when it cannot be read.
    void LoadFittedToScreen(const QString& path, TImage* image);
    // Puts a folder on top of the recent-folder menu.
    void AddHistory(const QString& folder);
    // The screen rectangle without panels and task bars, of the screen the window is on.
    QRect WorkArea() const;
    // The folder chooser. On OK replaces folder with the chosen one (no trailing "/" except
    // for the root) and returns true.
    static bool ChooseFolder(const QString& title, QString& folder);

    // The desktop's copy, move and delete of paths (0 = everything done, -1 = empty list).
    int ShellFileOperation(const QStringList& paths, const QString& destination,
                           FileOperation operation);

    // The pop-up menu's automatic display (off at start; Image1MouseDown switches it).
    bool popupAutoEnabled() const { return m_popupAuto; }
    QMenu* popupMenu() const { return PopupMenu1; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void createWidgets();
    void createMenus();
    void createToolBar();
    QAction* addItem(QMenu* menu, const char* name, const QString& caption,
                     void (TMain::*handler)(), const QKeySequence& shortcut = QKeySequence());

    void FormCreate();
    void FormShow();
    bool FormCloseQuery();

    // Open commands.
    void Open1Click();
    void SetOpenFolderClick();
    void Refresh1Click();
    void ShellListBox1Click();
    void OpenImageDialog1Close();
    void HistoryMenu1HistorySelected(const QString& FileName);
    // Runs the open dialog on initialDir with filter (Qt's form) and, when a file is chosen,
    // shows it and lists its folder. writeOpenDir: whether BrowseFolder/OpenDir is written.
    void runOpenSequence(const QString& initialDir, const QString& filter, bool writeOpenDir);
    // The open dialog: hides the window while it runs; empty when cancelled.
    QString runOpenDialog(const QString& initialDir, const QString& filter);
    // Steps after the dialog: preview, folder, caption, status, history, settings.
    void openChosenFile(const QString& path, bool writeOpenDir);
    void setTotalStatus();
    void showFileStatus(const QString& path);

    // Preview area.
    void Panel1Resize();
    void Image1MouseDown(Qt::MouseButton button);
    void showPopup(QWidget* source, const QPoint& pos);
    void showPlaceholder();
    // Reads a JPEG's header for a preview loader and records its full pixel size.
    JpegImage openPreviewJpeg(const QString& path);

    // Help.
    void SearchforHelpOn1Click();
    void VersionClick();
    void Exit1Click();

    // File commands: they act on the selected entries, or on the current file when none is
    // selected.
    void Delete1Click();
    void RenameFile1Click();
    void RenameAll1Click();
    void Copy1Click();
    void NameChCopy1Click();
    void GoTo1Click();
    // Commands of the other windows (editor, viewers, options): their menu items and tool
    // buttons are connected; until the windows exist they say so.
    void notAvailableYet();
    void EditImageClick();
    void ShowRealSizeClick();
    void FullImageClick();
    void Show1Click();
    void OtherSoftNameClick();
    void SlideStart1Click();
    void SlideOption1Click();
    void SetOptionClick();
    void SetSoft1Click();
    void SetWallPaper1Click();
    void Folder1Click();
    void FolderListItemClick(QAction* item);
    void SetFolder1Click();
    // Helpers of the file commands.
    QStringList selectedPaths() const;
    bool checkSaveFolder() const;
    // Empties the current file and the preview and shows the list's total.
    void clearCurrentFile();
    // Re-reads the list after files left the folder, then clearCurrentFile().
    void refreshAfterRemoval();

    QStringList m_arguments;
    QString FStartFile;
    QString FCurrentFolder;
    int FImageWidth = 0;
    int FImageHeight = 0;
    QString FOtherSoftPath;
    bool FPreQuality = true;
    bool FAdjustSize = false;
    bool FFirstShow = true;
    bool m_popupAuto = false;

    QFrame* plToolBar = nullptr;
    QWidget* Panel2 = nullptr;
    QSplitter* Splitter1 = nullptr;
    QFrame* PanelDummy = nullptr;
    QWidget* Panel1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* HistoryList = nullptr;  // its submenu lists the recent folders
    THistoryMenu* HistoryMenu1 = nullptr;
    QMenu* FolderList = nullptr;
    QAction* ShowRealSize = nullptr;
    QAction* OtherSoftName = nullptr;
};

}  // namespace olmo
