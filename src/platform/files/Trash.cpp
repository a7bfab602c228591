#include "platform/files/Trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "io/Fd.h"
#include "platform/files/SafeFileOps.h"

namespace olmo::files {

namespace {

constexpr int kMaxNameAttempts = 1000;

std::error_code lastError() {
    return {errno, std::generic_category()};
}

std::string homeTrash() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && *dataHome == '/') return joinPath(dataHome, "Trash");
    const char* home = std::getenv("HOME");
    if (!home || !*home) return {};
    return joinPath(joinPath(home, ".local/share"), "Trash");
}

bool deviceOf(const std::string& path, dev_t& dev) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    dev = st.st_dev;
    return true;
}

// The top folder of the mount holding path: walk up while the device stays the same.
std::string topDirOf(const std::string& folder) {
    dev_t dev;
    if (!deviceOf(folder, dev)) return {};
    std::string current = folder;
    while (current != "/") {
        const std::string parent = folderOf(current);
        dev_t parentDev;
        if (!deviceOf(parent, parentDev) || parentDev != dev) break;
        current = parent;
    }
    return current;
}

bool makeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) == 0) return true;
    return errno == EEXIST && isDirectory(path);
}

// Creates a folder and any missing parents (the data home may not exist yet).
bool makeFolderPath(const std::string& path) {
    if (isDirectory(path)) return true;
    const std::string parent = folderOf(path);
    if (parent != path && !isDirectory(parent) && !makeFolderPath(parent)) return false;
    return makeFolder(path);
}

bool ensureTrashLayout(const std::string& trash, bool withParents = false) {
    return (withParents ? makeFolderPath(trash) : makeFolder(trash)) &&
           makeFolder(joinPath(trash, "files")) && makeFolder(joinPath(trash, "info"));
}

std::string absolutePath(const std::string& path) {
    if (!path.empty() && path.front() == '/') return path;
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) return path;
    return joinPath(cwd, path);
}

std::string percentEncode(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '~' ||
                           c == '/';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string deletionDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

std::string candidateName(const std::string& base, int attempt) {
    if (attempt == 0) return base;
    const auto dot = base.rfind('.');
    const std::string suffix = "." + std::to_string(attempt + 1);
    if (dot == std::string::npos || dot == 0) return base + suffix;
    return base.substr(0, dot) + suffix + base.substr(dot);
}

// Creates info/<name>.trashinfo exclusively and fills it. On success name holds the chosen
// name; on failure nothing is left behind.
std::error_code writeInfo(const std::string& trash, const std::string& base,
                          const std::string& pathInInfo, std::string& name) {
    const std::string body = "[Trash Info]\nPath=" + percentEncode(pathInInfo) +
                             "\nDeletionDate=" + deletionDate() + "\n";
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        name = candidateName(base, attempt);
        const std::string info = joinPath(joinPath(trash, "info"), name + ".trashinfo");
        io::FdGuard fd(::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!fd.valid()) {
            if (errno == EEXIST) continue;
            return lastError();
        }
        std::error_code error = io::writeAll(fd.get(), body.data(), body.size());
        if (!error && ::fsync(fd.get()) != 0) error = lastError();
        const std::error_code closed = fd.close();
        if (!error) error = closed;
        if (error) {
            ::unlink(info.c_str());
            return error;
        }
        // A name may be free in info/ but taken in files/ (a damaged trash).
        if (pathExists(joinPath(joinPath(trash, "files"), name))) {
            ::unlink(info.c_str());
            continue;
        }
        return {};
    }
    return {EEXIST, std::generic_category()};
}

bool usableSharedTrash(const std::string& dotTrash) {
    struct stat st;
    return ::lstat(dotTrash.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode) &&
           (st.st_mode & S_ISVTX);
}

}  // namespace

std::string trashFolderFor(const std::string& path, bool create) {
    const std::string file = absolutePath(path);
    dev_t fileDev;
    if (!deviceOf(folderOf(file), fileDev)) return {};

    const std::string home = homeTrash();
    if (!home.empty()) {
        // The home trash lives on the file system of its nearest existing parent.
        std::string probe = home;
        while (!isDirectory(probe) && probe != "/") probe = folderOf(probe);
        dev_t homeDev;
        if (deviceOf(probe, homeDev) && homeDev == fileDev) {
            if (!create || ensureTrashLayout(home, true)) return home;
            return {};
        }
    }

    const std::string top = topDirOf(folderOf(file));
    if (top.empty()) return {};
    const std::string uid = std::to_string(::getuid());
    const std::string dotTrash = joinPath(top, ".Trash");
    if (usableSharedTrash(dotTrash)) {
        const std::string mine = joinPath(dotTrash, uid);
        if (!create || ensureTrashLayout(mine)) return mine;
    }
    const std::string own = joinPath(top, ".Trash-" + uid);
    if (!create || ensureTrashLayout(own)) return own;
    return {};
}

TrashResult moveToTrash(const std::string& path) {
    TrashResult result;
    const std::string file = absolutePath(path);
    if (!pathExists(file)) {
        result.error = {ENOENT, std::generic_category()};
        return result;
    }
    const std::string trash = trashFolderFor(file, true);
    if (trash.empty()) {
        result.status = TrashResult::Status::NoTrash;
        result.error = {EACCES, std::generic_category()};
        return result;
    }
    // Paths in a trash below a mount's top folder are stored relative to that folder.
    std::string pathInInfo = file;
    if (trash != homeTrash()) {
        const std::string top =
            folderOf(trash.find("/.Trash/") != std::string::npos ? folderOf(trash) : trash);
        if (top != "/" && file.rfind(top + "/", 0) == 0) pathInInfo = file.substr(top.size() + 1);
    }
    std::string name;
    if (const auto e = writeInfo(trash, fileNameOf(file), pathInInfo, name)) {
        result.error = e;
        return result;
    }
    const std::string target = joinPath(joinPath(trash, "files"), name);
    if (const auto e = renameNoReplace(file, target)) {
        ::unlink(joinPath(joinPath(trash, "info"), name + ".trashinfo").c_str());
        result.error = e;
        // A file on another file system than its trash (a bind mount) cannot be renamed
        // there: that is "no trash", which lets the caller offer a permanent delete.
        if (e.value() == EXDEV) result.status = TrashResult::Status::NoTrash;
        return result;
    }
    result.status = TrashResult::Status::Trashed;
    result.trashedAs = target;
    return result;
}

std::error_code deletePermanently(const std::string& path) {
    if (::unlink(path.c_str()) != 0) return lastError();
    return {};
}

}  // namespace olmo::files
