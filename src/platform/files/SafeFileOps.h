#pragma once
// File operations that never replace or lose a file.
//
// rename(2) silently replaces an existing target; every rename here refuses instead. Copies
// go through the atomic replace of io/: a temporary file in the target folder, flushed,
// checked and then renamed in, and the folder flushed, so a full disk or a crash never
// leaves a truncated file under the target's name. A move
// across file systems deletes the source only after the copy is verified.

#include <functional>
#include <string>
#include <system_error>

namespace olmo::files {

// Renames from to to, failing with EEXIST when to exists. Uses renameat2(RENAME_NOREPLACE),
// else link + unlink, else (file systems without either, such as FAT over FUSE) an existence
// check right before a plain rename; never renames onto a name that differs only in case,
// which a case-insensitive file system would treat as the same file.
std::error_code renameNoReplace(const std::string& from, const std::string& to);

// Copies from to to through a temporary file in to's folder; fails with EEXIST when to
// exists. Keeps the source's permission bits and modification time.
std::error_code copyFileNoReplace(const std::string& from, const std::string& to);

// Moves from to to without replacing: a rename, or across file systems a verified copy
// followed by deleting the source.
std::error_code moveFileNoReplace(const std::string& from, const std::string& to);

// The same, but replacing an existing to (only after the user agreed): the new content is
// complete in a temporary file before it takes the name, so the old file is never lost to
// a failed copy. Refuses (EINVAL) when from and to are the same file.
std::error_code copyFileReplacing(const std::string& from, const std::string& to);
std::error_code moveFileReplacing(const std::string& from, const std::string& to);

// True when both paths name the same file (same device and inode).
bool sameFile(const std::string& a, const std::string& b);

bool pathExists(const std::string& path);  // lstat succeeds (a dangling link exists too)
bool isDirectory(const std::string& path);
std::string fileNameOf(const std::string& path);  // text after the last '/'
std::string folderOf(const std::string& path);    // text before the last '/' ("/" for the root)
std::string joinPath(const std::string& folder, const std::string& name);
// A readable message: "<path>: <system reason>".
std::string describe(const std::string& path, std::error_code error);

// Test hook: called with the step name ("copy-written", "before-rename", ...) so tests can
// make files vanish or appear between two steps. Empty in the program.
void setTestHook(std::function<void(const std::string& step, const std::string& path)> hook);

}  // namespace olmo::files
