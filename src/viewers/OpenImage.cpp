/*
 * Builds a file-open dialog from a QFileSystemModel list with folder, name and filter fields, and
 * keeps a preview panel below them in step with the list's current entry. Each change of entry or
 * folder runs refresh(). refresh() raises a generation counter, clears the panel, starts a
 * thumbnail render on the global thread pool and asks the picture service for the full-size
 * picture. The service's ready signal and the queued thumbnail callback each lower their own wait
 * flag. finishRefresh() commits the thumbnail and emits panelRefreshed only once both flags are
 * down. runOpenImageDialog wraps one modal run of the dialog with a picture service of its own.
 */
#include "viewers/OpenImage.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "codecs/SizeText.h"
#include "codecs/ThumbnailFile.h"
#include "model/PictureService.h"
#include "platform/BitmapQt.h"
#include "viewers/PrevForm.h"
#include "widgets/UiServices.h"

namespace olmo {

namespace {

// Tags this dialog's requests. The service's ready signal carries every consumer's results, and
// pictureReady drops any result whose consumer name differs.
const QString kConsumer = QStringLiteral("openImageDialog");
// Shown in the first info label when the preview is off, the current entry is not a file, or the
// picture failed to load.
const QString kUnavailable = QStringLiteral("Unavailable");
// The paint box's thumbnail: 98 x 84, smooth and sharpened, on grey 128 (the colour value
// 8421504).
ThumbnailStyle thumbnailStyle(bool exifOrientation) {
    ThumbnailStyle style;
    // The cell is 6 pixels narrower and shorter than the 104 x 90 paint box, so drawing it at (3,
    // 3) in paintThumbnail leaves a 3-pixel margin on every side.
    style.cell = {98, 84};
    style.smooth = true;
    style.sharpen = true;
    style.background = rgbOfColorValue(8421504);
    style.exifOrientation = exifOrientation;
    return style;
}

// The thumbnail of a file, or null for a file that gives only the placeholder or none.
std::shared_ptr<const Bitmap> renderPreviewThumbnail(const QString& path, bool exifOrientation) {
    // Runs on a pool thread. Any std::exception from decoding is swallowed so the worker still
    // posts a result, and the panel then treats the file as having no thumbnail.
    try {
        Thumbnail made = renderThumbnailFile(path.toStdString(), thumbnailStyle(exifOrientation));
        // Only a decoded file yields a bitmap; shared ownership lets the queued callback carry it
        // to the main thread.
        if (made.decoded) return std::make_shared<const Bitmap>(std::move(made.cell));
    } catch (const std::exception&) {
    }
    return nullptr;
}

// A wildcard pattern that matches names in any case ("*.jpg" -> "*.[jJ][pP][gG]"): the
// file model matches case-sensitively on Linux, and "PHOTO.JPG" is a JPEG file too.
QString anyCase(const QString& pattern) {
    QString out;
    for (const QChar c : pattern) {
        // Characters without case, such as '*', '.', '?' and digits, are copied unchanged, so
        // wildcards keep their meaning.
        if (c.toLower() != c.toUpper())
            out += QStringLiteral("[%1%2]").arg(c.toLower(), c.toUpper());
        else
            out += c;
    }
    return out;
}

// The patterns of one filter entry: those in its last parentheses, split at ";" or spaces.
QStringList patternsOf(const QString& entry) {
    // Example: "Images (*.jpg;*.png)" gives "*.[jJ][pP][gG]" and "*.[pP][nN][gG]". An entry
    // without a closing parenthesis at its end, such as "*.bmp", is split whole.
    const qsizetype open = entry.lastIndexOf(u'(');
    const bool bracketed = open >= 0 && entry.endsWith(u')');
    // The length size - open - 2 drops both parentheses: for "All (*)", open is 4 and the size is
    // 7, so one character, "*", is kept.
    const QString inner = bracketed ? entry.mid(open + 1, entry.size() - open - 2) : entry;
    QStringList patterns;
    // Runs of separators and trailing spaces give no empty patterns. "()" gives an empty list.
    for (const QString& p :
         inner.split(QRegularExpression(QStringLiteral("[;\\s]+")), Qt::SkipEmptyParts))
        patterns << anyCase(p);
    return patterns;
}

// Each label is 192 wide at x 8, left of the paint box at x 210. The callers put the three labels
// at tops 28, 43 and 58, 15 pixels apart.
QLabel* infoLabel(QWidget* parent, const char* name, int top) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(8, top, 192, 13);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

}  // namespace

// A number wider than three digits is not cut: 1920 and 1080 give "1920×1080 Pixels".
QString pixelSizeText(int width, int height) {
    return QStringLiteral("%1×%2 Pixels").arg(width, 3).arg(height, 3);
}

// Both widget groups are built before setFilter and setFolder run, because those touch cbFilter,
// the model, lvFiles and, through refresh, the panel's labels and check box.
TOpenImageDialog::TOpenImageDialog(QWidget* parent, PictureService& pictures, bool exifOrientation)
    : QDialog(parent), m_pictures(pictures), m_exifOrientation(exifOrientation) {
    setObjectName(QStringLiteral("OpenImageDialog1"));
    createStandardElements();
    createPanel();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_standard);
    layout->addWidget(EnhContainer);
    // Every consumer's results arrive here; pictureReady keeps only this dialog's result for the
    // pending path.
    connect(&m_pictures, &PictureService::ready, this, &TOpenImageDialog::pictureReady);
    // Every file is listed until the caller sets its own filters.
    setFilter(QStringLiteral("All (*)"));
    setFolder(QDir::currentPath());
}

