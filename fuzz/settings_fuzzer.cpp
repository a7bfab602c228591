// libFuzzer target: any bytes as the settings file. Reading keys must neither crash nor hang;
// writing one key after that must keep every other line of the file as it was (in the
// file's own bytes, or as text when it was Shift-JIS and is converted to UTF-8),
// and the written value must read back. Deleting the key must remove it.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <span>

#include "fuzz_support.h"
#include "settings/SettingsFile.h"

using namespace olmo;

namespace {

const QString kSection = QStringLiteral("Window");
const QString kKey = QStringLiteral("Left");
const QString kValue = QStringLiteral("fuzzvalue7301");
const QByteArray kBom("\xEF\xBB\xBF");

// The file's text as it must be written back, without its byte-order mark: UTF-8 as it
// was; Shift-JIS converted to UTF-8 when it converts without loss; any other bytes as they
// were. *kept tells whether the bytes were kept (and so the mark too).
QByteArray expectedText(const QByteArray& bytes, bool* kept) {
    QByteArrayView data(bytes);
    if (data.startsWith(kBom)) data = data.sliced(kBom.size());
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString utf8Text = utf8.decode(data);  // decodes on conversion
    *kept = true;
    if (!utf8.hasError()) return data.toByteArray();
    QStringDecoder cp932("windows-31j");
    const QString text = cp932.decode(data);
    if (cp932.hasError() || QByteArray(QStringEncoder("windows-31j").encode(text)) != data)
        return data.toByteArray();
    *kept = false;
    return text.toUtf8();
}

QList<QByteArray> linesOf(const QByteArray& text) {
    QList<QByteArray> lines = text.split('\n');
    if (lines.last().isEmpty()) lines.removeLast();
    return lines;
}

QByteArray withoutCr(QByteArray line) {
    if (line.endsWith('\r')) line.chop(1);
    return line;
}

// The key a line sets ("" for other lines), compared without regard to case.
bool setsKey(const QByteArray& line) {
    const QByteArray text = withoutCr(line).trimmed();
    const qsizetype eq = text.indexOf('=');
    return eq > 0 && !text.startsWith('[') && !text.startsWith(';') && !text.startsWith('#') &&
           text.left(eq).trimmed().compare(kKey.toUtf8(), Qt::CaseInsensitive) == 0;
}

// The lines after the write, less the written line and a section header added for it, must
// be the lines before it, less at most one replaced line of the key; only the last line
// before an appended one may have gained the carriage return of a Windows line end.
void checkKeptLines(const QByteArray& before, const QByteArray& after) {
    bool kept = false;
    const QList<QByteArray> old = linesOf(expectedText(before, &kept));
    QByteArray written = after;
    if (kept && before.startsWith(kBom)) {
        if (!after.startsWith(kBom)) fuzz::fail("the byte-order mark was dropped");
        written = after.sliced(kBom.size());
    }
    QList<QByteArray> now = linesOf(written);
    qsizetype at = -1;
    for (qsizetype i = 0; i < now.size(); ++i) {
        if (!now[i].contains(kValue.toUtf8())) continue;
        if (at >= 0) fuzz::fail("the value was written twice");
        at = i;
    }
    if (at < 0) fuzz::fail("the value was not written");
    now.removeAt(at);
    const QByteArray header = '[' + kSection.toUtf8() + ']';
    // Counted without carriage returns: an existing header that was the last line may have
    // gained one, and is then not an added header.
    const auto headers = [&header](const QList<QByteArray>& lines) {
        return std::count_if(lines.begin(), lines.end(),
                             [&header](const QByteArray& l) { return withoutCr(l) == header; });
    };
    const bool appendedSection =
        at > 0 && withoutCr(now[at - 1]) == header && headers(now) > headers(old);
    if (appendedSection) now.removeAt(--at);

    qsizetype i = 0, j = 0;
    bool replaced = false;
    while (i < old.size() || j < now.size()) {
        // A key line where the value went is the one it replaced (the next line may be the
        // same text).
        if (i < old.size() && !replaced && setsKey(old[i]) && j == at) {
            replaced = true;
            ++i;
        } else if (i < old.size() && j < now.size() && old[i] == now[j]) {
            ++i, ++j;
        } else if (i + 1 == old.size() && j + 1 == now.size() && j + 1 == at &&
                   now[j] == old[i] + '\r') {
            ++i, ++j;
        } else {
            std::fprintf(stderr, "before line %lld: \"%s\"\nafter line %lld: \"%s\"\n",
                         static_cast<long long>(i), i < old.size() ? old[i].constData() : "",
                         static_cast<long long>(j), j < now.size() ? now[j].constData() : "");
            fuzz::fail("a line the write did not change was changed");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray before(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (before.contains(kValue.toUtf8())) return 0;
    const std::string path =
        fuzz::writeScratch("olmo.ini", std::span<const std::uint8_t>(data, size));
    SettingsFile ini(QString::fromStdString(path));

    // Each read reads the whole file again: a few of them cover the reading paths.
    for (const char* section : {"Window", "SaveFolder"}) {
        for (const char* key : {"Left", "Path", ""}) {
            (void)ini.ReadInteger(section, key, 5);
            (void)ini.ReadString(section, key, {});
        }
    }

    try {
        ini.WriteString(kSection, kKey, kValue);
    } catch (const SettingsWriteError&) {
        fuzz::fail("a writable settings file could not be written");
    }
    if (ini.ReadString(kSection, kKey, {}) != kValue) fuzz::fail("the value does not read back");
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) fuzz::fail("the settings file is gone");
    checkKeptLines(before, file.readAll());
    file.close();

    ini.DeleteKey(kSection, kKey);
    if (ini.KeyExists(kSection, kKey)) fuzz::fail("the deleted key is still there");
    return 0;
}
