#pragma once
// Saving the editor's displayed picture: the one flow behind its BMP, JPEG, PNG and EMF save
// commands.
//
// A save command reads its settings afresh (extension case, start folder, the format's
// options), proposes "_" + the edited file's name with the format's extension, lets the user
// choose a name in the save dialog, asks before replacing an existing file, writes the file
// and only then remembers its folder. Writing goes through the writer registry and the
// atomic replace: a file that cannot be written (read-only folder, full disk) leaves any
// file of that name exactly as it was, the edited source included, and the error is thrown
// to the caller's general handler.
//
// A JPEG saved from a JPEG source keeps the source's Exif (APP1) and ICC profile (APP2)
// segments; the Exif orientation is set to 1 (the pixels are saved as displayed) and the
// pixel-size tags give the saved size.

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "codecs/JpegTransform.h"
#include "codecs/WriterRegistry.h"
#include "imaging/Bitmap.h"

namespace olmo {

class SettingsFile;
class UiPrompts;

enum class SaveFormat { Bmp, Jpeg, Png, Emf };

// The save dialog's filter, the extension in both cases and the registry's writer name.
struct SaveFormatInfo {
    QString filter;          // "BMPファイル(*.bmp)"
    QString upperExtension;  // ".BMP"
    QString lowerExtension;  // ".bmp"
    const char* writer;      // the writer registry's extension, "BMP"
};
const SaveFormatInfo& saveFormatInfo(SaveFormat format);

// What one save command reads from the settings file.
struct SaveSettings {
    QString extension;    // ".bmp" or ".BMP" by Convert/Ext
    QString startFolder;  // BrowseFolder/Rotate_Dir, by default the edited file's folder
    WriteOptions options;
};
SaveSettings readSaveSettings(const SettingsFile& ini, SaveFormat format,
                              const QString& editedFile);

// "_" + the edited file's name with everything from its last "." replaced by extension (a
// name without "." gets extension appended).
QString proposedSaveName(const QString& editedFile, const QString& extension);
// The chosen name as it is when it has any extension, else with extension appended.
QString finalSaveName(const QString& chosen, const QString& extension);

// A lossless alternative for JPEG output: the displayed picture is the edited JPEG file's
// stored pixels after nothing but quarter turns and mirrors. orientation is that whole change
// as an Exif Orientation value (see imaging/Orientation.h: orientBitmap of the stored pixels
// with it gives the displayed picture). For 2 ... 8 the JPEG save asks, after the name and
// the overwrite question, whether to turn the file's compressed data instead of encoding the
// pixels again (default No: the pixels are encoded as usual). When partial blocks at an edge
// cannot be turned intact the question says that they will be cut off; Yes then trims them.
// The metadata is kept as for an encoded JPEG.
struct LosslessTurn {
    int orientation = 1;
};

// The JPEG source's compressed data changed by orientation (1 ... 8) without decoding, with
// its metadata kept as for an encoded JPEG. Throws InvalidImageError for data that is no
// JPEG or is damaged, and for Edges::Perfect with a partial edge block in the way.
std::vector<std::uint8_t> turnJpegLossless(std::span<const std::uint8_t> source, int orientation,
                                           Edges edges);

struct EditSaveRequest {
    SaveFormat format = SaveFormat::Bmp;
    // The displayed picture: the last rebuild, or the picture as loaded.
    const Bitmap* picture = nullptr;
    // The edited file's path (proposal, start folder, metadata to keep).
    QString editedFile;
    // Set by the editor when its edit state holds only turns and mirrors.
    std::optional<LosslessTurn> lossless;
    // Runs the writing step (after the dialog and the question); a window wraps it in its
    // busy cursor. Unset: the step just runs.
    std::function<void(const std::function<void()>& write)> whileWriting;
};

// Runs the whole flow with the given prompts and settings file. Returns the path written, or
// an empty string when the user cancelled or declined to overwrite (nothing is written then
// and no setting changes). Throws ImageIoError when the file cannot be written,
// InvalidImageError when the picture cannot be encoded (an empty picture), and
// SettingsWriteError when the folder cannot be remembered (the file is written by then).
QString saveEditedPicture(const EditSaveRequest& request, UiPrompts& prompts, SettingsFile& ini);
// The same with the installed prompts and the program's settings file.
QString saveEditedPicture(const EditSaveRequest& request);

// Writes the picture to path in the registry's format for writerExtension ("BMP", "JPG",
// "PNG", "EMF") with the options, keeping the source's JPEG metadata as described above when
// both are JPEG (sourceFile may be empty). No question is asked; an existing file is replaced
// only once the new one is complete. Throws as saveEditedPicture. olmo-tool uses it too.
void writeEditedPicture(const Bitmap& picture, const std::string& path,
                        const std::string& writerExtension, const WriteOptions& options,
                        const std::string& sourceFile);

}  // namespace olmo
