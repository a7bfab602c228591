#pragma once
// The names a batch of moves to the trash is about to use, kept in a small file in the trash
// folder until the moves are on disk. The info file of each move is written and flushed
// before its file is renamed in, so a crash can leave info files whose files never arrived;
// the journal lets the next batch on that trash find and remove exactly those. The journal is
// locked for its batch's life, so a batch still running in another process is left alone.
// Names are kept NUL-separated: a file name may hold a newline, never a NUL.

#include <string>
#include <system_error>

#include "io/Fd.h"

namespace olmo::files {

class TrashJournal {
public:
    // Removes the info files of every finished (crashed) batch's moves that did not arrive,
    // then that batch's journal. Journals locked by a running batch are skipped.
    static void recover(const std::string& trash);

    // Creates and locks a new journal in trash.
    std::error_code open(const std::string& trash);
    // Records a name; it must be on disk before the name's info file is created. The first
    // names go to disk with the journal itself (a flush of its file system); names added
    // later need sync().
    std::error_code add(const std::string& name);
    std::error_code sync();
    // Deletes the journal once its batch's moves are on disk.
    void finish();

private:
    std::string m_path;
    io::FdGuard m_fd;
};

}  // namespace olmo::files
