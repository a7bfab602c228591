/*
 * Turns a failed Step into a short word for messages. Several words name the system call behind
 * the step rather than the enumerator: Mode gives "chmod", Sync "fsync" and Commit "rename", even
 * when a caller's commit function puts the file in place.
 */
#include "io/Status.h"

namespace olmo::io {

const char* stepName(Step step) {
    switch (step) {
        case Step::None:
            return "none";
        case Step::Open:
            return "open";
        case Step::Type:
            return "type";
        case Step::Size:
            return "size";
        case Step::Read:
            return "read";
        case Step::Create:
            return "create";
        case Step::Write:
            return "write";
        case Step::Mode:
            return "chmod";
        case Step::Sync:
            return "fsync";
        case Step::Close:
            return "close";
        case Step::Check:
            return "check";
        case Step::Commit:
            return "rename";
        case Step::SyncFolder:
            return "folder fsync";
    }
    // Reached only for a value outside the enumerators, such as one cast from a stray byte.
    return "?";
}

}  // namespace olmo::io
