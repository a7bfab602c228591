#pragma once
// TCatalogForm: the thumbnails of every JPEG file of one folder, with their file names, in a
// modal window. The user deletes, renames, copies and moves files there, views them at real
// size, full screen or as a slideshow, and leaves either back to the open dialog or, with the
// selected files, to the main window.
//
// Per file the window keeps only its thumbnail and its caption (the file name); a file's path
// is always the folder + its caption. The thumbnails are made when the window is first shown,
// with a progress window that can stop the build.

#include <QColor>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

#include "imaging/Bitmap.h"

class QAction;
class QActionGroup;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QMenuBar;
class QPushButton;

namespace olmo {

class BrowseSession;
class Options;
class PictureService;
class TPictureProgressForm;

// What the catalogue needs of the program around it. Every member may be left empty.
struct CatalogHost {
    // The main window's session: the catalogue sets its save folder.
    BrowseSession* session = nullptr;
    // The main window's options (real-size fitting, Exif orientation).
    Options* options = nullptr;
    // Decodes the pictures of the view commands; without one they decode on the UI thread.
    PictureService* pictures = nullptr;
    // The main window's refresh command (delete and move in its folder).
    std::function<void()> refreshMainWindow;
    // The main window re-reads its list (rename in its folder).
    std::function<void()> fillMainList;
    // Puts a folder on top of the main window's recent-folder menu.
    std::function<void(const QString&)> addHistory;
    // The options dialog with only its slideshow page.
    std::function<void(QWidget* owner)> slideOptions;
};

struct CatalogResult {
    bool accepted = false;  // the user went back to the main window
    QStringList paths;      // the selected files then, in list order
    QString path() const { return paths.isEmpty() ? QString() : paths.first(); }
};

// Runs the catalogue of folder modally over owner.
CatalogResult RunCatalog(QWidget* owner, const CatalogHost& host, const QString& folder);

// A settings colour (0x00BBGGRR, or 0x80000000 + a system colour index) as a QColor.
QColor catalogColour(int value);
// "Count： 3/12     640×480 Pixels ( 1.50 KB )".
QString catalogStatusTitle(int position, int count, int width, int height, qint64 bytes);

class TCatalogForm : public QDialog {
    Q_OBJECT
public:
    TCatalogForm(QWidget* owner, CatalogHost host);
    ~TCatalogForm() override;

    // Shows folder modally. On OK fills the selection result and returns true.
    bool PickFromFolder(const QString& folder);
    // The folder the window shows when it is shown (PickFromFolder sets it too).
    void setFolder(const QString& folder);
    // True once the first showing has listed and built the folder (also when it failed).
    bool loaded() const { return FLoaded; }
    const QStringList& selectionResult() const { return FSelectionResult; }

    // State read back by tests and the opener.
    QString folder() const { return FFolder; }
    int cellSize() const { return FCellSize; }
    bool smoothRendering() const { return FSmooth; }
    QString destinationFolder() const { return FDestFolder; }
    QString mainWindowFolder() const { return FMainFolder; }
    QColor listColour() const { return FListColour; }
    bool building() const { return FBuilding; }
    TPictureProgressForm* progressForm() const;
    // The thumbnail of item row (S x S pixels) and the index it was given at the build.
    QImage thumbnailOf(int row) const;
    int imageIndexOf(int row) const;
    // The captions in view order.
    QStringList captions() const;

    QListWidget* ImageCatalog = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QMenuBar* MainMenu1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QMenu* FolderList = nullptr;
    QAction* action(const char* name) const;

    // The commands.
    void Delete1Click();
    void Rename1Click();
    void Copy1Click();
    void NaChCopy1Click();
    void GoTo1Click();
    void SelAll1Click();
    void SetWallPaper1Click();
    void RelationShow1Click();
    void SetOtherSoft1Click();
    void Show1Click();
    void OtherSoftName1Click();
    void RealSizeShow1Click();
    void FullSizeShow1Click();
    void SlideStart1Click();
    void SlideOption1Click();
    void SetFolder1Click();
    void Folder1Click();
    void UpName1Click();
    void DownName1Click();
    void Refresh1Click();
    void ToDialog1Click();
    void ToMain1Click();
    void ImageCatalogClick();

    // Builds the thumbnails of names (files of folder) into the view.
    void BuildCatalogue(const QString& folder, const QStringList& names);
    void ClearCatalogue();

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createWidgets();
    void createMenus();
    void FormCreate();
    void FormShow();
    void FormCloseQuery();
    void LoadCatalogueFolder();
    void setTotalTitle();

    // One finished cell of the build.
    void appendCell(int index, const QString& name, const Bitmap& cell);
    void endBuild();

    QList<QListWidgetItem*> selectedInOrder() const;
    QListWidgetItem* firstSelected() const;
    QString pathOf(const QListWidgetItem* item) const;
    bool requireSelection();
    bool checkDestination();
    // Delete and move: the shell operation, then the items whose files are gone leave.
    void removeGoneAfter(const std::function<void(const QStringList&)>& operation);
    void applyMainRefresh(bool rename);
    void sortItems(bool ascending);
    void ImageCatalogEdited(QListWidgetItem* item);
    void FolderListItemClick(QAction* item);
    bool picturePixelSize(const QString& path, int& width, int& height) const;
    bool exifOrientation() const;

    CatalogHost FHost;
    QStringList FSelectionResult;
    QString FFolder;
    int FCellSize = 70;
    bool FSmooth = true;
    bool FSharpen = true;
    QColor FListColour;
    int FListColourValue = 0;
    QString FDestFolder;
    QString FMainFolder;
    QString FOtherSoftPath;
    bool FFirstShow = true;
    bool FLoaded = false;
    bool FBuilding = false;
    bool FClosed = false;
    bool FUpdatingCaption = false;
    QPointer<TPictureProgressForm> FProgress;
    QActionGroup* m_sortGroup = nullptr;
};

}  // namespace olmo
