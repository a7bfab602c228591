#pragma once
// Moving files to the desktop's trash as freedesktop.org desktops lay it out: the
// home trash ($XDG_DATA_HOME/Trash) for files on the home file system, otherwise
// $topdir/.Trash/$uid (when $topdir/.Trash is a sticky, non-link folder) or
// $topdir/.Trash-$uid. The .trashinfo file is created first with O_EXCL, written, synced
// and checked; only then is the file renamed into files/. Nothing here loops without bound.

#include <string>
#include <system_error>

namespace olmo::files {

struct TrashResult {
    enum class Status {
        Trashed,  // the file is in the trash
        NoTrash,  // no trash folder can be used on the file's file system
        Failed,   // the trash exists but the file could not be put there
    };
    Status status = Status::Failed;
    std::error_code error;
    std::string trashedAs;  // the file's path inside the trash when Trashed
    bool ok() const { return status == Status::Trashed; }
};

TrashResult moveToTrash(const std::string& path);

// Deletes a file for good (after the user agreed, when it cannot go to the trash).
std::error_code deletePermanently(const std::string& path);

// The folder holding files/ and info/ that moveToTrash would use for path; empty when none.
// Exposed for tests.
std::string trashFolderFor(const std::string& path, bool create);

}  // namespace olmo::files
