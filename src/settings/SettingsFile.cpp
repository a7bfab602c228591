#include "settings/SettingsFile.h"

#include "settings/InstallLayout.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "io/ReadFile.h"
#include "io/ReplaceFile.h"

namespace olmo {

namespace {

// Larger files are not settings files; they read as empty and are never rewritten.
constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;
const QByteArray kUtf8Bom("\xEF\xBB\xBF");

enum class LineKind { Other, Section, Key };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    QString name;   // section name or key, trimmed
    QString value;  // raw text after '=' (keys only)
};

QString withoutCr(const QString& line) {
    return line.endsWith(u'\r') ? line.chopped(1) : line;
}

ParsedLine parseLine(const QString& rawLine) {
    ParsedLine p;
    const QString line = withoutCr(rawLine);
    qsizetype start = 0;
    while (start < line.size() && (line[start] == u' ' || line[start] == u'\t')) ++start;
    if (start == line.size()) return p;
    const QChar first = line[start];
    if (first == u'[') {
        qsizetype end = line.indexOf(u']', start + 1);
        if (end < 0) end = line.size();
        p.kind = LineKind::Section;
        p.name = line.mid(start + 1, end - start - 1).trimmed();
        return p;
    }
    if (first == u';' || first == u'#') return p;
    const qsizetype eq = line.indexOf(u'=', start);
    if (eq < 0) return p;
    p.kind = LineKind::Key;
    p.name = line.mid(start, eq - start).trimmed();
    p.value = line.mid(eq + 1);
    return p;
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The lines of the file, kept as they were read so that unrelated lines are written back
// unchanged.
struct IniText {
    enum class State { Loaded, Missing, Unreadable };
    State state = State::Missing;
    bool bom = false;
    bool finalNewline = true;
    bool crlf = false;
    QStringList lines;  // without '\n'; a Windows line keeps its '\r'

    // Index of the first header of the section and the end of its body (the next header or
    // the end of the file); header == -1 when the section is absent.
    struct Range {
        qsizetype header = -1;
        qsizetype end = -1;
    };

    Range findSection(const QString& section) const {
        Range r;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const ParsedLine p = parseLine(lines[i]);
            if (p.kind != LineKind::Section) continue;
            if (r.header >= 0) {
                r.end = i;
                return r;
            }
            if (sameName(p.name, section)) r.header = i;
        }
        if (r.header >= 0) r.end = lines.size();
        return r;
    }

    qsizetype findKey(const Range& r, const QString& key) const {
        for (qsizetype i = r.header + 1; i < r.end; ++i) {
            const ParsedLine p = parseLine(lines[i]);
            if (p.kind == LineKind::Key && sameName(p.name, key)) return i;
        }
        return -1;
    }

    // Inserts a new line before index at (at == lines.size() appends). A line added after
    // a last line that had no line end gives that line its end.
    void insertLine(qsizetype at, const QString& text) {
        if (at == lines.size() && !lines.isEmpty() && !finalNewline) {
            if (crlf && !lines.last().endsWith(u'\r')) lines.last() += u'\r';
        }
        if (at == lines.size()) finalNewline = true;
        lines.insert(at, crlf ? text + u'\r' : text);
    }

    QByteArray serialize() const {
        QByteArray out;
        if (bom) out += kUtf8Bom;
        out += lines.join(u'\n').toUtf8();
        if (finalNewline && !lines.isEmpty()) out += '\n';
        return out;
    }
};

QString decodeText(const QByteArray& bytes, bool* bom) {
    QByteArrayView data(bytes);
    *bom = data.startsWith(kUtf8Bom);
    if (*bom) data = data.sliced(kUtf8Bom.size());
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(data);
    if (!utf8.hasError()) return text;
    // Not UTF-8: a file written on Windows, in its Japanese code page.
    *bom = false;
    QStringDecoder cp932("windows-31j");
    if (cp932.isValid()) return cp932.decode(data);
    return QString::fromLatin1(data);
}

QByteArray nativePath(const QString& path) {
    return QFile::encodeName(path);
}

IniText loadIni(const QString& path) {
    IniText ini;
    QByteArray bytes;
    const io::Status read = io::readWholeFile(nativePath(path).toStdString(), bytes,
                                              {.maxBytes = kMaxFileSize, .regularOnly = true});
    if (!read.ok()) {
        const bool missing =
            read.step == io::Step::Open && read.error == std::errc::no_such_file_or_directory;
        ini.state = missing ? IniText::State::Missing : IniText::State::Unreadable;
        return ini;
    }
    ini.state = IniText::State::Loaded;
    const QString text = decodeText(bytes, &ini.bom);
    if (text.isEmpty()) return ini;
    ini.lines = text.split(u'\n');
    ini.finalNewline = text.endsWith(u'\n');
    if (ini.finalNewline) ini.lines.removeLast();
    ini.crlf = !ini.lines.isEmpty() && ini.lines.first().endsWith(u'\r');
    return ini;
}

// Where the file really is: symbolic links are followed (a chain of them too), so that a
// link stays a link and the file it names is the one replaced.
QString resolveTarget(const QString& path) {
    const QFileInfo info(path);
    if (!info.isSymLink()) return path;
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty()) return canonical;
    const QString target = info.symLinkTarget();  // a link to a file not made yet
    return target.isEmpty() ? path : target;
}