TOpenImageDialog::~TOpenImageDialog() = default;

void TOpenImageDialog::createStandardElements() {
    m_standard = new QWidget(this);
    auto* grid = new QGridLayout(m_standard);
    grid->setContentsMargins(0, 0, 0, 0);

    edtFolder = new QLineEdit(m_standard);
    edtFolder->setObjectName(QStringLiteral("edtFolder"));
    btnUp = new QToolButton(m_standard);
    btnUp->setObjectName(QStringLiteral("btnUp"));
    btnUp->setArrowType(Qt::UpArrow);
    btnUp->setToolTip(QStringLiteral("一つ上のフォルダ"));
    auto* folderLabel = new QLabel(QStringLiteral("ファイルの場所(&I):"), m_standard);
    folderLabel->setBuddy(edtFolder);
    grid->addWidget(folderLabel, 0, 0);
    grid->addWidget(edtFolder, 0, 1);
    grid->addWidget(btnUp, 0, 2);

    m_model = new QFileSystemModel(this);
    // AllDirs keeps folders listed whatever the name filters are, so the user can always navigate.
    // "." and ".." are left out; btnUp and Backspace go up instead.
    m_model->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    // Files that don't match are hidden, not shown greyed out.
    m_model->setNameFilterDisables(false);
    lvFiles = new QListView(m_standard);
    lvFiles->setObjectName(QStringLiteral("lvFiles"));
    lvFiles->setModel(m_model);
    lvFiles->setSelectionMode(QAbstractItemView::SingleSelection);
    lvFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The filter turns Enter into activated() and Backspace into goUp().
    lvFiles->installEventFilter(this);
    grid->addWidget(lvFiles, 1, 0, 1, 3);

    edtFileName = new QLineEdit(m_standard);
    edtFileName->setObjectName(QStringLiteral("edtFileName"));
    auto* nameLabel = new QLabel(QStringLiteral("ファイル名(&N):"), m_standard);
    nameLabel->setBuddy(edtFileName);
    grid->addWidget(nameLabel, 2, 0);
    grid->addWidget(edtFileName, 2, 1, 1, 2);

    cbFilter = new QComboBox(m_standard);
    cbFilter->setObjectName(QStringLiteral("cbFilter"));
    auto* filterLabel = new QLabel(QStringLiteral("ファイルの種類(&T):"), m_standard);
    filterLabel->setBuddy(cbFilter);
    grid->addWidget(filterLabel, 3, 0);
    grid->addWidget(cbFilter, 3, 1, 1, 2);

    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, m_standard);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    grid->addWidget(buttonBox, 4, 0, 1, 3);

    connect(btnUp, &QToolButton::clicked, this, &TOpenImageDialog::goUp);
    // Enter in the folder field is routed to folderEdited() by eventFilter.
    edtFolder->installEventFilter(this);
    // setFilter blocks this signal while it refills the box and calls applyFilter once itself.
    connect(cbFilter, &QComboBox::currentIndexChanged, this, &TOpenImageDialog::applyFilter);
    // The current index drives the name field and the panel, the same index that selectedPath
    // reads.
    connect(lvFiles->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { selectionChanged(current); });
    connect(lvFiles, &QListView::activated, this, &TOpenImageDialog::activated);
    // OK goes through tryAccept, so the dialog closes only for an existing file.
    connect(buttonBox, &QDialogButtonBox::accepted, this, &TOpenImageDialog::tryAccept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TOpenImageDialog::createPanel() {
    EnhContainer = new QWidget(this);
    EnhContainer->setObjectName(QStringLiteral("EnhContainer"));
    QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
    font.setPointSize(10);
    EnhContainer->setFont(font);
    // The height 130 is the group box's top 10, its height 110 and a 10 margin. The minimum width
    // 466 is the buttons' right edge 346 + 110 plus 10.
    EnhContainer->setFixedHeight(130);
    EnhContainer->setMinimumWidth(466);

    PreviewContainer = new QGroupBox(EnhContainer);
    PreviewContainer->setObjectName(QStringLiteral("PreviewContainer"));
    PreviewContainer->setGeometry(10, 10, 324, 110);
    ImageInfoLabel1 = infoLabel(PreviewContainer, "ImageInfoLabel1", 28);
    ImageInfoLabel2 = infoLabel(PreviewContainer, "ImageInfoLabel2", 43);
    ImageInfoLabel3 = infoLabel(PreviewContainer, "ImageInfoLabel3", 58);
    PaintBox = new QWidget(PreviewContainer);
    PaintBox->setObjectName(QStringLiteral("PaintBox"));
    PaintBox->setGeometry(210, 12, 104, 90);
    // The paint events of PaintBox go to eventFilter, which draws the thumbnail and consumes the
    // event.
    PaintBox->installEventFilter(this);
    PrevewSwitch = new QCheckBox(PreviewContainer);
    PrevewSwitch->setObjectName(QStringLiteral("PrevewSwitch"));
    PrevewSwitch->setGeometry(12, 86, 97, 17);
    PrevewSwitch->setChecked(true);

    BrowseButton = new QPushButton(EnhContainer);
    BrowseButton->setObjectName(QStringLiteral("BrowseButton"));
    BrowseButton->setGeometry(346, 40, 110, 25);
    BrowseButton->setAutoDefault(false);
    CatalogButton = new QPushButton(EnhContainer);
    CatalogButton->setObjectName(QStringLiteral("CatalogButton"));
    CatalogButton->setGeometry(346, 68, 110, 25);
    CatalogButton->setAutoDefault(false);

    CatalogButton->setEnabled(false);  // until a catalogue is provided

    connect(PrevewSwitch, &QCheckBox::clicked, this, &TOpenImageDialog::PrevewSwitchClick);
    connect(BrowseButton, &QPushButton::clicked, this, &TOpenImageDialog::BrowseButtonClick);
    connect(CatalogButton, &QPushButton::clicked, this, &TOpenImageDialog::CatalogButtonClick);
    // The captions are set here, so the check box's size hint below is measured on its real text.
    FormShow();
    // The check box is as wide as its caption needs in this font (97 pixels may cut it).
    PrevewSwitch->resize(std::max(97, PrevewSwitch->sizeHint().width()), 17);
}

// A path that is not an existing folder is ignored, and the folder shown before stays.
void TOpenImageDialog::setInitialDir(const QString& folder) {
    setFolder(folder);
}

// Example: "Pictures (*.jpg;*.png);;All (*)" gives two entries. An empty string leaves the list
// empty, applyFilter(0) returns early, and the model keeps its previous name filters.
void TOpenImageDialog::setFilter(const QString& filter) {
    // The blocker stops clear() and addItems() from calling applyFilter midway.
    const QSignalBlocker block(cbFilter);
    cbFilter->clear();
    m_filters = filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    cbFilter->addItems(m_filters);
    cbFilter->setCurrentIndex(0);
    applyFilter(0);
}

void TOpenImageDialog::applyFilter(int index) {
    if (index < 0 || index >= m_filters.size()) return;
    m_model->setNameFilters(patternsOf(m_filters[index]));
}

// The path is made absolute and cleaned, e.g. "/home/a/../b/" becomes "/home/b", so goUp and typed
// relative names resolve against it.
void TOpenImageDialog::setFolder(const QString& folder) {
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.isDir()) return;
    m_folder = QDir::cleanPath(info.absoluteFilePath());
    edtFolder->setText(QDir::toNativeSeparators(m_folder));
    // setRootPath returns the folder's index in the model, which becomes the list's root.
    lvFiles->setRootIndex(m_model->setRootPath(m_folder));
    lvFiles->clearSelection();
    // With no current entry, the refresh below shows Unavailable and requests nothing, so nothing
    // from the previous folder stays in the panel.
    lvFiles->setCurrentIndex(QModelIndex());
    refresh();
}

