#pragma once
// The settings file: one INI text file that every window reads and writes.
//
// Each command opens its own accessor, uses it and lets it go at the end of its scope; no
// accessor outlives the command. There is no cache: every read reads the file and every
// write rewrites it at once, so what one accessor writes is what the next read sees.
//
// Format: "[Section]" lines open sections, "key=value" lines follow. Section and key names
// are matched without regard to case (the first matching section and key count). Lines
// starting with ';' or '#' are comments. A string value is the raw text after '=' (only a
// trailing carriage return of a Windows line end is dropped). The file is UTF-8; a file that
// is not valid UTF-8 is read as Shift-JIS (Windows code page 932), and is written back as
// UTF-8 the first time a key in it changes.
//
// Writes are atomic: the new text goes to a temporary file in the same folder, which is
// flushed to disk (the result checked), renamed over the old file, and the folder flushed.
// A failed write throws SettingsWriteError and leaves the old file as it was. Rewriting a
// key keeps every other line (unknown keys, comments, blank lines, order) unchanged; a new
// key goes to the end of its section, a new section to the end of the file.

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <stdexcept>

namespace olmo {

// A settings write that failed. what() is "<path> に書き込めません" in UTF-8.
class SettingsWriteError : public std::runtime_error {
public:
    explicit SettingsWriteError(const QString& path);
    const QString& path() const { return m_path; }

private:
    QString m_path;
};

class SettingsFile {
public:
    // Opens the program's settings file (see defaultPath()). Never fails, also when the file
    // does not exist yet.
    SettingsFile();
    // Opens the settings file at an explicit path (tests, tools).
    explicit SettingsFile(QString path);

    ~SettingsFile();
    SettingsFile(const SettingsFile&) = delete;
    SettingsFile& operator=(const SettingsFile&) = delete;

    const QString& path() const { return m_path; }

    // The program's settings path: the executable's path with its extension replaced by
    // ".ini" (appended when it has none); for an installed program (see InstallLayout.h) or
    // when that folder is not writable, $XDG_CONFIG_HOME/olmo/olmo.ini. Recomputed at every
    // call.
    static QString defaultPath();
    // The same for a given executable path.
    static QString pathForExecutable(const QString& executable);

    // A missing key, a missing or unreadable file, or text that is not an integer give def.
    // Decimal and "$"-prefixed hexadecimal are accepted (hexadecimal as a 32-bit pattern, so
    // "$FFFFFFFF" is -1); surrounding blanks are ignored.
    int ReadInteger(const QString& section, const QString& key, int def) const;
    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    // Flags: on only when the stored value is 1.
    bool ReadFlag(const QString& section, const QString& key, bool def) const;
    // Flags marked "non-zero": on for any value other than 0.
    bool ReadFlagNonZero(const QString& section, const QString& key, bool def) const;
    // True when the key is present (with any value).
    bool KeyExists(const QString& section, const QString& key) const;

    // Writes at once, creating the file, the section or the key as needed. Values are written
    // in decimal; flags as 0 or 1. Throws SettingsWriteError when the file cannot be written,
    // and also for names or values that cannot be stored in an INI line (a line break, a '='
    // in a key, a ']' in a section name), rather than corrupt the file.
    void WriteInteger(const QString& section, const QString& key, int value);
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteFlag(const QString& section, const QString& key, bool value);
    // Removes the key (all its lines in the section) at once. A missing key is not an error
    // and leaves the file untouched.
    void DeleteKey(const QString& section, const QString& key);

    // Parses an integer as ReadInteger does; false when the text is not an integer.
    static bool parseInteger(const QString& text, int* value);

    // Groups the writes of one command into a single rewrite of the file (each rewrite
    // flushes the disk, which costs milliseconds). While a batch is open the accessor's
    // writes are kept and its reads see them; commit() writes them at once. A batch left
    // without commit() (an exception ended the command) still writes what was set before the
    // exception, as separate writes would have, but cannot report a failure of that write.
    // Batches on the same accessor nest; the outermost one writes.
    class Batch {
    public:
        explicit Batch(SettingsFile& ini);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        // Writes the pending changes; throws SettingsWriteError like a single write.
        void commit();

    private:
        SettingsFile& m_ini;
        bool m_outermost;
    };

private:
    struct Pending;
    std::optional<QString> lookup(const QString& section, const QString& key) const;

    QString m_path;
    std::unique_ptr<Pending> m_pending;  // set while a batch is open
};

}  // namespace olmo