// Replaces the file with data: temporary file in the same folder, fsync, rename, folder fsync.
// Throws SettingsWriteError(path) on any failure, with the old file left as it was.
void atomicWrite(const QString& path, const QByteArray& data) {
    const QString target = resolveTarget(path);
    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    if (!QDir().mkpath(folder)) throw SettingsWriteError(path);

    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(data.constData()),
                                 static_cast<std::size_t>(data.size()));
    if (!io::replaceFile(nativePath(target).toStdString(), bytes).ok())
        throw SettingsWriteError(path);
}

bool hasLineBreak(const QString& s) {
    return s.contains(u'\n') || s.contains(u'\r') || s.contains(QChar(0));
}

void checkStorable(const QString& path, const QString& section, const QString& key,
                   const QString& value) {
    const QString k = key.trimmed();
    const QString s = section.trimmed();
    const bool ok = !hasLineBreak(section) && !section.contains(u']') && !s.isEmpty() &&
                    !hasLineBreak(key) && !key.contains(u'=') && !k.isEmpty() &&
                    !k.startsWith(u'[') && !k.startsWith(u';') && !k.startsWith(u'#') &&
                    !hasLineBreak(value);
    if (!ok) throw SettingsWriteError(path);
}

// Loads the file for a change. An existing file that cannot be read is not rewritten:
// starting from an empty text would throw away every other setting.
IniText loadForWrite(const QString& path) {
    IniText ini = loadIni(path);
    if (ini.state == IniText::State::Unreadable) throw SettingsWriteError(path);
    return ini;
}

}  // namespace

struct SettingsFile::Pending {
    IniText text;
    bool loaded = false;
    bool dirty = false;
};

SettingsWriteError::SettingsWriteError(const QString& path)
    : std::runtime_error((path + QStringLiteral(" に書き込めません")).toStdString()),
      m_path(path) {}

SettingsFile::SettingsFile() : m_path(defaultPath()) {}

SettingsFile::SettingsFile(QString path) : m_path(std::move(path)) {}

SettingsFile::~SettingsFile() = default;

SettingsFile::Batch::Batch(SettingsFile& ini) : m_ini(ini), m_outermost(!ini.m_pending) {
    if (m_outermost) ini.m_pending = std::make_unique<Pending>();
}

SettingsFile::Batch::~Batch() {
    if (!m_outermost || !m_ini.m_pending) return;
    try {
        commit();
    } catch (...) {
        // Already leaving by an exception, or the caller chose not to commit: nothing to
        // report to.
    }
    m_ini.m_pending.reset();
}

void SettingsFile::Batch::commit() {
    if (!m_outermost || !m_ini.m_pending) return;
    if (m_ini.m_pending->dirty) {
        m_ini.m_pending->dirty = false;
        atomicWrite(m_ini.m_path, m_ini.m_pending->text.serialize());
    }
}

QString SettingsFile::defaultPath() {
    return pathForExecutable(QCoreApplication::applicationFilePath());
}

QString SettingsFile::pathForExecutable(const QString& executable) {
    const QFileInfo exe(executable);
    QString name = exe.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0) name.truncate(dot);
    const QString folder = exe.absolutePath();
    if (!name.isEmpty() && !isInstalledProgram(executable) &&
        ::access(nativePath(folder).constData(), W_OK | X_OK) == 0) {
        return folder + u'/' + name + QStringLiteral(".ini");
    }
    // An installed program, or a folder that is not ours to write.
    return userSettingsPath();
}

