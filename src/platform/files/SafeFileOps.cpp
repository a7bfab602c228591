/*
 * Renames, copies and moves files so that a failing step refuses or undoes the change instead of
 * overwriting or losing a file, reporting errno as std::error_code. renameNoReplace tries
 * renameat2 with RENAME_NOREPLACE, then link plus unlink, then an existence check before a plain
 * rename. copyFile opens the source and requires a regular file. It then hands a writer callback
 * to io::replaceFile, which commits with renameNoReplace when the target must not be replaced. The
 * moves rename first and fall back to copying and then unlinking the source only on EXDEV. runHook
 * calls a process-wide hook at named steps so tests can change the file system between them.
 */
#include "platform/files/SafeFileOps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "io/Fd.h"
#include "io/ReplaceFile.h"

namespace olmo::files {

namespace {

std::function<void(const std::string&, const std::string&)>& testHook() {
    // A function-local static exists on first use; while it is empty, runHook does nothing.
    static std::function<void(const std::string&, const std::string&)> hook;
    return hook;
}

void runHook(const char* step, const std::string& path) {
    if (testHook()) testHook()(step, path);
}

// Must be called right after the failing call, before anything else can change errno.
std::error_code lastError() {
    return {errno, std::generic_category()};
}

bool sameNameIgnoringCase(const std::string& a, const std::string& b) {
    // Sizes are compared first, so strcasecmp only sees names of equal length.
    return a.size() == b.size() && ::strcasecmp(a.c_str(), b.c_str()) == 0;
}

// Copies the bytes of in to out, exactly expected of them: a source that shrank or grew
// meanwhile fails with EIO rather than giving a copy that differs from what was measured.
std::error_code copyBytes(int in, int out, long long expected) {
    std::vector<char> buffer(1 << 20);
    long long total = 0;
    for (;;) {
        // EINTR retries the read; any other read error ends the copy with that error.
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return lastError();
        }
        if (n == 0) break;
        if (const auto e = io::writeAll(out, buffer.data(), static_cast<size_t>(n))) return e;
        total += n;
    }
    // Example: the stat said 100 bytes but 120 were read, which gives EIO.
    if (total != expected) return {EIO, std::generic_category()};
    return {};
}

std::error_code plainRenameIfFree(const std::string& from, const std::string& to) {
    // Anything lstat sees at the target, a dangling link included, gives EEXIST.
    if (pathExists(to)) return {EEXIST, std::generic_category()};
    if (::rename(from.c_str(), to.c_str()) != 0) return lastError();
    return {};
}

}  // namespace

void setTestHook(std::function<void(const std::string&, const std::string&)> hook) {
    testHook() = std::move(hook);
}

bool pathExists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string fileNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    // No slash gives the whole path; a trailing slash gives an empty name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderOf(const std::string& path) {
    return io::folderOf(path);
}