void TOpenImageDialog::goUp() {
    QDir dir(m_folder);
    // cdUp fails at the root or when the parent doesn't exist, and nothing changes.
    if (dir.cdUp()) setFolder(dir.path());
}

void TOpenImageDialog::folderEdited() {
    const QString typed = QDir::fromNativeSeparators(edtFolder->text().trimmed());
    // A relative entry resolves against the folder shown ("sub" in "/data" gives "/data/sub"); an
    // absolute entry is kept as typed.
    const QString path = QDir(m_folder).absoluteFilePath(typed);
    if (QFileInfo(path).isDir()) {
        setFolder(path);
        return;
    }
    ui().warning(QStringLiteral("%1\nフォルダが見つかりません。").arg(typed));
    // On failure the field goes back to the folder actually shown.
    edtFolder->setText(QDir::toNativeSeparators(m_folder));
}

QString TOpenImageDialog::selectedPath() const {
    // The current entry: a click makes it current before it selects it.
    const QModelIndex current = lvFiles->currentIndex();
    return current.isValid() ? m_model->filePath(current) : QString();
}

void TOpenImageDialog::selectionChanged(const QModelIndex& current) {
    // A folder entry leaves the name field as it was. refresh still runs and shows Unavailable,
    // because the path is not a file.
    if (current.isValid() && !m_model->isDir(current))
        edtFileName->setText(m_model->fileName(current));
    refresh();
}

