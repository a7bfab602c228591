#include "platform/files/Trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "io/Fd.h"
#include "platform/files/SafeFileOps.h"
#include "platform/files/TrashJournal.h"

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

std::string infoPath(const std::string& trash, const std::string& name) {
    return joinPath(joinPath(trash, "info"), name + ".trashinfo");
}

// One file of a batch on its way into one trash folder.
struct Move {
    std::size_t index = 0;   // its place in the caller's list
    std::string file;        // absolute path
    std::string pathInInfo;  // what its info file records
    std::string name;        // its name in the trash once chosen
    int attempt = 0;         // how many names were tried before name
    bool infoWritten = false;
};

// The first name after attempt that is free in info/ and files/ and not yet chosen in this
// batch; empty when there is none within bounds.
std::string freeName(const std::string& trash, const std::string& base, int& attempt,
                     const std::set<std::string>& chosen) {
    for (; attempt < kMaxNameAttempts; ++attempt) {
        const std::string name = candidateName(base, attempt);
        if (chosen.count(name) || pathExists(infoPath(trash, name)) ||
            pathExists(joinPath(joinPath(trash, "files"), name)))
            continue;
        return name;
    }
    return {};
}

// Creates info/<name>.trashinfo exclusively and fills it, unflushed: the batch flushes
// every info file at once. On failure nothing is left behind.
std::error_code createInfo(const std::string& path, const std::string& body) {
    io::FdGuard fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd.valid()) return lastError();
    std::error_code error = io::writeAll(fd.get(), body.data(), body.size());
    const std::error_code closed = fd.close();
    if (!error) error = closed;
    if (error) ::unlink(path.c_str());
    return error;
}

