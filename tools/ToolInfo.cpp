// olmo-tool info FILE...: format, pixel size and file size of each picture.

#include <sys/stat.h>

#include <cstdio>
#include <exception>

#include "Tool.h"
#include "codecs/Picture.h"
#include "codecs/SizeText.h"

namespace olmo::tool {

// Each file is loaded fully to get its pixel size. A file that fails is reported, the loop goes on
// to the next file, and the exit code becomes 1.
int runInfo(Arguments args) {
    if (args.empty()) throw UsageError("no file given");
    int exitCode = kExitOk;
    for (const std::string& file : args) {
        try {
            Picture picture;
            picture.loadFromFile(file);
            struct stat st {};
            // A failed stat leaves the size at -1, which fileSizeText is given as is.
            if (::stat(file.c_str(), &st) != 0) st.st_size = -1;
            const PictureRegistry::Format* format =
                PictureRegistry::instance().find(upperExtension(file));
            std::printf("%s: %s, %dx%d pixels, %s\n", file.c_str(), format->description.c_str(),
                        picture.width(), picture.height(), fileSizeText(st.st_size).c_str());
        } catch (const std::exception& e) {
            reportFailure(file, e.what());
            exitCode = kExitFailed;
        }
    }
    return exitCode;
}

}  // namespace olmo::tool
