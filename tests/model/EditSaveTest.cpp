// Saving the editor's picture: the save flow's proposal, extension and overwrite rules, the
// formats and options each setting gives, and failed writes that must leave every existing
// file as it was.

#include "model/EditSave.h"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <set>

#include "codecs/Bmp.h"
#include "codecs/ExifOrientation.h"
#include "codecs/JpegImage.h"
#include "codecs/JpegMetadata.h"
#include "codecs/JpegTransform.h"
#include "codecs/Picture.h"
#include "imaging/Errors.h"
#include "imaging/Orientation.h"
#include "png/GLDPNG.h"
#include "settings/SettingsFile.h"
#include "support/Mount.h"
#include "support/ScriptedUiServices.h"
#include "support/TestFiles.h"

namespace olmo {
namespace {

using olmo::testing::Mount;

using Bytes = std::vector<std::uint8_t>;

// Converts a Qt path to the local 8-bit file-name encoding, for the codec functions that take
// std::string paths.
std::string local(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

Bytes bytesOf(const QString& path) {
    const QByteArray b = testing::get(path);
    return {b.begin(), b.end()};
}

// Many colours, so the 236-colour reduction has work to do.
Bitmap colourful(int w = 64, int h = 48) {
    // The channel values wrap on the cast to 8 bits. For 64 x 48, x*4 reaches 252 and y*5 reaches
    // 235, while x*y goes up to 2961 and is masked to its low byte.
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = b.scanLine(y) + 3 * x;
            p[0] = static_cast<std::uint8_t>(x * 4);
            p[1] = static_cast<std::uint8_t>(y * 5);
            p[2] = static_cast<std::uint8_t>((x * y) & 0xFF);
        }
    return b;
}

// Counts distinct byte values over the first width bytes of each row. That is the number of
// palette indices in use, and it is meaningful only for an 8-bit bitmap.
std::size_t usedIndices(const Bitmap& b) {
    std::set<std::uint8_t> used;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) used.insert(b.scanLine(y)[x]);
    return used.size();
}

// A PNG file without its tIME chunk, which records the moment of writing.
Bytes withoutTime(Bytes png) {
    // Chunks start after the 8-byte PNG signature. Each chunk is a 4-byte big-endian length, a
    // 4-byte type, the data and a 4-byte CRC, hence 12 plus the length.
    std::size_t at = 8;
    while (at + 12 <= png.size()) {
        const std::size_t length =
            (std::size_t{png[at]} << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
        // Only the first tIME chunk is removed. If there is none, the bytes come back unchanged.
        if (std::equal(png.begin() + static_cast<long>(at) + 4,
                       png.begin() + static_cast<long>(at) + 8, "tIME")) {
            png.erase(png.begin() + static_cast<long>(at),
                      png.begin() + static_cast<long>(at + 12 + length));
            break;
        }
        at += 12 + length;
    }
    return png;
}

Bytes encodedPng(const Bitmap& b, const WriteOptions& o) {
    // Gives the expected bytes: the PNG writer registered in SetUp, run with the given options,
    // minus the timestamp chunk so two encodings can compare equal.
    return withoutTime(encodePicture(*WriterRegistry::instance().find("PNG"), b, o));
}

class EditSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Deleting the default settings file means each test starts with no stored options and no
        // remembered folder.
        QFile::remove(SettingsFile::defaultPath());
        registerCoreWriters(WriterRegistry::instance());
        registerPngWriter(WriterRegistry::instance());
        ASSERT_TRUE(tmp.isValid());
        source = tmp.filePath("IMG_0001.JPG");
        // The source is a real JPEG of 80 x 60 at quality 90, so it can be decoded and turned.
        testing::put(source, QByteArray(reinterpret_cast<const char*>(sourceBytes.data()),
                                        static_cast<qsizetype>(sourceBytes.size())));
    }
    void TearDown() override { QFile::remove(SettingsFile::defaultPath()); }

    // One save command with the given answers queued already.
    QString save(SaveFormat format) {
        // A fresh SettingsFile on each call reads whatever earlier saves stored. The answers must
        // be queued beforehand, because the scripted UI replies in order.
        SettingsFile ini;
        return saveEditedPicture({format, &picture, source, std::nullopt, {}}, ui, ini);
    }
    UiCall lastDialog() const {
        const auto calls = ui.calls(UiCall::Kind::SaveFile);
        // Returns an empty call when no save dialog was shown.
        return calls.empty() ? UiCall{} : calls.back();
    }
    static QString rotateDir() {
        // "-" is the fallback when no folder has been stored.
        return SettingsFile().ReadString("BrowseFolder", "Rotate_Dir", "-");
    }