bool SettingsFile::parseInteger(const QString& text, int* value) {
    const QString s = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
        negative = s[i] == u'-';
        ++i;
    }
    const bool hex = i < s.size() && s[i] == u'$';
    if (hex) ++i;
    if (i == s.size()) return false;
    std::uint64_t magnitude = 0;
    for (; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (hex && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (hex && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return false;
        magnitude = magnitude * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
        if (magnitude > 0xFFFFFFFFull) return false;
    }
    if (hex) {
        // A 32-bit pattern: "$FFFFFFFF" is -1.
        std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
        if (negative) bits = 0u - bits;
        *value = static_cast<std::int32_t>(bits);
        return true;
    }
    const std::int64_t v =
        negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    if (v < INT_MIN || v > INT_MAX) return false;
    *value = static_cast<int>(v);
    return true;
}

std::optional<QString> SettingsFile::lookup(const QString& section, const QString& key) const {
    const IniText ini = m_pending && m_pending->loaded ? m_pending->text : loadIni(m_path);
    const IniText::Range r = ini.findSection(section);
    if (r.header < 0) return std::nullopt;
    const qsizetype line = ini.findKey(r, key);
    if (line < 0) return std::nullopt;
    return parseLine(ini.lines[line]).value;
}

int SettingsFile::ReadInteger(const QString& section, const QString& key, int def) const {
    const auto text = lookup(section, key);
    int value = def;
    if (text && parseInteger(*text, &value)) return value;
    return def;
}

QString SettingsFile::ReadString(const QString& section, const QString& key,
                                 const QString& def) const {
    return lookup(section, key).value_or(def);
}

bool SettingsFile::ReadFlag(const QString& section, const QString& key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) == 1;
}

bool SettingsFile::ReadFlagNonZero(const QString& section, const QString& key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool SettingsFile::KeyExists(const QString& section, const QString& key) const {
    return lookup(section, key).has_value();
}

void SettingsFile::WriteString(const QString& section, const QString& key, const QString& value) {
    checkStorable(m_path, section, key, value);
    IniText ini = m_pending && m_pending->loaded ? m_pending->text : loadForWrite(m_path);
    IniText::Range r = ini.findSection(section);
    if (r.header < 0) {
        ini.insertLine(ini.lines.size(), u'[' + section + u']');
        ini.insertLine(ini.lines.size(), key + u'=' + value);
    } else if (const qsizetype line = ini.findKey(r, key); line >= 0) {
        const QString& old = ini.lines[line];
        const QString keyText = old.left(old.indexOf(u'=')).trimmed();
        QString replaced = keyText + u'=' + value;
        if (old.endsWith(u'\r')) replaced += u'\r';
        ini.lines[line] = replaced;
    } else {
        // After the section's last non-blank line, so that a blank line before the next
        // section stays where it is.
        qsizetype at = r.end;
        while (at > r.header + 1 && withoutCr(ini.lines[at - 1]).trimmed().isEmpty()) --at;
        ini.insertLine(at, key + u'=' + value);
    }
    if (m_pending) {
        m_pending->text = std::move(ini);
        m_pending->loaded = m_pending->dirty = true;
    } else {
        atomicWrite(m_path, ini.serialize());
    }
}

void SettingsFile::WriteInteger(const QString& section, const QString& key, int value) {
    WriteString(section, key, QString::number(value));
}

void SettingsFile::WriteFlag(const QString& section, const QString& key, bool value) {
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void SettingsFile::DeleteKey(const QString& section, const QString& key) {
    IniText ini = m_pending && m_pending->loaded ? m_pending->text : loadIni(m_path);
    const IniText::Range r = ini.findSection(section);
    if (r.header < 0) return;
    bool removed = false;
    for (qsizetype i = r.end - 1; i > r.header; --i) {
        const ParsedLine p = parseLine(ini.lines[i]);
        if (p.kind == LineKind::Key && sameName(p.name, key)) {
            ini.lines.removeAt(i);
            removed = true;
        }
    }
    if (!removed) return;
    if (m_pending) {
        m_pending->text = std::move(ini);
        m_pending->loaded = m_pending->dirty = true;
    } else {
        atomicWrite(m_path, ini.serialize());
    }
}

}  // namespace olmo