// Enter or a double-click: a folder is opened, a file is chosen.
void TOpenImageDialog::activated(const QModelIndex& index) {
    if (!index.isValid()) return;
    if (m_model->isDir(index)) {
        setFolder(m_model->filePath(index));
        return;
    }
    edtFileName->setText(m_model->fileName(index));
    // The name has just been written, so a double-click goes through the same checks as OK.
    tryAccept();
}

// OK: the name typed (relative to the folder shown, or absolute). A folder is opened; an
// existing file is chosen; anything else is reported and the dialog stays.
void TOpenImageDialog::tryAccept() {
    const QString typed = edtFileName->text().trimmed();
    // With an empty name, OK opens a folder that is current in the list and otherwise does
    // nothing.
    if (typed.isEmpty()) {
        const QModelIndex current = lvFiles->currentIndex();
        if (current.isValid() && m_model->isDir(current)) setFolder(m_model->filePath(current));
        return;
    }
    // Example: "../x.jpg" typed in "/data/sub" gives "/data/x.jpg".
    const QString path = QDir::cleanPath(QDir(m_folder).absoluteFilePath(typed));
    const QFileInfo info(path);
    if (info.isDir()) {
        // The name is cleared so a later OK doesn't resolve the folder's name again inside the new
        // folder.
        edtFileName->clear();
        setFolder(path);
        return;
    }
    if (!info.isFile()) {
        ui().warning(QStringLiteral("%1\nファイルが見つかりません。").arg(typed));
        return;
    }
    // Stored before accept() so that Execute's caller can read it through fileName().
    m_fileName = path;
    accept();
}

bool TOpenImageDialog::Execute() {
    // Cleared so that a cancelled run never leaves the previous run's choice in fileName().
    m_fileName.clear();
    return exec() == QDialog::Accepted;
}

