#pragma once
// What olmo-tool's subcommands share: the subcommand table entry, exit codes, error
// reporting, the format registration and the writers chosen by a file's extension.
//
// A subcommand is one file (ToolName.cpp) defining a run function declared below, plus one
// line in the table of olmo-tool.cpp.

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/WriterRegistry.h"
#include "imaging/Bitmap.h"

namespace olmo::tool {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // at least one file could not be processed
constexpr int kExitUsage = 2;   // the command line makes no sense

// Thrown by a subcommand for a bad command line: main prints the message and the
// subcommand's usage and exits with kExitUsage.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The arguments after the subcommand's name.
using Arguments = std::span<const std::string>;

struct Subcommand {
    const char* name;
    const char* usage;  // the arguments, as in "FILE..."
    const char* summary;
    int (*run)(Arguments args);
};

// The subcommands.
int runInfo(Arguments args);
int runConvert(Arguments args);
int runFilter(Arguments args);
int runResize(Arguments args);
int runRenumber(Arguments args);  // only with the file operations (OLMO_HAVE_FILES)
int runThumbs(Arguments args);    // only with the model (OLMO_HAVE_MODEL)
int runEdit(Arguments args);      // only with the model (OLMO_HAVE_MODEL)

// Prints "olmo-tool: FILE: reason" as one line on stderr.
void reportFailure(const std::string& file, const std::string& reason);

// Registers every format the core reads and writes in the process-wide registries.
void registerAllFormats();

// Parses a whole decimal number in [low, high]; UsageError naming the option otherwise.
int parseNumber(std::string_view option, std::string_view text, int low, int high);

// The writer options shared by the subcommands that save: --quality N, --progressive,
// --colors 236, --png-level N, --interlace and --filter N. Reads the one at args[i] (and its
// value, advancing i) into options; false when args[i] is none of them.
bool parseWriteOption(Arguments args, std::size_t& i, WriteOptions& options);

// True for "JPG", "JPEG" and "JPE" (upper case, as upperExtension gives them).
bool isJpegExtension(const std::string& extension);

// The writer for a file name's extension (without regard to case); nullptr when none.
const WriterRegistry::Format* writerFor(const std::string& path);
// The extensions that have a writer, for messages: "BMP, JPG, ...".
std::string writableExtensions();
// writerFor, or UsageError naming the writable extensions when out has none.
const WriterRegistry::Format& requireWriter(const std::string& out);
// Reads any registered picture as a bitmap; throws what the picture loader throws.
Bitmap readPicture(const std::string& path);

}  // namespace olmo::tool
