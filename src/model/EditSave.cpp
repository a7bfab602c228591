/*
 * Implements the editor's save flow. saveEditedPicture reads the settings, asks through UiPrompts
 * for a name and for leave to overwrite, and may offer a lossless JPEG turn. It then writes either
 * the turned bytes or the result of writeEditedPicture, and stores the chosen folder last.
 * writeEditedPicture encodes with the registry's writer and, for JPEG output, adds metadata read
 * afresh from the source file. A source that cannot be read only loses its metadata, while write
 * errors reach the caller as exceptions.
 */
#include "model/EditSave.h"

#include <QFile>
#include <QFileInfo>
#include <array>

#include "codecs/JpegMetadata.h"
#include "codecs/JpegTransform.h"
#include "codecs/Picture.h"
#include "imaging/Errors.h"
#include "model/UiPrompts.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"

namespace olmo {

namespace {

// The save dialog's title and the question asked before an existing file is replaced.
const QString kSaveTitle = QStringLiteral("名前を付けて保存");
const QString kOverwrite = QStringLiteral("同名のファイルが既に存在します。上書きしますか？");

const QString kConfirmCaption = QStringLiteral("確認");
const QString kLosslessPerfect = QStringLiteral(
    "回転と反転だけの編集です。JPEG のデータを直接回転して、画質を落とさずに保存しますか？");
const QString kLosslessTrim = QStringLiteral(
    "回転と反転だけの編集です。JPEG のデータを直接回転して画質を落とさずに保存できますが、"
    "画像の幅か高さが %1×%2 ピクセルのブロックの倍数でないため、右端か下端の半端なブロックが"
    "切り取られます。切り取って画質を落とさずに保存しますか？");

// Converts to the local 8-bit file name encoding QFile uses, so the path can go to the byte-level
// readers and writers.
std::string localPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// Compares descriptions rather than names, so any extension registered for the same format as
// "JPG" counts. It is false when either lookup fails.
bool isJpegWriter(const std::string& extension) {
    const WriterRegistry::Format* jpeg = WriterRegistry::instance().find("JPG");
    const WriterRegistry::Format* format = WriterRegistry::instance().find(extension);
    return format && jpeg && format->description == jpeg->description;
}

// Only three bytes are checked: the SOI marker FF D8 and the FF that starts the next marker.
bool looksLikeJpeg(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

// The source's metadata, or none when it is no JPEG or cannot be read any more (the file
// may have gone since it was opened; the picture is saved all the same).
JpegMetadata sourceMetadata(const std::string& sourceFile) {
    if (sourceFile.empty()) return {};
    try {
        const std::vector<std::uint8_t> bytes = readFileBytes(sourceFile);
        return looksLikeJpeg(bytes) ? readJpegMetadata(bytes) : JpegMetadata{};
    } catch (const ImageIoError&) {
        return {};
    }
}

// The folder a chosen path lies in, without a trailing separator except for the root.
QString folderOfChosen(const QString& chosen) {
    // absolutePath also resolves a relative choice against the current directory.
    return QFileInfo(chosen).absolutePath();
}

// When the picture is the edited JPEG turned or mirrored, offers to turn the file's data
// instead of encoding the pixels again (the answer No, also the default, keeps the encode).
// Returns the new file's bytes with the source's metadata, or nullopt to encode.
std::optional<std::vector<std::uint8_t>> offerLosslessTurn(const EditSaveRequest& request,
                                                           UiPrompts& prompts) {
    // Offered only for JPEG output with a lossless request. Orientation 1 is no change, and values
    // outside 1 ... 8 are no Exif orientation.
    if (request.format != SaveFormat::Jpeg || !request.lossless) return std::nullopt;
    const int orientation = request.lossless->orientation;
    if (orientation < 2 || orientation > 8) return std::nullopt;
    std::vector<std::uint8_t> source;
    bool perfect = false;
    JpegBlockSize block;
    try {
        source = readFileBytes(localPath(request.editedFile));
        if (!looksLikeJpeg(source)) return std::nullopt;
        // Found before the question is shown, so that the question can say whether edge blocks
        // will be cut off.
        perfect = losslessTurnIsPerfect(source, orientation);
        block = jpegBlockSize(source);
    } catch (const std::exception&) {
        return std::nullopt;  // gone or unreadable since it was opened: encode the pixels
    }
    const QString question =
        perfect ? kLosslessPerfect : kLosslessTrim.arg(block.width).arg(block.height);
    // Any answer but Yes falls back to encoding the pixels.
    if (prompts.messageBox(question, kConfirmCaption, UiPrompts::Icon::Question,
                           UiPrompts::Yes | UiPrompts::No, UiPrompts::No) != UiPrompts::Yes)
        return std::nullopt;
    // This call lies outside the try above, so if it throws the exception leaves offerLosslessTurn
    // and the save stops before anything is written.
    return turnJpegLossless(source, orientation, perfect ? Edges::Perfect : Edges::Trim);
}

}  // namespace

std::vector<std::uint8_t> turnJpegLossless(std::span<const std::uint8_t> source, int orientation,
                                           Edges edges) {
    const std::optional<LosslessJpeg> turned = transformJpegLossless(source, orientation, edges);
    // A nullopt from the transform becomes an exception, the same as for damaged data.
    if (!turned) throw InvalidImageError("the JPEG data cannot be turned without loss");
    // The metadata comes from the untouched source and is given the turned size, so a quarter turn
    // of 640×480 writes 480×640 into the pixel-size tags.
    return insertJpegMetadata(turned->bytes, readJpegMetadata(source), turned->width,
                              turned->height);
}

const SaveFormatInfo& saveFormatInfo(SaveFormat format) {
    // Indexed by SaveFormat's value, so the rows must follow the enum order Bmp, Jpeg, Png, Emf.
    static const std::array<SaveFormatInfo, 4> kInfo{{
        {QStringLiteral("BMPファイル(*.bmp)"), QStringLiteral(".BMP"), QStringLiteral(".bmp"),
         "BMP"},
        {QStringLiteral("JPEGファイル(*.jpg;*.jpeg)"), QStringLiteral(".JPG"),
         QStringLiteral(".jpg"), "JPG"},
        {QStringLiteral("PNGファイル(*.png)"), QStringLiteral(".PNG"), QStringLiteral(".png"),
         "PNG"},
        {QStringLiteral("Win32 Metafile(*.emf)"), QStringLiteral(".EMF"), QStringLiteral(".emf"),
         "EMF"},
    }};
    return kInfo[static_cast<std::size_t>(format)];
}

SaveSettings readSaveSettings(const SettingsFile& ini, SaveFormat format,
                              const QString& editedFile) {
    const SaveFormatInfo& info = saveFormatInfo(format);
    SaveSettings settings;
    // A true Convert/Ext picks the upper-case extension, ".JPG" rather than ".jpg".
    settings.extension = read(ini, keys::ConvertExt) ? info.upperExtension : info.lowerExtension;
    settings.startFolder = read(ini, keys::BrowseRotateDir);
    // An empty remembered folder falls back to the edited file's folder.
    if (settings.startFolder.isEmpty()) settings.startFolder = QFileInfo(editedFile).absolutePath();

    WriteOptions& o = settings.options;
    switch (format) {
        case SaveFormat::Bmp:
            // Any value but 0 reduces here (the options dialog only shows 1 as checked).
            o.reduceTo236 = ini.ReadFlagNonZero(QString::fromLatin1(keys::ColorBit.section),
                                                QString::fromLatin1(keys::ColorBit.key), false);
            break;
        case SaveFormat::Jpeg:
            // Only the low byte is kept: a stored 356 gives 100 (356 & 0xFF).
            o.jpegQuality = read(ini, keys::JpegCompress) & 0xFF;
            o.jpegProgressive = read(ini, keys::JpegProgressive);
            break;
        case SaveFormat::Png:
            o.pngLevel = read(ini, keys::PngLevel);
            o.pngFilter = 0;
            // The stored number goes to the encoder, which interlaces for anything but 0.
            o.pngInterlace =
                read(ini, IntKey{keys::PngInterlace.section, keys::PngInterlace.key, 0}) != 0;
            o.reduceTo236 = read(ini, keys::PngColor);
            break;
        case SaveFormat::Emf:
            break;
    }
    return settings;
}

QString proposedSaveName(const QString& editedFile, const QString& extension) {
    const QString name = QFileInfo(editedFile).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    // "IMG.1.jpg" with ".png" gives "_IMG.1.png", "photo" gives "_photo.png", and ".x" gives
    // "_.png".
    return u'_' + (dot >= 0 ? name.left(dot) : name) + extension;
}

QString finalSaveName(const QString& chosen, const QString& extension) {
    const QString name = QFileInfo(chosen).fileName();
    // Only the file name part is checked, so a dot in a folder name does not count: "a.b/pic"
    // becomes "a.b/pic.jpg", while "pic.txt" stays as chosen.
    return name.contains(u'.') ? chosen : chosen + extension;
}

void writeEditedPicture(const Bitmap& picture, const std::string& path,
                        const std::string& writerExtension, const WriteOptions& options,
                        const std::string& sourceFile) {
    const WriterRegistry::Format* format = WriterRegistry::instance().find(writerExtension);
    if (!format) throw ImageContractError("no writer is registered for " + writerExtension);
    std::vector<std::uint8_t> bytes = encodePicture(*format, picture, options);
    // Decided by the output format. Metadata is added only when the output is JPEG, the source is
    // a readable JPEG and it has some.
    if (isJpegWriter(writerExtension)) {
        const JpegMetadata metadata = sourceMetadata(sourceFile);
        if (!metadata.isEmpty())
            bytes = insertJpegMetadata(bytes, metadata, picture.width(), picture.height());
    }
    writeFileBytes(path, bytes);
}

QString saveEditedPicture(const EditSaveRequest& request, UiPrompts& prompts, SettingsFile& ini) {
    // A null picture is the caller's error and is thrown before any dialog opens.
    if (!request.picture) throw ImageContractError("saveEditedPicture needs a picture");
    const SaveFormatInfo& info = saveFormatInfo(request.format);
    const SaveSettings settings = readSaveSettings(ini, request.format, request.editedFile);

    const QString proposal =
        settings.startFolder + u'/' + proposedSaveName(request.editedFile, settings.extension);
    const QString chosen = prompts.saveFile(kSaveTitle, proposal, info.filter);
    // An empty choice means the dialog was cancelled: nothing is written or stored.
    if (chosen.isEmpty()) return {};
    const QString target = finalSaveName(chosen, settings.extension);
    // Existence is tested on the final name, so choosing "pic" with ".jpg" still asks when
    // "pic.jpg" exists.
    if (QFileInfo::exists(target) && prompts.confirm(kOverwrite) != UiPrompts::Yes) return {};

    // Asked only once the name and the overwrite question are settled; declining still writes the
    // file, by encoding.
    const std::optional<std::vector<std::uint8_t>> lossless = offerLosslessTurn(request, prompts);
    const auto writeFile = [&] {
        if (lossless)
            writeFileBytes(localPath(target), *lossless);
        else
            writeEditedPicture(*request.picture, localPath(target), info.writer, settings.options,
                               localPath(request.editedFile));
    };
    // When the write throws, the folder setting below is never reached, so only a written file
    // updates it.
    if (request.whileWriting)
        request.whileWriting(writeFile);
    else
        writeFile();
    // Uses the chosen name's folder; it matches target's, because finalSaveName only appends to
    // the file name.
    write(ini, keys::BrowseRotateDir, folderOfChosen(chosen));
    return target;
}

QString saveEditedPicture(const EditSaveRequest& request) {
    SettingsFile ini;
    return saveEditedPicture(request, prompts(), ini);
}

}  // namespace olmo
