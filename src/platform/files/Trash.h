#pragma once
// Moving files to the desktop's trash as freedesktop.org desktops lay it out: the
// home trash ($XDG_DATA_HOME/Trash) for files on the home file system, otherwise
// $topdir/.Trash/$uid (when $topdir/.Trash is a sticky, non-link folder) or
// $topdir/.Trash-$uid. Each file's .trashinfo is created with O_EXCL and written, and is on
// disk before the file is renamed into files/, so no file sits in the trash without its info.
// A batch of files flushes its trash's file system three times in all rather than once a file
// (see TrashJournal.h for what a crash half-way leaves). Nothing here loops without bound.

#include <cstddef>
#include <string>
#include <system_error>
#include <vector>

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

// Moves each file to its trash; the results are in the order of paths. Callers that show
// progress pass kTrashBatchSize files at a time: large enough that the flushes cost little
// per file, small enough to update the progress and read its cancel button often.
inline constexpr std::size_t kTrashBatchSize = 100;
std::vector<TrashResult> moveAllToTrash(const std::vector<std::string>& paths);
TrashResult moveToTrash(const std::string& path);

// Deletes a file for good (after the user agreed, when it cannot go to the trash).
std::error_code deletePermanently(const std::string& path);

// The folder holding files/ and info/ that moveToTrash would use for path; empty when none.
// Exposed for tests.
std::string trashFolderFor(const std::string& path, bool create);

}  // namespace olmo::files