// Sets the captions and puts the panel into its empty, Unavailable state.
void TOpenImageDialog::FormShow() {
    BrowseButton->setText(QStringLiteral("&Browse"));
    CatalogButton->setText(QStringLiteral("C&atalog"));
    PrevewSwitch->setText(QStringLiteral("&Show Preview"));
    PreviewContainer->setTitle(QStringLiteral("Image Information / Preview"));
    ImageInfoLabel1->setText(kUnavailable);
    ImageInfoLabel2->clear();
    ImageInfoLabel3->clear();
    m_preview.reset();
    m_thumbnail = Bitmap();
    PaintBox->update();
}

// Leaves the thumbnail and the preview alone; refresh and FormShow reset those themselves.
void TOpenImageDialog::showUnavailable() {
    ImageInfoLabel1->setText(kUnavailable);
    ImageInfoLabel2->clear();
    ImageInfoLabel3->clear();
}

// The panel for the selected file: cleared at once, filled when the picture and the
// thumbnail have arrived.
void TOpenImageDialog::refresh() {
    // Raised first, so a thumbnail still being rendered for an earlier entry is dropped in
    // thumbnailReady.
    ++m_generation;
    m_preview.reset();
    m_thumbnail = Bitmap();
    m_renderedThumbnail.reset();
    // With m_pending cleared, a late picture result for the old path no longer matches in
    // pictureReady.
    m_pending.clear();
    m_waitPicture = m_waitThumbnail = m_pictureOk = false;
    PaintBox->update();
    const QString path = selectedPath();
    // With the preview off, no entry, or a folder current, nothing is requested and panelRefreshed
    // is emitted at once, with both wait flags down.
    if (!PrevewSwitch->isChecked() || path.isEmpty() || !QFileInfo(path).isFile()) {
        showUnavailable();
        emit panelRefreshed();
        return;
    }
    ImageInfoLabel1->clear();
    ImageInfoLabel2->clear();
    ImageInfoLabel3->clear();
    m_pending = path;
    m_waitPicture = m_waitThumbnail = true;
    const int generation = m_generation;
    const bool upright = m_exifOrientation;
    // The pool task outlives no check: the QPointer turns null if the dialog is destroyed before
    // the result is posted.
    const QPointer<TOpenImageDialog> self(this);
    QThreadPool::globalInstance()->start([self, generation, path, upright] {
        auto thumbnail = renderPreviewThumbnail(path, upright);
        // A queued call on qApp runs the lambda on the main thread, where thumbnailReady may touch
        // widgets.
        QMetaObject::invokeMethod(
            qApp,
            [self, generation, thumbnail = std::move(thumbnail)] {
                if (self) self->thumbnailReady(generation, thumbnail);
            },
            Qt::QueuedConnection);
    });
    const PictureRequest request{path, PictureFit::FullSize, {}, m_exifOrientation};
    // A cached result is shown at once. finishRefresh then returns early, because the thumbnail
    // started above is still awaited. A null result leaves m_waitPicture up until pictureReady
    // delivers one for the pending path.
    if (const auto cached = m_pictures.request(kConsumer, request)) showPicture(*cached);
}

void TOpenImageDialog::pictureReady(const QString& consumer, const PictureResult& result) {
    // Results are matched by path, not by generation. If the same file is selected again, a result
    // from an earlier request for that path is accepted.
    if (consumer != kConsumer || !m_waitPicture || result.request.path != m_pending) return;
    showPicture(result);
}

void TOpenImageDialog::showPicture(const PictureResult& result) {
    m_waitPicture = false;
    m_pictureOk = result.ok();
    if (!m_pictureOk) {
        showUnavailable();
        finishRefresh();
        return;
    }
    // Kept as soon as it arrives, so Browse works before the thumbnail is ready.
    m_preview = result.bitmap;
    ImageInfoLabel1->setText(pixelSizeText(result.fullWidth, result.fullHeight));
    const QFileInfo info(result.request.path);
    if (info.exists()) {
        ImageInfoLabel2->setText(QString::fromStdString(fileSizeText(info.size())));
        ImageInfoLabel3->setText(
            info.lastModified().toLocalTime().toString(QStringLiteral("yyyy/MM/dd")));
    } else {
        ImageInfoLabel2->setText(QStringLiteral("0"));
        ImageInfoLabel3->setText(QStringLiteral("?\?/?\?/?\?"));
    }
    finishRefresh();
}

