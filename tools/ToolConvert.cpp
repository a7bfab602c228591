// olmo-tool convert IN OUT [--quality N] [--progressive] [--colors 236] [--png-level N]
// [--interlace] [--filter N]: reads any registered format and writes the format that OUT's
// extension names.

#include <exception>
#include <utility>

#include "Tool.h"
#include "codecs/JpegImage.h"
#include "codecs/Picture.h"
#include "codecs/WriterRegistry.h"
#include "imaging/Errors.h"

namespace olmo::tool {

namespace {

// The picture reduced to at most 236 colours, an 8-bit bitmap with its palette. A JPEG file
// is decoded straight through libjpeg's quantiser; any other picture is first encoded as a
// quality-90 JPEG in memory and decoded back the same way, as the editor's reduction does.
Bitmap read236Colours(const std::string& path) {
    if (!isJpegExtension(upperExtension(path))) return ReduceTo236Colours(readPicture(path));
    JpegImage jpeg;
    jpeg.loadFromFile(path);
    return jpeg.decodeQuantized236();
}

}  // namespace

bool isJpegExtension(const std::string& extension) {
    return extension == "JPG" || extension == "JPEG" || extension == "JPE";
}

bool parseWriteOption(Arguments args, std::size_t& i, WriteOptions& options) {
    const std::string& a = args[i];
    auto value = [&]() -> const std::string& {
        if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
        return args[++i];
    };
    if (a == "--quality") {
        options.jpegQuality = parseNumber(a, value(), 1, 100);
    } else if (a == "--progressive") {
        options.jpegProgressive = true;
    } else if (a == "--colors") {
        parseNumber(a, value(), 236, 236);
        options.reduceTo236 = true;
    } else if (a == "--png-level") {
        options.pngLevel = parseNumber(a, value(), 0, 9);
    } else if (a == "--interlace") {
        options.pngInterlace = true;
    } else if (a == "--filter") {
        options.pngFilter = parseNumber(a, value(), 0, 255);
    } else {
        return false;
    }
    return true;
}

const WriterRegistry::Format* writerFor(const std::string& path) {
    return WriterRegistry::instance().forPath(path);
}

const WriterRegistry::Format& requireWriter(const std::string& out) {
    const WriterRegistry::Format* writer = writerFor(out);
    if (!writer)
        throw UsageError("cannot write \"" + out + "\": the output extension must be one of " +
                         writableExtensions());
    return *writer;
}

Bitmap readPicture(const std::string& path) {
    Picture picture;
    picture.loadFromFile(path);
    return picture.toBitmap();
}

std::string writableExtensions() {
    std::string list;
    for (const WriterRegistry::Format& f : WriterRegistry::instance().formats())
        list += (list.empty() ? "" : ", ") + f.extension;
    return list;
}

int runConvert(Arguments args) {
    std::vector<std::string> files;
    WriteOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (parseWriteOption(args, i, options)) continue;
        if (a.starts_with("--")) throw UsageError("unknown option " + a);
        files.push_back(a);
    }
    // The reduction happens on reading here, so that a JPEG goes through libjpeg's quantiser.
    const bool reduce236 = std::exchange(options.reduceTo236, false);
    if (files.size() != 2) throw UsageError("needs one input and one output file");
    const std::string& in = files[0];
    const std::string& out = files[1];
    const WriterRegistry::Format& writer = requireWriter(out);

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
        savePicture(writer, bitmap, out, options);
    } catch (const std::exception& e) {
        reportFailure(out, e.what());
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace olmo::tool
