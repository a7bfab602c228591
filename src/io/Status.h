#pragma once
// The outcome of a file operation: which step failed and the system's reason.

#include <cstdint>
#include <system_error>

namespace olmo::io {

enum class Step : std::uint8_t {
    None,
    Open,        // opening the file to read
    Type,        // the path is a folder (EISDIR) or, where only regular files do, a device
    Size,        // the file is larger than the caller's limit (EFBIG)
    Read,        // fstat or read
    Create,      // making the temporary file
    Write,       // filling it
    Mode,        // giving it its permission bits
    Sync,        // fsync of the file
    Close,       // close of the file (a delayed write error shows up here)
    Check,       // the caller's check of the complete temporary file
    Commit,      // the rename that puts it in place
    SyncFolder,  // fsync of the folder, which makes the rename durable
};

struct Status {
    Step step = Step::None;
    std::error_code error;

    bool ok() const { return !error; }
    static Status failed(Step step, int errnoValue) {
        return {step, std::error_code(errnoValue, std::generic_category())};
    }
    static Status failed(Step step, std::error_code error) { return {step, error}; }
};

}  // namespace olmo::io
