#pragma once
// TOpenImageDialog: the program's file-open dialog. The usual elements (the folder with its
// navigation, the file list, the file name, the filter, OK and Cancel) sit above a panel that
// shows the selected file's pixel size, file size, date and a smoothed thumbnail, with
// buttons that open the picture in a real-size window or the folder in the catalogue.
//
// Selecting a file never waits for its decoding: the picture comes from the picture service,
// the thumbnail is rendered on a pool thread, and the panel is filled when both have
// arrived; a newer selection supersedes an older one.

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

#include "imaging/Bitmap.h"
#include "model/PictureLoaders.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QFileSystemModel;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QModelIndex;
class QPushButton;
class QToolButton;

namespace olmo {

class PictureService;

class TOpenImageDialog : public QDialog {
    Q_OBJECT
public:
    // Runs the catalogue on folder for the dialog. Returns true when the user went back to
    // the main window from there (the dialog then closes as cancelled), false to come back
    // to the dialog. The catalogue belongs to another window family, so the application
    // provides it.
    using CatalogueRunner = std::function<bool(QWidget* owner, const QString& folder)>;

    // pictures decodes the selected files; exifOrientation stands JPEGs upright for the
    // thumbnail and the pixel size.
    TOpenImageDialog(QWidget* parent, PictureService& pictures, bool exifOrientation);
    ~TOpenImageDialog() override;

    // The folder shown first, and the filters: "name(patterns)" entries separated by ";;",
    // patterns separated by ";" or spaces. The first filter is selected.
    void setInitialDir(const QString& folder);
    void setFilter(const QString& filter);
    // Hide the dialog while the catalogue runs.
    void setTakeTurns(bool on) { m_takeTurns = on; }
    bool TakeTurns() const { return m_takeTurns; }
    void setCatalogueRunner(CatalogueRunner runner);

    // Runs the dialog modally; true when the user chose a file (then fileName() is its path).
    bool Execute();
    QString fileName() const { return m_fileName; }
    // The folder the dialog shows.
    QString folder() const { return m_folder; }
    // The picture of the selected file; empty while none is loaded.
    const std::shared_ptr<const Bitmap>& previewPicture() const { return m_preview; }
    // The thumbnail drawn in the paint box; empty while none is loaded.
    const Bitmap& thumbnail() const { return m_thumbnail; }
    // True while the panel waits for the selected file's picture or thumbnail.
    bool refreshing() const { return m_waitPicture || m_waitThumbnail; }

    void setFolder(const QString& folder);

signals:
    // Raised first when C&atalog is pressed.
    void OnCatalogClick();
    // The panel has been filled for the current selection (the picture arrived, or there
    // is none to wait for).
    void panelRefreshed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createStandardElements();
    void createPanel();
    void FormShow();
    void applyFilter(int index);
    void selectionChanged(const QModelIndex& current);
    void activated(const QModelIndex& index);
    void goUp();
    void folderEdited();
    void tryAccept();
    void refresh();
    void pictureReady(const QString& consumer, const PictureResult& result);
    void showPicture(const PictureResult& result);
    void thumbnailReady(int generation, std::shared_ptr<const Bitmap> thumbnail);
    void finishRefresh();
    void showUnavailable();
    void PrevewSwitchClick();
    void BrowseButtonClick();
    void CatalogButtonClick();
    void paintThumbnail();
    QString selectedPath() const;

    PictureService& m_pictures;
    bool m_exifOrientation;
    bool m_takeTurns = false;
    CatalogueRunner m_catalogue;
    QString m_folder;
    QString m_fileName;
    QString m_pending;     // the file whose picture is on its way
    int m_generation = 0;  // counts refreshes; a thumbnail of an older one is dropped
    bool m_waitPicture = false;
    bool m_waitThumbnail = false;
    bool m_pictureOk = false;
    std::shared_ptr<const Bitmap> m_renderedThumbnail;
    QStringList m_filters;
    std::shared_ptr<const Bitmap> m_preview;
    Bitmap m_thumbnail;

    QWidget* m_standard = nullptr;
    QFileSystemModel* m_model = nullptr;
    QLineEdit* edtFolder = nullptr;
    QToolButton* btnUp = nullptr;
    QListView* lvFiles = nullptr;
    QLineEdit* edtFileName = nullptr;
    QComboBox* cbFilter = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    QWidget* EnhContainer = nullptr;
    QGroupBox* PreviewContainer = nullptr;
    QLabel* ImageInfoLabel1 = nullptr;
    QLabel* ImageInfoLabel2 = nullptr;
    QLabel* ImageInfoLabel3 = nullptr;
    QWidget* PaintBox = nullptr;
    QCheckBox* PrevewSwitch = nullptr;
    QPushButton* BrowseButton = nullptr;
    QPushButton* CatalogButton = nullptr;
};

// "640×480 Pixels": each number right-aligned to three characters.
QString pixelSizeText(int width, int height);

// Runs the dialog for the main window's open commands, with its own picture service and
// take-turns on; returns the chosen path, empty when cancelled. Without a catalogue runner
// the C&atalog button is disabled.
QString runOpenImageDialog(QWidget* owner, const QString& title, const QString& folder,
                           const QString& filter, bool exifOrientation,
                           TOpenImageDialog::CatalogueRunner catalogue);

}  // namespace olmo