    QTemporaryDir tmp;
    ScriptedUiServices ui;
    Bitmap picture = colourful();
    Bytes sourceBytes = JpegImage::encode(colourful(80, 60), 90);
    QString source;
};

TEST_F(EditSaveTest, WithoutSettingsEachFormatUsesItsDefaults) {
    struct Case {
        SaveFormat format;
        const char* proposal;
        const char* filter;
    };
    const Case cases[] = {
        {SaveFormat::Bmp, "_IMG_0001.bmp", "BMPファイル(*.bmp)"},
        {SaveFormat::Jpeg, "_IMG_0001.jpg", "JPEGファイル(*.jpg;*.jpeg)"},
        {SaveFormat::Png, "_IMG_0001.png", "PNGファイル(*.png)"},
        {SaveFormat::Emf, "_IMG_0001.emf", "Win32 Metafile(*.emf)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proposal);
        const QString proposed = tmp.path() + "/" + c.proposal;
        ui.answerPath(proposed);
        // Answering with the proposal itself writes the file under the proposed name, "_" plus the
        // source's base name plus the format's extension.
        EXPECT_EQ(save(c.format), proposed);
        EXPECT_EQ(lastDialog().initial, proposed);  // starts in the edited file's folder
        EXPECT_EQ(lastDialog().filter, QString::fromUtf8(c.filter));
        EXPECT_EQ(rotateDir(), tmp.path());
    }
    // BMP at 24 bits, unchanged.
    const Bitmap bmp = loadBmpFile(local(tmp.filePath("_IMG_0001.bmp")));
    EXPECT_EQ(bmp.pixelFormat(), PixelFormat::pf24bit);
    EXPECT_EQ(encodeBmp(bmp), encodeBmp(picture));
    // JPEG at quality 80, baseline (the source has no metadata to carry).
    EXPECT_EQ(bytesOf(tmp.filePath("_IMG_0001.jpg")), JpegImage::encode(picture, 80, false));
    // PNG at level 1, adaptive filters, not interlaced, full colour.
    EXPECT_EQ(withoutTime(bytesOf(tmp.filePath("_IMG_0001.png"))),
              encodedPng(picture, WriteOptions{}));
    // Byte 25 is the IHDR colour type: 8 signature bytes, 4 length, 4 type, 4 width, 4 height and
    // 1 bit depth come before it.
    EXPECT_EQ(bytesOf(tmp.filePath("_IMG_0001.png"))[25], 2);  // truecolour
    EXPECT_TRUE(ui.messageTexts().isEmpty());
}

TEST_F(EditSaveTest, StoredOptionsAndUpperCaseExtensions) {
    {
        SettingsFile ini;
        ini.WriteInteger("Convert", "Ext", 1);
        ini.WriteInteger("Color", "Bit", 2);          // any non-zero value reduces
        // 0x155 is 341; only its low byte 0x55, which is 85, shows up as the quality in the
        // expected JPEG below.
        ini.WriteInteger("JPEG", "Compress", 0x155);  // the low byte is the quality: 85
        ini.WriteInteger("JPEG", "Progressive", 1);
        ini.WriteInteger("PNG", "Level", 15);  // the encoder's default level
        ini.WriteInteger("PNG", "Interlace", 1);
        ini.WriteInteger("PNG", "Color", 1);
    }
    // Names typed without an extension get the upper-case one.
    for (const char* name : {"a", "b", "c"}) ui.answerPath(tmp.filePath(name));
    // Each answer is taken by the next save in turn. "a" has no extension, so the stored extension
    // setting adds ".BMP".
    EXPECT_EQ(save(SaveFormat::Bmp), tmp.filePath("a.BMP"));
    EXPECT_EQ(lastDialog().initial, tmp.filePath("_IMG_0001.BMP"));
    EXPECT_EQ(save(SaveFormat::Jpeg), tmp.filePath("b.JPG"));
    EXPECT_EQ(lastDialog().initial, tmp.filePath("_IMG_0001.JPG"));
    EXPECT_EQ(save(SaveFormat::Png), tmp.filePath("c.PNG"));
    EXPECT_EQ(lastDialog().initial, tmp.filePath("_IMG_0001.PNG"));

    const Bitmap bmp = loadBmpFile(local(tmp.filePath("a.BMP")));
    EXPECT_EQ(bmp.pixelFormat(), PixelFormat::pf8bit);
    EXPECT_LE(usedIndices(bmp), 236u);
    EXPECT_EQ(bytesOf(tmp.filePath("b.JPG")), JpegImage::encode(picture, 85, true));
    EXPECT_TRUE(JpegImage(bytesOf(tmp.filePath("b.JPG"))).isProgressive());
    const Bytes png = bytesOf(tmp.filePath("c.PNG"));
    EXPECT_EQ(png[25], 3);  // a palette picture
    // Byte 28 is the IHDR interlace method, three bytes after the colour type.
    EXPECT_EQ(png[28], 1);  // Adam7
    WriteOptions o;
    o.pngLevel = 15;
    o.pngInterlace = true;
    o.reduceTo236 = true;
    // The stored settings are mirrored in WriteOptions, so the file can be compared byte for byte
    // with a direct encode.
    EXPECT_EQ(withoutTime(png), encodedPng(picture, o));
    // A registry holding only the PNG reader decodes the written file, confirming that its palette
    // stays within 236 entries.
    PictureRegistry readers;
    registerPngFormat(readers);
    Picture read;
    read.loadFromMemory(png, "PNG", readers);
    EXPECT_LE(read.toBitmap().palette().size(), 236u);
}

TEST_F(EditSaveTest, AnyTypedExtensionKeepsTheFormat) {
    ui.answerPath(tmp.filePath("picture.txt"));
    // A typed extension is kept even when it does not match, and the content is still a BMP.
    EXPECT_EQ(save(SaveFormat::Bmp), tmp.filePath("picture.txt"));
    EXPECT_FALSE(QFile::exists(tmp.filePath("picture.txt.bmp")));
    EXPECT_EQ(loadBmpFile(local(tmp.filePath("picture.txt"))).width(), picture.width());
}

TEST_F(EditSaveTest, CancelAndNoWriteNothingAndKeepTheFolder) {
    const QString other = tmp.filePath("other");
    ASSERT_TRUE(QDir().mkpath(other));
    testing::put(other + "/x.png", "old");
    ui.answerPath(QString());  // the dialog cancelled
    ui.answerPath(other + "/x.png");
    ui.answerButton(UiPrompts::No);
    // The first save is cancelled at the dialog and the second is refused at the overwrite
    // question. Only the second shows a message, so exactly one text is recorded.
    EXPECT_EQ(save(SaveFormat::Png), QString());
    EXPECT_EQ(save(SaveFormat::Png), QString());
    EXPECT_EQ(ui.messageTexts(), QStringList{"同名のファイルが既に存在します。上書きしますか？"});
    EXPECT_EQ(ui.calls(UiCall::Kind::MessageBox).front().caption, "確認");
    EXPECT_EQ(testing::get(other + "/x.png"), "old");
    // Nothing was written, so no folder is remembered.
    EXPECT_EQ(rotateDir(), "-");
    EXPECT_EQ(testing::names(other), QStringList{"x.png"});
}

TEST_F(EditSaveTest, YesReplacesTheSourceItselfAndTheNextDialogStartsInTheLastFolder) {
    const QString other = tmp.filePath("other");
    ASSERT_TRUE(QDir().mkpath(other));
    ui.answerPath(source);
    ui.answerButton(UiPrompts::Yes);
    ui.answerPath(other + "/copy.bmp");
    ui.answerPath(QString());
    // Saving over the source itself needs the Yes answer. The second save goes to a new file, so
    // no question is asked and no button is queued for it.
    EXPECT_EQ(save(SaveFormat::Jpeg), source);
    EXPECT_EQ(JpegImage(bytesOf(source)).fullWidth(), picture.width());
    EXPECT_EQ(save(SaveFormat::Bmp), other + "/copy.bmp");
    EXPECT_EQ(rotateDir(), other);
    // The empty third answer cancels this save, but its dialog has already opened in the folder of
    // the last successful save.
    save(SaveFormat::Png);
    EXPECT_EQ(lastDialog().initial, other + "/_IMG_0001.png");
    // The JPEG replaced the source in place, so only IMG_0001.JPG is in the folder.
    EXPECT_EQ(testing::names(tmp.path()), QStringList{"IMG_0001.JPG"});  // no temporary left
}

TEST_F(EditSaveTest, JpegFromAJpegSourceKeepsItsExifUpright) {
    // The source carries Exif with Orientation 6; the saved picture is stored upright.
    const Bytes exif = {'E',  'x',  'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                        0x12, 0x01, 3,   0,   1, 0, 0,   0,   6,  0, 0, 0, 0, 0, 0, 0};
    // The block is spliced in after the first two bytes as an APP1 segment. Its length field
    // counts its own two bytes: 32 + 2 = 34.
    Bytes withExif(sourceBytes.begin(), sourceBytes.begin() + 2);
    withExif.insert(withExif.end(), {0xFF, 0xE1, 0, static_cast<std::uint8_t>(exif.size() + 2)});
    withExif.insert(withExif.end(), exif.begin(), exif.end());
    withExif.insert(withExif.end(), sourceBytes.begin() + 2, sourceBytes.end());
    testing::put(source, QByteArray(reinterpret_cast<const char*>(withExif.data()),
                                    static_cast<qsizetype>(withExif.size())));
    ASSERT_EQ(readExifOrientation(withExif), 6);

    ui.answerPath(tmp.filePath("out.jpg"));
    save(SaveFormat::Jpeg);
    const Bytes saved = bytesOf(tmp.filePath("out.jpg"));
    // The Exif block keeps its size but reads orientation 1, and the width matches the shown
    // picture. The pixels are stored as shown, not turned a second time.
    EXPECT_EQ(readJpegMetadata(saved).exif.size(), exif.size());
    EXPECT_EQ(readExifOrientation(saved), 1);
    EXPECT_EQ(JpegImage(saved).fullWidth(), picture.width());
    // A PNG carries none of it.
    ui.answerPath(tmp.filePath("out.png"));
    save(SaveFormat::Png);
    EXPECT_EQ(withoutTime(bytesOf(tmp.filePath("out.png"))), encodedPng(picture, WriteOptions{}));
}

// Real faults: a read-only mount and a full disk. The old file must stay byte for byte,
// also when it is the edited source, and the folder must not be remembered.
TEST_F(EditSaveTest, FailedWritesLeaveTheOldFileAndTheFolderSetting) {
    enum class Fault { ReadOnly, FullDisk };
    for (const Fault fault : {Fault::ReadOnly, Fault::FullDisk}) {
        SCOPED_TRACE(fault == Fault::ReadOnly ? "read-only folder" : "full disk");
        QTemporaryDir dir;
        const QString real = dir.filePath("real");
        const QString view = dir.filePath("view");
        ASSERT_TRUE(QDir().mkpath(real) && QDir().mkpath(view));
        Mount mount;
        QString folder;
        if (fault == Fault::ReadOnly) {
            // The read-only case copies the source into real and binds it read-only at view, so
            // writes through view fail.
            testing::put(real + "/IMG_0001.JPG", testing::get(source));
            if (!mount.readOnlyBind(real, view)) {
                // Without permission to mount, the case is skipped rather than failed.
                if (errno == EPERM) GTEST_SKIP() << "mounting is not allowed here";
                FAIL() << "a read-only bind mount is needed";
            }
            folder = view;
        } else {
            if (!mount.tmpfs(view, "size=32k")) {
                if (errno == EPERM) GTEST_SKIP() << "mounting is not allowed here";
                FAIL() << "a small tmpfs is needed";
            }
            folder = view;
            testing::put(folder + "/IMG_0001.JPG", testing::get(source));
            // Fill the disk.
            QFile filler(folder + "/filler");
            // Unbuffered writes reach the file at once, so the loop ends at the first short write,
            // when the 32 KiB tmpfs is full.
            ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray block(1024, 'x');
            while (filler.write(block) == block.size()) {
            }
        }
        const QString edited = folder + "/IMG_0001.JPG";
        const QByteArray old = testing::get(edited);
        ASSERT_FALSE(old.isEmpty());
        // At 24 bits a 400 x 300 BMP needs 1200 x 300 = 360000 bytes of pixels, far beyond 32 KiB.
        const Bitmap big = colourful(400, 300);  // larger than any space left

        // The JPEG save replaces the source itself after Yes, and the BMP save targets a new file.
        // Both must throw ImageIoError.
        ui.answerPath(edited);  // over the source itself
        ui.answerButton(UiPrompts::Yes);
        ui.answerPath(folder + "/new.bmp");
        SettingsFile ini;
        for (SaveFormat f : {SaveFormat::Jpeg, SaveFormat::Bmp})
            EXPECT_THROW(saveEditedPicture({f, &big, edited, std::nullopt, {}}, ui, ini),
                         ImageIoError);
        EXPECT_EQ(testing::get(edited), old);
        EXPECT_FALSE(QFile::exists(folder + "/new.bmp"));
        QStringList expected{"IMG_0001.JPG"};
        // The filler exists only on the full disk, so it is the one extra name allowed there.
        if (fault == Fault::FullDisk) expected << "filler";
        EXPECT_EQ(testing::names(folder), expected);
        EXPECT_EQ(rotateDir(), "-");
    }
}

TEST_F(EditSaveTest, NamesFromTheEditedFile) {
    struct Case {
        const char* edited;
        const char* extension;
        const char* proposal;
    };
    const Case cases[] = {
        {"/p/IMG_0001.JPG", ".bmp", "_IMG_0001.bmp"},
        {"/p/archive.tar.jpeg", ".png", "_archive.tar.png"},
        {"/p.d/noext", ".JPG", "_noext.JPG"},
        {"/p/.hidden", ".bmp", "_.bmp"},
    };
    // Only the last extension of the name is swapped. A dot in a folder name does not count. A
    // name starting with a dot is treated as all extension, so ".hidden" leaves an empty base,
    // "_.bmp".
    for (const Case& c : cases)
        EXPECT_EQ(proposedSaveName(c.edited, c.extension), c.proposal) << c.edited;
    // An extension is appended only when the file name has none. A trailing dot or any existing
    // extension, even one that does not match the format, leaves the name as typed.
    EXPECT_EQ(finalSaveName("/a.b/name", ".png"), "/a.b/name.png");
    EXPECT_EQ(finalSaveName("/a/name.", ".png"), "/a/name.");
    EXPECT_EQ(finalSaveName("/a/name.JPEG", ".png"), "/a/name.JPEG");
}

}  // namespace
}  // namespace olmo

