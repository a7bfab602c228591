#pragma once
// Writing a file so that it is either complete or untouched.
//
// The new content goes to a temporary file in the target's folder, is flushed with fsync
// (its result checked), closed (checked too) and renamed onto the target; then the folder
// is flushed so that the rename itself survives a crash. A failure at any step up to the
// rename removes the temporary file and leaves an existing target exactly as it was. A
// failure of the last step (Step::SyncFolder) is reported too, though the new file is then
// already in place: it may not survive a crash.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <system_error>

#include "io/Status.h"

namespace olmo::io {

struct ReplaceOptions {
    // Permission bits of the new file. Unset: those of the file replaced, or for a new file
    // 0666 less the umask.
    std::optional<mode_t> mode;
    // A copy keeps what it can of the source's bits: failing to set them is then no error.
    bool modeIsBestEffort = false;
    // Called with the complete, flushed and closed temporary file before it takes the
    // target's name; an error stops the replacement (Step::Check).
    std::function<std::error_code(const std::string& temp)> check;
    // Puts the temporary file in place. Unset: rename(2), which replaces an existing target.
    std::function<std::error_code(const std::string& temp, const std::string& target)> commit;
    // Flush the file and the folder to disk. Data that checks itself when read (a cache
    // entry with its checksum) may skip it: a crash can then lose or damage the new file,
    // but a reader never sees a partly written one under the target's name while it runs.
    bool flush = true;
};

// Writes the content through fill, which gets the temporary file's descriptor and returns
// the first error it met (Step::Write).
using Fill = std::function<std::error_code(int fd)>;
Status replaceFile(const std::string& path, const Fill& fill, const ReplaceOptions& options = {});

// The same with bytes in memory.
Status replaceFile(const std::string& path, std::span<const std::uint8_t> bytes,
                   const ReplaceOptions& options = {});

// The folder part of a path ("." for a bare name, "/" for a file in the root).
std::string folderOf(const std::string& path);

}  // namespace olmo::io