std::string joinPath(const std::string& folder, const std::string& name) {
    // An empty folder leaves the name as a relative path.
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string describe(const std::string& path, std::error_code error) {
    return path + ": " + error.message();
}

std::error_code renameNoReplace(const std::string& from, const std::string& to) {
    runHook("before-rename", from);
    // Example: "/p/A.jpg" to "/p/a.jpg". On a case-insensitive file system pathExists finds the
    // source and the call returns EEXIST; on a case-sensitive one the target is absent and the
    // rename goes on.
    if (from != to && folderOf(from) == folderOf(to) &&
        sameNameIgnoringCase(fileNameOf(from), fileNameOf(to))) {
        // On a case-insensitive file system the target "exists" as the source itself; a
        // plain rename there has been seen to delete a different file of that name.
        if (pathExists(to)) return {EEXIST, std::generic_category()};
    }
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    const int err = errno;
    // Only "not supported" errors fall through to the fallbacks; EEXIST, ENOENT and the rest are
    // returned as they are.
    if (err != EINVAL && err != ENOSYS && err != ENOTSUP && err != EOPNOTSUPP)
        return {err, std::generic_category()};

    // No RENAME_NOREPLACE here: a hard link cannot replace a file either.
    if (::link(from.c_str(), to.c_str()) == 0) {
        // The link comes first, so the file always has at least one name.
        if (::unlink(from.c_str()) == 0) return {};
        const std::error_code unlinkError = lastError();
        ::unlink(to.c_str());  // back to one name; the source is untouched
        return unlinkError;
    }
    const int linkErr = errno;
    // EEXIST from link means the target exists; this is the no-replace refusal.
    if (linkErr == EEXIST) return {EEXIST, std::generic_category()};
    // File systems without hard links fall back to the check-then-rename; other link errors are
    // returned.
    if (linkErr == EPERM || linkErr == ENOTSUP || linkErr == EOPNOTSUPP || linkErr == EMLINK ||
        linkErr == ENOSYS)
        return plainRenameIfFree(from, to);
    return {linkErr, std::generic_category()};
}

namespace {
enum class Replace { No, Yes };
std::error_code copyFile(const std::string& from, const std::string& to, Replace replace);
}  // namespace

std::error_code copyFileNoReplace(const std::string& from, const std::string& to) {
    return copyFile(from, to, Replace::No);
}

std::error_code copyFileReplacing(const std::string& from, const std::string& to) {
    // sameFile is false when either stat fails, so a missing target goes on to the copy.
    if (sameFile(from, to)) return {EINVAL, std::generic_category()};
    return copyFile(from, to, Replace::Yes);
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

namespace {
std::error_code copyFile(const std::string& from, const std::string& to, Replace replace) {
    // Only the no-replace mode checks here; its commit step, set below, is renameNoReplace as
    // well.
    if (replace == Replace::No && pathExists(to)) return {EEXIST, std::generic_category()};
    io::FdGuard in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.valid()) return lastError();
    struct stat st;
    if (::fstat(in.get(), &st) != 0) return lastError();
    // Directories, devices, pipes and sockets are all reported as EISDIR.
    if (!S_ISREG(st.st_mode)) return {EISDIR, std::generic_category()};

    io::ReplaceOptions options;
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
    options.mode = st.st_mode & 07777;
    options.modeIsBestEffort = true;  // a file system without modes still takes the copy
    // The temporary file must match the size the source had when it was opened.
    options.check = [&st](const std::string& temp) -> std::error_code {
        struct stat written;
        if (::stat(temp.c_str(), &written) != 0 || written.st_size != st.st_size)
            return {EIO, std::generic_category()};
        runHook("copy-written", temp);
        return {};
    };
    // Replace::Yes leaves the commit as ReplaceOptions sets it.
    if (replace == Replace::No) options.commit = renameNoReplace;
    const io::Status status = io::replaceFile(
        to,
        [&](int out) {
            const auto e = copyBytes(in.get(), out, static_cast<long long>(st.st_size));
            if (e) return e;
            // futimens takes the access time first and the modification time second.
            const struct timespec times[2] = {st.st_atim, st.st_mtim};
            ::futimens(out, times);  // the time is kept where the file system can
            return std::error_code();
        },
        options);
    return status.error;
}
}  // namespace

std::error_code moveFileNoReplace(const std::string& from, const std::string& to) {
    const auto e = renameNoReplace(from, to);
    // Success and every error except EXDEV (a different file system) are returned as they are.
    if (e.value() != EXDEV) return e;
    struct stat source;
    // The source size is read before the copy, for comparison with the finished copy.
    if (::lstat(from.c_str(), &source) != 0) return lastError();
    if (const auto c = copyFileNoReplace(from, to)) return c;
    struct stat copy;
    if (::stat(to.c_str(), &copy) != 0 || copy.st_size != source.st_size) {
        return {EIO, std::generic_category()};  // keep both: the source is what counts
    }
    runHook("before-delete-source", from);
    // If the source cannot be deleted, the copy is removed and the error returned, leaving only
    // the source.
    if (::unlink(from.c_str()) != 0) {
        const auto err = lastError();
        ::unlink(to.c_str());  // the move failed as a whole; the source stays
        return err;
    }
    return {};
}

std::error_code moveFileReplacing(const std::string& from, const std::string& to) {
    // Refuses before rename, which would replace to.
    if (sameFile(from, to)) return {EINVAL, std::generic_category()};
    if (::rename(from.c_str(), to.c_str()) == 0) return {};
    if (errno != EXDEV) return lastError();
    struct stat source;
    if (::lstat(from.c_str(), &source) != 0) return lastError();
    if (const auto c = copyFileReplacing(from, to)) return c;
    runHook("before-delete-source", from);
    if (::unlink(from.c_str()) != 0) return lastError();  // both copies remain: nothing lost
    return {};
}

}  // namespace olmo::files