namespace olmo {
namespace {

// A JPEG edited by turns alone: the save offers to turn its data (No by default).
TEST_F(EditSaveTest, LosslessTurnIsOfferedAndNoKeepsTheEncode) {
    // The source is 80 x 60 at 4:2:0, in blocks of 16 x 16: 80 is whole, 60 is not.
    const auto shownAs = [&](int orientation) {
        // Rebuilds what the editor would show: the decoded source turned to the given orientation.
        Bitmap b = JpegImage(sourceBytes).decode();
        orientBitmap(b, orientation);
        return b;
    };
    const auto saveTurned = [&](const QString& name, SaveFormat format, int orientation,
                                std::optional<UiPrompts::Button> answer) {
        SettingsFile ini;
        // Clearing the calls first means every later check sees only this save's dialogs and
        // messages. A button is queued only when a question is expected.
        ui.clearCalls();
        ui.answerPath(tmp.filePath(name));
        if (answer) ui.answerButton(*answer);
        const Bitmap shown = shownAs(orientation);
        saveEditedPicture({format, &shown, source, LosslessTurn{orientation}, {}}, ui, ini);
        return bytesOf(tmp.filePath(name));
    };

    // Clockwise moves the bottom edge (60 high) to the left: its partial blocks would go.
    const Bytes encoded = saveTurned("encoded.jpg", SaveFormat::Jpeg, 6, UiPrompts::No);
    const auto boxes = ui.calls(UiCall::Kind::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].defaultButton, UiPrompts::No);
    EXPECT_EQ(boxes[0].buttons, UiPrompts::Yes | UiPrompts::No);
    EXPECT_TRUE(boxes[0].text.contains("16×16")) << boxes[0].text.toStdString();
    // No falls back to an ordinary encode of the shown picture at quality 80, baseline.
    EXPECT_EQ(encoded, JpegImage::encode(shownAs(6), 80, false));

