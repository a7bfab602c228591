#include "io/ReplaceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "io/Fd.h"

namespace olmo::io {

namespace {

std::error_code lastError() {
    return {errno, std::generic_category()};
}

// A hidden name beside the target: "." + name + "." + eight hex digits mixed from the
// process id, a counter and the clock, so that two writers (threads or processes) rarely
// meet; O_EXCL settles the rest. A very long name is shortened so the result stays within
// the file system's limit.
std::string tempNameFor(const std::string& path) {
    static std::atomic<std::uint32_t> counter{0};
    const auto slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name =
        (slash == std::string::npos ? path : path.substr(slash + 1)).substr(0, 200);
    const auto clock =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    const std::uint32_t mix = static_cast<std::uint32_t>(::getpid()) * 2654435761u ^
                              counter.fetch_add(0x9E3779B9u) ^
                              static_cast<std::uint32_t>(clock >> 10);
    char suffix[9];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(mix));
    return folder + "." + name + "." + suffix;
}

// Creates the temporary file. A new file is made with 0666 so that the umask applies as it
// does to any new file; a file that is to get other bits starts private and gets them later.
Status createTemp(const std::string& path, bool privateFirst, FdGuard& fd, std::string& temp) {
    const mode_t createMode = privateFirst ? 0600 : 0666;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        temp = tempNameFor(path);
        fd = FdGuard(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode));
        if (fd.valid()) return {};
        if (errno != EEXIST) return Status::failed(Step::Create, errno);
    }
    return Status::failed(Step::Create, EEXIST);
}

// Flushes the folder so that the rename is on disk. Some file systems cannot flush a folder
// (EINVAL), and a folder we may write but not read cannot be opened for it: the file itself
// is in place and flushed then, which is all that can be done.
Status syncFolder(const std::string& folder) {
    FdGuard dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) {
        if (errno == EACCES || errno == EPERM) return {};
        return Status::failed(Step::SyncFolder, errno);
    }
    if (::fsync(dir.get()) != 0 && errno != EINVAL) return Status::failed(Step::SyncFolder, errno);
    return {};
}

// Writes, sets the mode, flushes and closes the temporary file.
Status fillTemp(FdGuard& fd, const Fill& fill, std::optional<mode_t> mode, bool modeBestEffort,
                bool flush) {
    if (const std::error_code e = fill(fd.get())) return Status::failed(Step::Write, e);
    if (mode && ::fchmod(fd.get(), *mode) != 0 && !modeBestEffort)
        return Status::failed(Step::Mode, errno);
    if (flush && ::fsync(fd.get()) != 0) return Status::failed(Step::Sync, errno);
    if (const std::error_code e = fd.close()) return Status::failed(Step::Close, e);
    return {};
}

}  // namespace

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

Status replaceFile(const std::string& path, const Fill& fill, const ReplaceOptions& options) {
    std::optional<mode_t> mode = options.mode;
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0) {
        if (S_ISDIR(old.st_mode)) return Status::failed(Step::Type, EISDIR);
        if (!mode) mode = old.st_mode & 07777;
    }

    FdGuard fd;
    std::string temp;
    if (Status s = createTemp(path, mode.has_value(), fd, temp); !s.ok()) return s;

    Status status = fillTemp(fd, fill, mode, options.modeIsBestEffort, options.flush);
    if (status.ok() && options.check) {
        if (const std::error_code e = options.check(temp)) status = Status::failed(Step::Check, e);
    }
    if (status.ok()) {
        const std::error_code e = options.commit ? options.commit(temp, path)
                                  : ::rename(temp.c_str(), path.c_str()) == 0 ? std::error_code()
                                                                              : lastError();
        if (e) status = Status::failed(Step::Commit, e);
    }
    if (!status.ok()) {
        fd.close();
        ::unlink(temp.c_str());
        return status;
    }
    return options.flush ? syncFolder(folderOf(path)) : Status{};
}

Status replaceFile(const std::string& path, std::span<const std::uint8_t> bytes,
                   const ReplaceOptions& options) {
    return replaceFile(
        path, [bytes](int fd) { return writeAll(fd, bytes); }, options);
}

}  // namespace olmo::io