std::error_code flushFileSystem(int folderFd) {
    if (::syncfs(folderFd) != 0) return lastError();
    return {};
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

namespace {

// Paths in a trash below a mount's top folder are stored relative to that folder.
std::string pathInInfoFor(const std::string& file, const std::string& trash) {
    if (trash == homeTrash()) return file;
    const std::string top =
        folderOf(trash.find("/.Trash/") != std::string::npos ? folderOf(trash) : trash);
    if (top != "/" && file.rfind(top + "/", 0) == 0) return file.substr(top.size() + 1);
    return file;
}

void fail(TrashResult& result, std::error_code error) {
    result.status = TrashResult::Status::Failed;
    result.error = error;
}

// Gives each move a free name, adding it to chosen, and records the names in a new journal.
// False when the journal cannot be made, which fails the whole batch before anything was
// created.
bool chooseNames(const std::string& trash, std::vector<Move>& moves, TrashJournal& journal,
                 std::set<std::string>& chosen, std::vector<TrashResult>& results) {
    if (const auto e = journal.open(trash)) {
        for (const Move& m : moves) fail(results[m.index], e);
        return false;
    }
    for (Move& m : moves) {
        m.name = freeName(trash, fileNameOf(m.file), m.attempt, chosen);
        if (m.name.empty()) {
            fail(results[m.index], {EEXIST, std::generic_category()});
            continue;
        }
        chosen.insert(m.name);
        if (const auto e = journal.add(m.name)) {
            journal.finish();
            for (const Move& each : moves) fail(results[each.index], e);
            return false;
        }
    }
    return true;
}

// Writes the info file of each named move. A name another program took since it was chosen
// is replaced by the next free one, recorded in the journal before its info file is made.
void writeInfos(const std::string& trash, std::vector<Move>& moves, TrashJournal& journal,
                std::set<std::string>& chosen, std::vector<TrashResult>& results) {
    const std::string date = deletionDate();
    for (Move& m : moves) {
        if (m.name.empty()) continue;
        const std::string body =
            "[Trash Info]\nPath=" + percentEncode(m.pathInInfo) + "\nDeletionDate=" + date + "\n";
        std::error_code error = createInfo(infoPath(trash, m.name), body);
        while (error.value() == EEXIST) {
            ++m.attempt;
            m.name = freeName(trash, fileNameOf(m.file), m.attempt, chosen);
            if (m.name.empty()) break;
            chosen.insert(m.name);
            error = journal.add(m.name);
            if (!error) error = journal.sync();
            if (!error) error = createInfo(infoPath(trash, m.name), body);
        }
        if (error || m.name.empty()) {
            fail(results[m.index],
                 error ? error : std::error_code{EEXIST, std::generic_category()});
            m.name.clear();
            continue;
        }
        m.infoWritten = true;
    }
}

void renameIn(const std::string& trash, const Move& m, TrashResult& result) {
    const std::string target = joinPath(joinPath(trash, "files"), m.name);
    if (const auto e = renameNoReplace(m.file, target)) {
        ::unlink(infoPath(trash, m.name).c_str());
        fail(result, e);
        // A file on another file system than its trash (a bind mount) cannot be renamed
        // there: that is "no trash", which lets the caller offer a permanent delete.
        if (e.value() == EXDEV) result.status = TrashResult::Status::NoTrash;
        return;
    }
    result.status = TrashResult::Status::Trashed;
    result.error = {};
    result.trashedAs = target;
}

// Moves the files of one trash folder with three flushes of its file system in all: the
// journal of names, then every info file, then the renames. Every info file is on disk
// before any file arrives, and the journal names every info file that may be left without
// its file should the machine stop half-way.
void trashBatch(const std::string& trash, std::vector<Move>& moves,
                std::vector<TrashResult>& results) {
    TrashJournal::recover(trash);
    const io::FdGuard folder(::open(trash.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    TrashJournal journal;
    std::error_code error = folder.valid() ? std::error_code{} : lastError();
    if (error) {
        for (const Move& m : moves) fail(results[m.index], error);
        return;
    }
    std::set<std::string> chosen;  // the names this batch takes
    if (!chooseNames(trash, moves, journal, chosen, results)) return;
    if ((error = flushFileSystem(folder.get()))) {
        journal.finish();
        for (const Move& m : moves) fail(results[m.index], error);
        return;
    }
    writeInfos(trash, moves, journal, chosen, results);
    if ((error = flushFileSystem(folder.get()))) {
        for (Move& m : moves) {
            if (m.infoWritten) ::unlink(infoPath(trash, m.name).c_str());
            fail(results[m.index], error);
        }
        journal.finish();
        return;
    }
    for (const Move& m : moves)
        if (m.infoWritten) renameIn(trash, m, results[m.index]);
    // Until the renames are on disk the journal must stay: the next batch clears up after it.
    if (!flushFileSystem(folder.get())) journal.finish();
}

}  // namespace

std::vector<TrashResult> moveAllToTrash(const std::vector<std::string>& paths) {
    std::vector<TrashResult> results(paths.size());
    std::map<std::string, std::vector<Move>> byTrash;
    std::map<std::string, std::string> trashOfFolder;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string file = absolutePath(paths[i]);
        if (!pathExists(file)) {
            fail(results[i], {ENOENT, std::generic_category()});
            continue;
        }
        const std::string folder = folderOf(file);
        auto known = trashOfFolder.find(folder);
        if (known == trashOfFolder.end())
            known = trashOfFolder.emplace(folder, trashFolderFor(file, true)).first;
        if (known->second.empty()) {
            results[i].status = TrashResult::Status::NoTrash;
            results[i].error = {EACCES, std::generic_category()};
            continue;
        }
        Move move;
        move.index = i;
        move.file = file;
        move.pathInInfo = pathInInfoFor(file, known->second);
        byTrash[known->second].push_back(std::move(move));
    }
    for (auto& [trash, moves] : byTrash) trashBatch(trash, moves, results);
    return results;
}

TrashResult moveToTrash(const std::string& path) {
    return moveAllToTrash({path}).front();
}

std::error_code deletePermanently(const std::string& path) {
    if (::unlink(path.c_str()) != 0) return lastError();
    return {};
}

}  // namespace olmo::files
