/*
 * Implements the journal used by moves to the trash: a journal is a file in the trash folder whose
 * name starts with a fixed prefix, and it holds the names of a batch, each ended by a NUL. open
 * creates the file, locks it and renames it, add appends names and sync flushes them, and finish
 * deletes the file and lets go of the lock. recover runs before a batch is opened. It goes through
 * the journal files of every batch it can lock, and for each name whose file is missing from
 * files/ it deletes that name's info file.
 */
#include "platform/files/TrashJournal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/files/SafeFileOps.h"

namespace olmo::files {

namespace {

constexpr std::string_view kPrefix = ".olmo-pending-";
// A journal is made under this prefix and renamed to kPrefix once locked, so recovery in
// another process never takes a journal that its owner has not locked yet.
constexpr std::string_view kNewPrefix = ".olmo-pending.new-";

std::error_code lastError() {
    return {errno, std::generic_category()};
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

std::vector<std::string> journalsIn(const std::string& trash) {
    std::vector<std::string> found;
    // The directory handle is closed by closedir when found is returned, on every path out of the
    // loop.
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(trash.c_str()), ::closedir);
    if (!dir) return found;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (startsWith(name, kPrefix) || startsWith(name, kNewPrefix))
            found.push_back(joinPath(trash, std::string(name)));
    }
    return found;
}

std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read cut short by a signal is retried. Any other error ends the loop like end of file,
        // so recovery works with whatever was read so far.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// A journal is only trusted with plain names inside the trash's own folders.
bool plainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

void removeStrayInfos(const std::string& trash, std::string_view names) {
    while (!names.empty()) {
        // Splits on NUL, so "a\0b\0" gives "a", then "b", then an empty rest that ends the loop. A
        // last name with no NUL after it is still taken.
        const auto end = names.find('\0');
        const std::string_view name = names.substr(0, end);
        names = end == std::string_view::npos ? std::string_view{} : names.substr(end + 1);
        if (!plainName(name)) continue;
        const std::string file(name);
        // The file reached files/, so its info file belongs to it and stays.
        if (pathExists(joinPath(joinPath(trash, "files"), file))) continue;
        ::unlink(joinPath(joinPath(trash, "info"), file + ".trashinfo").c_str());
    }
}

}  // namespace

void TrashJournal::recover(const std::string& trash) {
    for (const std::string& path : journalsIn(trash)) {
        io::FdGuard fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        // A journal that is still locked belongs to a batch that is running, so it is skipped.
        // O_NOFOLLOW makes a symbolic link under a journal name fail to open.
        if (!fd.valid() || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
        removeStrayInfos(trash, readAll(fd.get()));
        ::unlink(path.c_str());
    }
}

std::error_code TrashJournal::open(const std::string& trash) {
    // Another process's recovery may take a new journal before it is locked here; that only
    // costs a fresh attempt.
    std::error_code error;
    // A retry only follows ENOENT from the rename, which means another process's recovery removed
    // the new file first. Any other error stops at once.
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::string name = joinPath(trash, std::string(kNewPrefix) + "XXXXXX");
        // mkostemp writes its six random characters into name in place. The next line takes those
        // same six characters for the final name.
        io::FdGuard fd(::mkostemp(name.data(), O_CLOEXEC));
        if (!fd.valid()) return lastError();
        std::string path = joinPath(trash, std::string(kPrefix) + name.substr(name.size() - 6));
        // The lock is taken before the rename, so the file is already locked by the time it
        // carries the name recovery looks for.
        if (::flock(fd.get(), LOCK_EX) == 0 && ::rename(name.c_str(), path.c_str()) == 0) {
            m_fd = std::move(fd);
            m_path = std::move(path);
            return {};
        }
        error = lastError();
        ::unlink(name.c_str());
        if (error.value() != ENOENT) break;
    }
    return error;
}

std::error_code TrashJournal::add(const std::string& name) {
    // The NUL is written as part of each entry. This makes every name end with a NUL, which is the
    // separator removeStrayInfos splits on.
    const std::string entry = name + '\0';
    return io::writeAll(m_fd.get(), entry.data(), entry.size());
}

std::error_code TrashJournal::sync() {
    if (::fdatasync(m_fd.get()) != 0) return lastError();
    return {};
}

void TrashJournal::finish() {
    // The file is unlinked before the descriptor is closed, so the lock only goes away once the
    // journal can no longer be found.
    if (!m_path.empty()) ::unlink(m_path.c_str());
    m_path.clear();
    m_fd = io::FdGuard();
}

}  // namespace olmo::files
