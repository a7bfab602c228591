// olmo-tool: the command-line companion of Olmo. "olmo-tool SUBCOMMAND ARGS...".

#include <charconv>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "Tool.h"
#include "codecs/Picture.h"
#include "png/GLDPNG.h"

namespace olmo::tool {

namespace {

// One line per subcommand.
const Subcommand kSubcommands[] = {
    {"info", "FILE...", "print format, pixel size and file size of each picture", runInfo},
    {"convert",
     "IN OUT [--quality N] [--progressive] [--colors 236] [--png-level N] [--interlace] "
     "[--filter N]",
     "convert a picture; OUT's extension chooses the format", runConvert},
    {"filter", "IN OUT NAME [ARGS]",
     "apply one colour filter, turn or mirroring (a wrong NAME lists them)", runFilter},
    {"resize", "IN OUT W H", "resample a picture to W x H pixels", runResize},
#if OLMO_HAVE_FILES
    {"renumber",
     "FOLDER [--form 0|1|2] [--name TEXT] [--start N] [--digits N] "
     "[--ext keep|upper|lower|TEXT]",
     "give every JPEG file of a folder a numbered name, without asking", runRenumber},
#endif
#if OLMO_HAVE_MODEL
    {"thumbs",
     "FOLDER OUTDIR [--cell 48|60|70|78] [--fast] [--background RRGGBB] [--threads N] "
     "[--no-cache] [--orient]",
     "render the catalogue's thumbnails of a folder as BMP files NAME.bmp in OUTDIR", runThumbs},
    {"edit",
     "IN OUT [--scale P] [--gamma G] [--brightness B] [--contrast C] "
     "[--mode grey|negative|sepia|red|green|blue|yellow|emboss|solarize] [--mirror-h] "
     "[--mirror-v] [--left N] [--right N] [--sharpen L] [--quality Q] [--progressive] "
     "[--png-level N] [--interlace] [--filter N] [--colors 236] [--orient] [--lossless [--trim]]",
     "the editor's edits on IN, saved to OUT as the editor saves (OUT's extension chooses the "
     "format); --orient stands a JPEG upright by its Exif Orientation first; --lossless turns "
     "and mirrors a JPEG's compressed data instead (--trim lets it cut partial edge blocks)",
     runEdit},
#endif
};

// Prints each subcommand in table order, its name and usage on one line and its summary indented
// below; subcommands left out by OLMO_HAVE_MODEL or OLMO_HAVE_FILES are not listed.
void printUsage(std::FILE* out) {
    std::fputs("usage: olmo-tool SUBCOMMAND ARGS...\n", out);
    for (const Subcommand& s : kSubcommands)
        std::fprintf(out, "  olmo-tool %s %s\n      %s\n", s.name, s.usage, s.summary);
}

}  // namespace

// Fills the process-wide reader and writer registries with the core and PNG formats. main calls
// this only after a subcommand name matched, so readPicture and requireWriter in the subcommands
// can find every format.
void registerAllFormats() {
    registerCoreFormats(PictureRegistry::instance());
    registerPngFormat(PictureRegistry::instance());
    registerCoreWriters(WriterRegistry::instance());
    registerPngWriter(WriterRegistry::instance());
}

// from_chars rejects leading spaces, a '+' sign and values that overflow int. The end check
// rejects trailing text, and the range check enforces low..high. For example, W = "12x" stops at
// 'x', so it throws "W needs a number from 1 to 268435456, not \"12x\"".
int parseNumber(std::string_view option, std::string_view text, int low, int high) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        throw UsageError(std::string(option) + " needs a number from " + std::to_string(low) +
                         " to " + std::to_string(high) + ", not \"" + std::string(text) + "\"");
    return value;
}

void reportFailure(const std::string& file, const std::string& reason) {
    // Output already printed to stdout comes before this message when both streams go to the same
    // terminal or file.
    std::fflush(stdout);
    std::fprintf(stderr, "olmo-tool: %s: %s\n", file.c_str(), reason.c_str());
}

}  // namespace olmo::tool

int main(int argc, char** argv) {
    using namespace olmo::tool;
    // Leaves out the program name, so args[0] is the subcommand.
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        printUsage(stderr);
        return kExitUsage;
    }
    // Help goes to stdout with success, while a missing subcommand above goes to stderr as a usage
    // error.
    if (args[0] == "help" || args[0] == "--help" || args[0] == "-h") {
        printUsage(stdout);
        return kExitOk;
    }
    // Names are matched exactly, and the first table entry with that name runs.
    for (const Subcommand& s : kSubcommands) {
        if (args[0] != s.name) continue;
        // Registration is inside the try, so an exception thrown while registering is reported as
        // a failure of this subcommand.
        try {
            registerAllFormats();
            // Drops the subcommand name, so args[0] in each run function is its own first
            // argument, as runResize expects.
            return s.run(Arguments(args).subspan(1));
        } catch (const UsageError& e) {
            std::fprintf(stderr, "olmo-tool %s: %s\nusage: olmo-tool %s %s\n", s.name, e.what(),
                         s.name, s.usage);
            return kExitUsage;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "olmo-tool %s: %s\n", s.name, e.what());
            return kExitFailed;
        }
    }
    // Reached only when no table entry matched, including subcommands left out of this build.
    std::fprintf(stderr, "olmo-tool: unknown subcommand \"%s\"\n", args[0].c_str());
    printUsage(stderr);
    return kExitUsage;
}
