#pragma once
// TMain: the main window. It lists the JPEG files of the session's folder, previews the
// current file and describes it in the status bar; its menus, tool bar and pop-up menu start
// every command of the program.
//
// The window keeps no state of its own: the session (folder, list, selection, current file,
// save folder) and the options live in the model, and the hidden labels lblFilePath and
// lblSaveFolder, the list and the status bar show what the session holds. Other windows are
// reached through the window router.

#include <QLabel>
#include <QMainWindow>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>

#include "catalogue/Catalog.h"
#include "model/BrowseSession.h"
#include "model/FileCommands.h"
#include "model/Options.h"
#include "model/PictureService.h"

class QAction;
class QFrame;
class QMenu;
class QSplitter;

namespace olmo {

class ActionTable;
class PreviewPane;
class THistoryMenu;
class TImage;
class TShellListBox;
class TStatusBar;
class WindowRouter;

class TMain : public QMainWindow {
    Q_OBJECT
public:
    // arguments: the command line after the program name (the first one is the start-up file).
    explicit TMain(const QStringList& arguments = {}, QWidget* parent = nullptr);
    ~TMain() override;

    BrowseSession& session() { return m_session; }
    // Decodes the pictures of this window and of the windows it opens.
    PictureService& pictures() { return *m_pictures; }
    Options& options() { return m_options; }
    WindowRouter& router() { return *m_router; }
    ActionTable& actions() { return *m_actions; }

    // What the session holds, shown.
    QLabel* lblFilePath = nullptr;    // the current file, empty when none
    QLabel* lblSaveFolder = nullptr;  // the save folder, "-" until set
    TShellListBox* ShellListBox1 = nullptr;
    PreviewPane* Preview = nullptr;
    TImage* Image1 = nullptr;  // the preview's picture
    TStatusBar* StatusBar1 = nullptr;

    QString currentFolder() const { return m_session.folder(); }
    QString startFile() const { return FStartFile; }
    int imageWidth() const;
    int imageHeight() const;
    bool preQuality() const { return m_options.previewQuality(); }
    bool adjustSize() const { return m_options.adjustSize(); }
    // The preview area's background (FrameColor of the options).
    void setFrameColor(const QColor& colour);

    // The size of path for the status bar ("1,023 Bytes", "1.00 KB", ...), empty when the file
    // does not exist.
    static QString FileSizeText(const QString& path);
    // The request for path fitted to the screen the window is on.
    PictureRequest fittedToScreen(const QString& path) const;
    // Puts a folder on top of the recent-folder menu.
    void AddHistory(const QString& folder);
    // Runs the catalogue of folder modally over owner (the open dialog's C&atalog).
    CatalogResult runCatalogue(QWidget* owner, const QString& folder);
    // The screen rectangle without panels and task bars, of the screen the window is on.
    QRect WorkArea() const;
    // The folder chooser. On OK replaces folder with the chosen one (no trailing "/" except
    // for the root) and returns true.
    static bool ChooseFolder(const QString& title, QString& folder);

    // The pop-up menu's automatic display (off at start; Image1MouseDown switches it).
    bool popupAutoEnabled() const { return m_popupAuto; }
    QMenu* popupMenu() const { return m_popupMenu; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void createWidgets();
    void createActions();
    void createMenus();
    void createToolBar();
    void connectSession();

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
    void clearFileStatus();
    // Shows path in the preview with the loader the options choose; whenShown runs once it
    // is on screen, and the neighbours of the current entry are then decoded ahead.
    void loadPreview(const QString& path, std::function<void()> whenShown = {});
    void prefetchNeighbours();
    // The current file changed: the label follows; an emptied one clears the preview and
    // shows the list's total.
    void sessionCurrentFileChanged(const QString& path);
    void applyOptions();

    // Preview area.
    void Image1MouseDown(Qt::MouseButton button);
    void showPopup(QWidget* source, const QPoint& pos);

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
    // Commands that open the other windows, through the router.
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

    // The real-size command waits for its picture off the UI thread: one consumer key per
    // request, so that every request opens its own window.
    void realSizePictureReady(const QString& consumer, const PictureResult& result);
    void dropRealSizeRequests();

    QStringList m_arguments;
    BrowseSession m_session;
    Options m_options;
    PictureService* m_pictures = nullptr;
    FileCommands m_commands{m_session};
    WindowRouter* m_router = nullptr;
    ActionTable* m_actions = nullptr;
    QString FStartFile;
    QString FOtherSoftPath;
    bool FFirstShow = true;
    bool m_popupAuto = false;
    int m_realSizeRequests = 0;
    std::map<QString, bool> m_realSizePending;  // consumer key -> shown fitted

    QFrame* plToolBar = nullptr;
    QWidget* m_listPanel = nullptr;
    QSplitter* m_splitter = nullptr;
    QMenu* m_popupMenu = nullptr;
    THistoryMenu* m_recentFolders = nullptr;
    QMenu* FolderList = nullptr;
};

}  // namespace olmo
