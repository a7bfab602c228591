#pragma once
// The file commands of the browsing windows: delete, move and copy to the save folder, copy
// under a new name, rename, and the checks before a sequential rename. Each acts on the
// session's selected entries, or on its current file when nothing is selected; asks and
// reports through prompts(); and leaves the session describing the folder as it now is.

#include <QString>
#include <optional>

namespace olmo {

class BrowseSession;

// Helpers of the new-name commands, shared with the catalogue's.
// The extension of path's file name with its dot; empty when the name has none.
QString extensionWithDot(const QString& path);
// folder with a trailing "/".
QString withSeparator(QString folder);
// Asks for a new name for path (caption + its file name; the prompt for a name without
// extension) and returns the answer with path's extension; nullopt when cancelled or empty,
// and, with a message, for a name that is not a plain file name ("/" in it, "." or "..").
std::optional<QString> askNewFileName(const QString& caption, const QString& path);

class FileCommands {
public:
    explicit FileCommands(BrowseSession& session) : m_session(session) {}

    // To the trash after a confirmation.
    void deleteFiles();
    // Into the save folder; the moved entries leave the list and the current file is emptied.
    void moveToSaveFolder();
    // Into the save folder; the list and the current file stay.
    void copyToSaveFolder();
    // The current file into the save folder under a name the user types (its extension kept).
    void copyUnderNewName();
    // The current file under a name the user types, in its own folder (its extension kept).
    void renameCurrent();
    // Before the sequential-rename dialog: true when the list has files to rename; otherwise
    // tells the user to choose a folder.
    bool canRenameAll() const;
    // After files left the folder or changed names: re-reads the list, empties the current file.
    void reloadAfterRemoval();

private:
    // Tells the user and returns false when the save folder is not set or not a folder.
    bool checkSaveFolder() const;

    BrowseSession& m_session;
};

}  // namespace olmo