    // Yes writes the turned data, trimmed to whole blocks.
    JpegImage trimmed(saveTurned("trimmed.jpg", SaveFormat::Jpeg, 6, UiPrompts::Yes));
    // Turned clockwise, the 60 rows become the width. They are trimmed to 3 whole blocks of 16, so
    // 48 wide and 80 high.
    EXPECT_EQ(trimmed.fullWidth(), 48);
    EXPECT_EQ(trimmed.fullHeight(), 80);

    // Anticlockwise moves the right edge (80 wide, whole): asked without a word on blocks.
    const Bytes perfect = saveTurned("perfect.jpg", SaveFormat::Jpeg, 8, UiPrompts::Yes);
    EXPECT_FALSE(ui.messageTexts().front().contains("×"));
    EXPECT_EQ(perfect, transformJpegLossless(sourceBytes, 8, Edges::Perfect)->bytes);
    // A perfect turn loses nothing: the width is the source's full 60.
    EXPECT_EQ(JpegImage(perfect).fullWidth(), 60);

    // Other formats and an unturned picture are never asked about.
    saveTurned("x.png", SaveFormat::Png, 8, std::nullopt);
    saveTurned("same.jpg", SaveFormat::Jpeg, 1, std::nullopt);
    // Because calls are cleared on each save, this sees only the unturned JPEG save.
    EXPECT_TRUE(ui.messageTexts().isEmpty());
}

}  // namespace
}  // namespace olmo
