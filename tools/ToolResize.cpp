// olmo-tool resize IN OUT W H: reads any registered format, resamples the picture to W x H
// with the program's resize and writes the format that OUT's extension names.

#include <exception>
#include <string>

#include "Tool.h"
#include "codecs/Picture.h"
#include "imaging/Stretch.h"

namespace olmo::tool {

int runResize(Arguments args) {
    if (args.size() != 4) throw UsageError("needs an input file, an output file, W and H");
    const std::string& in = args[0];
    const std::string& out = args[1];
    const int width = parseNumber("W", args[2], 1, 1 << 28);
    const int height = parseNumber("H", args[3], 1, 1 << 28);
    const WriterRegistry::Format& writer = requireWriter(out);

    Bitmap bitmap;
    try {
        bitmap = readPicture(in);
        ResizeBitmap(bitmap, width, height);
    } catch (const std::exception& e) {
        reportFailure(in, e.what());
        return kExitFailed;
    }
    try {
        savePicture(writer, bitmap, out, WriteOptions{});
    } catch (const std::exception& e) {
        reportFailure(out, e.what());
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace olmo::tool
