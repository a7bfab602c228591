// olmo-tool convert IN OUT [--quality N] [--progressive] [--colors 236] [--png-level N]
// [--interlace] [--filter N]: reads any registered format and writes the format that OUT's
// extension names.

#include <exception>

#include "Tool.h"
#include "codecs/Bmp.h"
#include "codecs/JpegImage.h"
#include "codecs/Picture.h"
#include "imaging/Errors.h"
#include "png/Streams.h"
#include "png/GLDPNGProperties.h"
#include "png/GLDPNGWriteStream.h"

namespace olmo::tool {

namespace {

void writeBmp(const Bitmap& bitmap, const std::string& path, const WriteOptions&) {
    saveBmpFile(bitmap, path);
}

void writeJpeg(const Bitmap& bitmap, const std::string& path, const WriteOptions& options) {
    writeFileBytes(path, JpegImage::encode(bitmap, options.quality, options.progressive));
}

// Every PNG property at its default except level, filter mode and interlacing.
void writePng(const Bitmap& bitmap, const std::string& path, const WriteOptions& options) {
    TMemoryStream out;
    TGLDPNGWriteStream writer(out);
    writer.Options = TGLDPNGWriteOptions::FromProperties(TGLDPNGProperties{});
    writer.Options.CompressionLevel = options.pngLevel;
    writer.Options.FilterMode = options.pngFilter;
    writer.Options.Interlaced = options.pngInterlace ? 1 : 0;
    writer.Encode(bitmap);
    writeFileBytes(path, out.Memory());
}

struct Writer {
    const char* extension;  // upper case
    PictureWriter write;
};

// One line per writable extension.
// clang-format off
const Writer kWriters[] = {
    {"BMP", writeBmp},
    {"JPG", writeJpeg},
    {"JPEG", writeJpeg},
    {"JPE", writeJpeg},
    {"PNG", writePng},
};
// clang-format on

bool isJpegExtension(const std::string& extension) {
    return extension == "JPG" || extension == "JPEG" || extension == "JPE";
}

// The picture reduced to at most 236 colours, an 8-bit bitmap with its palette. A JPEG file
// is decoded straight through libjpeg's quantiser; any other picture is first encoded as a
// quality-90 JPEG in memory and decoded back the same way, as the editor's reduction does.
Bitmap read236Colours(const std::string& path) {
    JpegImage jpeg;
    if (isJpegExtension(upperExtension(path))) {
        jpeg.loadFromFile(path);
    } else {
        Bitmap bitmap = readPicture(path);
        bitmap.convertTo24();
        jpeg.loadFromBytes(JpegImage::encode(bitmap));
    }
    return jpeg.decodeQuantized236();
}

}  // namespace

PictureWriter writerFor(const std::string& path) {
    const std::string extension = upperExtension(path);
    for (const Writer& w : kWriters)
        if (extension == w.extension) return w.write;
    return nullptr;
}

PictureWriter requireWriter(const std::string& out) {
    const PictureWriter write = writerFor(out);
    if (!write)
        throw UsageError("cannot write \"" + out + "\": the output extension must be one of " +
                         writableExtensions());
    return write;
}

Bitmap readPicture(const std::string& path) {
    Picture picture;
    picture.loadFromFile(path);
    return picture.toBitmap();
}

std::string writableExtensions() {
    std::string list;
    for (const Writer& w : kWriters) list += (list.empty() ? "" : ", ") + std::string(w.extension);
    return list;
}

int runConvert(Arguments args) {
    std::vector<std::string> files;
    WriteOptions options;
    bool reduce236 = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
            return args[++i];
        };
        if (a == "--quality") {
            options.quality = parseNumber(a, value(), 1, 100);
        } else if (a == "--progressive") {
            options.progressive = true;
        } else if (a == "--colors") {
            parseNumber(a, value(), 236, 236);
            reduce236 = true;
        } else if (a == "--png-level") {
            options.pngLevel = parseNumber(a, value(), 0, 9);
        } else if (a == "--interlace") {
            options.pngInterlace = true;
        } else if (a == "--filter") {
            options.pngFilter = parseNumber(a, value(), 0, 255);
        } else if (a.starts_with("--")) {
            throw UsageError("unknown option " + a);
        } else {
            files.push_back(a);
        }
    }
    if (files.size() != 2) throw UsageError("needs one input and one output file");
    const std::string& in = files[0];
    const std::string& out = files[1];
    const PictureWriter write = requireWriter(out);

    Bitmap bitmap;
    try {
        if (reduce236) {
            bitmap = read236Colours(in);
        } else {
            bitmap = readPicture(in);
        }
    } catch (const std::exception& e) {
        reportFailure(in, e.what());
        return kExitFailed;
    }
    try {
        write(bitmap, out, options);
    } catch (const std::exception& e) {
        reportFailure(out, e.what());
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace olmo::tool
