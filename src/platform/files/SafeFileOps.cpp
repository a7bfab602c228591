#include "platform/files/SafeFileOps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace olmo::files {

namespace {

std::function<void(const std::string&, const std::string&)>& testHook() {
    static std::function<void(const std::string&, const std::string&)> hook;
    return hook;
}

void runHook(const char* step, const std::string& path) {
    if (testHook()) testHook()(step, path);
}

std::error_code lastError() {
    return {errno, std::generic_category()};
}

// Closes a descriptor at scope end.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    // Closes now and reports the result (a failing close can mean lost data on NFS).
    bool close() {
        const int fd = m_fd;
        m_fd = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int m_fd;
};

bool sameNameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && ::strcasecmp(a.c_str(), b.c_str()) == 0;
}

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Copies the bytes of in to out; returns the byte count or -1 with errno set.
long long copyBytes(int in, int out) {
    std::vector<char> buffer(1 << 20);
    long long total = 0;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) return total;
        if (!writeAll(out, buffer.data(), static_cast<size_t>(n))) return -1;
        total += n;
    }
}

std::error_code plainRenameIfFree(const std::string& from, const std::string& to) {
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
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string describe(const std::string& path, std::error_code error) {
    return path + ": " + error.message();
}

std::error_code renameNoReplace(const std::string& from, const std::string& to) {
    runHook("before-rename", from);
    if (from != to && folderOf(from) == folderOf(to) &&
        sameNameIgnoringCase(fileNameOf(from), fileNameOf(to))) {
        // On a case-insensitive file system the target "exists" as the source itself; a
        // plain rename there has been seen to delete a different file of that name.
        if (pathExists(to)) return {EEXIST, std::generic_category()};
    }
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    const int err = errno;
    if (err != EINVAL && err != ENOSYS && err != ENOTSUP && err != EOPNOTSUPP)
        return {err, std::generic_category()};

    // No RENAME_NOREPLACE here: a hard link cannot replace a file either.
    if (::link(from.c_str(), to.c_str()) == 0) {
        if (::unlink(from.c_str()) == 0) return {};
        const std::error_code unlinkError = lastError();
        ::unlink(to.c_str());  // back to one name; the source is untouched
        return unlinkError;
    }
    const int linkErr = errno;
    if (linkErr == EEXIST) return {EEXIST, std::generic_category()};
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
    if (replace == Replace::No && pathExists(to)) return {EEXIST, std::generic_category()};
    Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) return lastError();
    struct stat st;
    if (::fstat(in.get(), &st) != 0) return lastError();
    if (!S_ISREG(st.st_mode)) return {EISDIR, std::generic_category()};

    std::string temp = joinPath(folderOf(to), ".olmo-copy-XXXXXX");
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    Fd out(::mkostemp(name.data(), O_CLOEXEC));
    if (out.get() < 0) return lastError();
    temp.assign(name.data());

    auto fail = [&](std::error_code e) {
        ::unlink(temp.c_str());
        return e;
    };
    const long long copied = copyBytes(in.get(), out.get());
    if (copied < 0) return fail(lastError());
    if (copied != static_cast<long long>(st.st_size)) return fail({EIO, std::generic_category()});
    ::fchmod(out.get(), st.st_mode & 07777);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out.get(), times);
    if (::fsync(out.get()) != 0) return fail(lastError());
    if (!out.close()) return fail(lastError());
    struct stat written;
    if (::stat(temp.c_str(), &written) != 0 || written.st_size != st.st_size)
        return fail({EIO, std::generic_category()});
    runHook("copy-written", temp);
    if (replace == Replace::Yes) {
        if (::rename(temp.c_str(), to.c_str()) != 0) return fail(lastError());
    } else if (const auto e = renameNoReplace(temp, to)) {
        return fail(e);
    }
    return {};
}
}  // namespace

std::error_code moveFileNoReplace(const std::string& from, const std::string& to) {
    const auto e = renameNoReplace(from, to);
    if (e.value() != EXDEV) return e;
    struct stat source;
    if (::lstat(from.c_str(), &source) != 0) return lastError();
    if (const auto c = copyFileNoReplace(from, to)) return c;
    struct stat copy;
    if (::stat(to.c_str(), &copy) != 0 || copy.st_size != source.st_size) {
        return {EIO, std::generic_category()};  // keep both: the source is what counts
    }
    runHook("before-delete-source", from);
    if (::unlink(from.c_str()) != 0) {
        const auto err = lastError();
        ::unlink(to.c_str());  // the move failed as a whole; the source stays
        return err;
    }
    return {};
}

std::error_code moveFileReplacing(const std::string& from, const std::string& to) {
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