void TOpenImageDialog::thumbnailReady(int generation, std::shared_ptr<const Bitmap> thumbnail) {
    // Drops results of earlier refreshes and results arriving after a refresh that waits for
    // nothing.
    if (generation != m_generation || !m_waitThumbnail) return;
    m_waitThumbnail = false;
    // A null pointer stands for "no thumbnail" and still counts as arrived.
    m_renderedThumbnail = std::move(thumbnail);
    finishRefresh();
}

// Once both have arrived: the thumbnail is drawn only for a file that loaded as a picture.
void TOpenImageDialog::finishRefresh() {
    if (refreshing()) return;
    m_pending.clear();
    // A thumbnail of a file the picture service could not load is discarded, so the box stays
    // empty while the label says Unavailable.
    if (m_pictureOk && m_renderedThumbnail) m_thumbnail = *m_renderedThumbnail;
    m_renderedThumbnail.reset();
    PaintBox->update();
    emit panelRefreshed();
}

void TOpenImageDialog::PrevewSwitchClick() {
    // Turning the preview off clears the panel through refresh's early branch; turning it on loads
    // the current entry again.
    refresh();
}

void TOpenImageDialog::paintThumbnail() {
    // Called from eventFilter during PaintBox's own paint event, the only time a QPainter may be
    // opened on it.
    QPainter painter(PaintBox);
    const QRect box = PaintBox->rect();
    painter.fillRect(box, Qt::white);
    painter.setPen(Qt::black);
    // Shrunk by one pixel so the frame's right and bottom edges fall inside the widget.
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    if (PrevewSwitch->isChecked() && !m_thumbnail.isEmpty())
        painter.drawImage(3, 3, qimageView(m_thumbnail));
}

// A real-size window of the picture shown, without its menu and without zoom.
void TOpenImageDialog::BrowseButtonClick() {
    // Does nothing until a picture has loaded for the current entry.
    if (!m_preview) return;
    auto* form = new TPreviewForm(this);
    // The form is parented to this dialog and deletes itself when closed.
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->OpenRealSize(*m_preview, selectedPath());
}

void TOpenImageDialog::setCatalogueRunner(CatalogueRunner runner) {
    m_catalogue = std::move(runner);
    // The button is enabled only while a runner is set.
    CatalogButton->setEnabled(static_cast<bool>(m_catalogue));
}

void TOpenImageDialog::CatalogButtonClick() {
    // Emitted even when no runner is set.
    emit OnCatalogClick();
    if (!m_catalogue) return;
    if (m_takeTurns) hide();
    // The runner is called directly, so the dialog stays hidden until it returns.
    const bool backToMain = m_catalogue(this, m_folder);
    if (backToMain) {
        // reject() ends exec() with Rejected, so runOpenImageDialog returns an empty path.
        reject();
        return;
    }
    show();
}

bool TOpenImageDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == PaintBox && event->type() == QEvent::Paint) {
        paintThumbnail();
        // The paint event is consumed here; PaintBox draws nothing of its own.
        return true;
    }
    if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // Enter acts on the list's entry or the typed folder only; passed on, it would also
    // press OK with whatever name the name field holds.
    if (watched == lvFiles && enter) {
        activated(lvFiles->currentIndex());
        return true;
    }
    if (watched == edtFolder && enter) {
        folderEdited();
        return true;
    }
    // Backspace in the list goes to the parent folder, as in the usual file dialogs.
    if (watched == lvFiles && key == Qt::Key_Backspace) {
        goUp();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

QString runOpenImageDialog(QWidget* owner, const QString& title, const QString& folder,
                           const QString& filter, bool exifOrientation,
                           TOpenImageDialog::CatalogueRunner catalogue) {
    // Its own service, so that the main window's cache and requests are left alone.
    PictureService pictures(nullptr, std::size_t{128} << 20, 1);
    // Declared after the service, so it is destroyed first; it holds a reference to the service
    // until then.
    TOpenImageDialog dialog(owner, pictures, exifOrientation);
    dialog.setWindowTitle(title);
    dialog.setFilter(filter);
    dialog.setInitialDir(folder);
    dialog.setTakeTurns(true);
    dialog.setCatalogueRunner(std::move(catalogue));
    // fileName() is read only after an accepted run.
    return dialog.Execute() ? dialog.fileName() : QString();
}

}  // namespace olmo
