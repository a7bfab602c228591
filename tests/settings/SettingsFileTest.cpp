/*
 * Tests SettingsFile against real files in a fresh temporary folder: a table of read cases covers
 * integer, string and flag lookups, and the other tests check that rewrites keep every untouched
 * line, line end and encoding byte for byte. They also cover batches, creating a missing folder,
 * symlinks, refused names, an unreadable path, and where the file lives next to the executable.
 * The fixture's path() names olmo.ini inside its own QTemporaryDir, so each test starts with no
 * file. put() writes raw bytes there and bytes() reads them back without any decoding, so
 * comparisons see exactly what was stored.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include "settings/SettingsFile.h"

namespace olmo {
namespace {

QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_* in a void helper only returns from the helper, so the calling test keeps running after
// a failed open or a short write. Truncate makes put() replace any earlier contents.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

class SettingsFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // A fixed name inside the test's own folder, so a table case with no file really finds none.
    QString path() const { return dir.filePath(QStringLiteral("olmo.ini")); }
    void put(const QByteArray& bytes) { writeBytes(path(), bytes); }
    // The file's bytes as a std::string, so that a failing comparison prints readable text.
    std::string bytes() const { return readBytes(path()).toStdString(); }
};

// Reading: each case is a file (or none), a lookup and the expected value.
struct ReadCase {
    // Used by PrintTo and as the instance name, so each name must be unique and made only of
    // letters and digits.
    const char* name;
    const char* file;  // nullptr: no file
    const char* section;
    const char* key;
    // Integer goes through ReadInteger. Flag is on only for the stored value 1, and FlagNonZero is
    // on for any non-zero value; the paired cases below show 2 is off for one and on for the
    // other.
    enum Kind { Integer, String, Flag, FlagNonZero } kind;
    // For flags, "1" means a true default and anything else false; Integer defaults go through
    // QString::toInt.
    const char* def;  // the default, in the kind's text form
    const char* expected;
};

// Integers accept decimal or '$' hex that fits in 32 bits. For example, $8000000F is 2147483663
// unsigned, which as a signed 32-bit pattern is 2147483663 - 4294967296 = -2147483633. Letters,
// trailing text, an empty value, a bare '$' and out-of-range numbers all give the default;
// 2147483648 is INT_MAX + 1.
const ReadCase kReadCases[] = {
    {"NoFile", nullptr, "Window", "Width", ReadCase::Integer, "602", "602"},
    {"NoFileString", nullptr, "History", "H0", ReadCase::String, "History List", "History List"},
    {"NoSection", "[Other]\nWidth=1\n", "Window", "Width", ReadCase::Integer, "602", "602"},
    {"NoKey", "[Window]\nHeight=1\n", "Window", "Width", ReadCase::Integer, "602", "602"},
    {"Decimal", "[Window]\nWidth=800\n", "Window", "Width", ReadCase::Integer, "602", "800"},
    {"NamesIgnoreCase", "[wINDOW]\nwidth=800\n", "Window", "WIDTH", ReadCase::Integer, "0", "800"},
    {"BlanksAroundNames", "  [ Window ]\n  Width = 7\n", "Window", "Width", ReadCase::Integer, "0",
     "7"},
    {"Hex", "[Catalog]\nSize=$1F\n", "Catalog", "Size", ReadCase::Integer, "72", "31"},
    {"HexIsA32BitPattern", "[Catalog]\nColor=$8000000F\n", "Catalog", "Color", ReadCase::Integer,
     "0", "-2147483633"},
    {"NegativeColour", "[Catalog]\nColor=-2147483633\n", "Catalog", "Color", ReadCase::Integer, "0",
     "-2147483633"},
    {"Letters", "[Catalog]\nSize=abc\n", "Catalog", "Size", ReadCase::Integer, "72", "72"},
    {"TrailingGarbage", "[Catalog]\nSize=48px\n", "Catalog", "Size", ReadCase::Integer, "72", "72"},
    {"EmptyInteger", "[Catalog]\nSize=\n", "Catalog", "Size", ReadCase::Integer, "72", "72"},
    {"BareDollar", "[Catalog]\nSize=$\n", "Catalog", "Size", ReadCase::Integer, "72", "72"},
    {"Overflow", "[Catalog]\nSize=2147483648\n", "Catalog", "Size", ReadCase::Integer, "72", "72"},
    {"HexOverflow", "[Catalog]\nSize=$100000000\n", "Catalog", "Size", ReadCase::Integer, "72",
     "72"},
    {"EmptyStringIsNotMissing", "[OtherSoft]\nPath=\n", "OtherSoft", "Path", ReadCase::String, "x",
     ""},
    {"StringIsRawText", "[SaveFolder]\nPath1= /photos/a=b \n", "SaveFolder", "Path1",
     ReadCase::String, "", " /photos/a=b "},
    {"WindowsLineEnds", "[SaveFolder]\r\nPath=/p\r\n", "SaveFolder", "Path", ReadCase::String, "",
     "/p"},
    {"CommentIsNoKey", "[Window]\n;Width=1\n#Width=2\n", "Window", "Width", ReadCase::Integer,
     "602", "602"},
    {"KeyOfAnotherSection", "[A]\nK=1\n[B]\nX=2\n", "B", "K", ReadCase::Integer, "9", "9"},
    {"FlagTwoIsOff", "[Slide]\nLoop=2\n", "Slide", "Loop", ReadCase::Flag, "0", "0"},
    {"FlagOneIsOn", "[Slide]\nLoop=1\n", "Slide", "Loop", ReadCase::Flag, "0", "1"},
    {"NonZeroFlagTwoIsOn", "[Slide]\nShowName=2\n", "Slide", "ShowName", ReadCase::FlagNonZero, "0",
     "1"},
    {"NonZeroFlagZeroIsOff", "[Slide]\nShowName=0\n", "Slide", "ShowName", ReadCase::FlagNonZero,
     "1", "0"},
    {"NonZeroFlagDefault", "[Slide]\n", "Slide", "ShowName", ReadCase::FlagNonZero, "1", "1"},
    {"Utf8Bom", "\xEF\xBB\xBF[Catalog]\nFName=IPAゴシック\n", "Catalog", "FName", ReadCase::String,
     "", "IPAゴシック"},
};

void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class SettingsReadTest : public SettingsFileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(SettingsReadTest, Reads) {
    const ReadCase& c = GetParam();
    // With no file the read cases run against a path that does not exist.
    if (c.file) put(c.file);
    const SettingsFile ini(path());
    const QString section = QString::fromUtf8(c.section), key = QString::fromUtf8(c.key);
    const QString def = QString::fromUtf8(c.def);
    QString got;
    switch (c.kind) {
        case ReadCase::Integer:
            // Every result is turned into text so that one expected column serves all four kinds.
            got = QString::number(ini.ReadInteger(section, key, def.toInt()));
            break;
        case ReadCase::String:
            got = ini.ReadString(section, key, def);
            break;
        case ReadCase::Flag:
            got = ini.ReadFlag(section, key, def == u"1") ? "1" : "0";
            break;
        case ReadCase::FlagNonZero:
            got = ini.ReadFlagNonZero(section, key, def == u"1") ? "1" : "0";
            break;
    }
    EXPECT_EQ(got, QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsReadTest, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Section and key names match without regard to case. An existing key keeps its place and its
// spelling, and a new key goes after the last key of its section, ahead of blank lines. A new
// section is appended at the end of the file.
TEST_F(SettingsFileTest, RewritingKeepsEveryOtherLine) {
    put("; written by hand\n"
        "[Window]\n"
        "Width=602\n"
        "Unknown=keep me\n"
        "\n"
        "[slide]\n"
        "INTERVAL=2000\n"
        "Loop=0\n"
        "\n"
        "[History]\n"
        "H0=/a\n");
    SettingsFile ini(path());
    ini.WriteInteger("window", "width", 800);           // existing key, other case
    ini.WriteInteger("Window", "Height", 500);          // new key: end of its section
    ini.WriteFlag("Slide", "ShowName", true);           // new key before the blank line
    ini.WriteInteger("Catalog", "Color", -2147483633);  // new section at the end
    ini.WriteString("Slide", "Interval", "");           // empty value stays as "key="
    ini.DeleteKey("SLIDE", "loop");
    // Deleting a missing key or a key in a missing section leaves the file unchanged.
    ini.DeleteKey("Slide", "NoSuchKey");
    ini.DeleteKey("NoSuchSection", "Loop");
    EXPECT_EQ(bytes(),
              "; written by hand\n"
              "[Window]\n"
              "Width=800\n"  // the file's own spelling of the key stays
              "Unknown=keep me\n"
              "Height=500\n"
              "\n"
              "[slide]\n"
              "INTERVAL=\n"
              "ShowName=1\n"
              "\n"
              "[History]\n"
              "H0=/a\n"
              "[Catalog]\n"
              "Color=-2147483633\n");
    // An empty stored string counts as present, so the "x" default is not used.
    EXPECT_EQ(ini.ReadString("Slide", "Interval", "x"), "");
    // An empty value is not a number, so the integer read falls back to 2000 even though the key
    // exists.
    EXPECT_EQ(ini.ReadInteger("Slide", "Interval", 2000), 2000);
    EXPECT_EQ(ini.ReadInteger("Catalog", "Color", 0), -2147483633);
    EXPECT_FALSE(ini.KeyExists("Slide", "Loop"));
}

// A Batch holds back disk writes until the outermost batch ends. Only the outer one writes, and it
// writes even when it ends without commit() because an exception left its scope.
TEST_F(SettingsFileTest, BatchWritesOnceAndStillWritesWhenLeftByAnException) {
    put("[SaveFolder]\nPath1=/a\nPath2=/b\n");
    SettingsFile ini(path());
    {
        SettingsFile::Batch batch(ini);
        ini.DeleteKey("SaveFolder", "Path1");
        ini.DeleteKey("SaveFolder", "Path2");
        {
            SettingsFile::Batch inner(ini);  // nested: only the outer one writes
            ini.WriteString("SaveFolder", "Path1", "/c");
            inner.commit();
        }
        EXPECT_EQ(ini.ReadString("SaveFolder", "Path1", ""), "/c");  // sees its own writes
        // A second SettingsFile reads the disk, which still holds the old Path2, so nothing has
        // been written yet inside the batch.
        EXPECT_EQ(SettingsFile(path()).ReadString("SaveFolder", "Path2", ""), "/b");
        batch.commit();
    }
    // One write carries all three changes: both deletes and the new Path1.
    EXPECT_EQ(bytes(), "[SaveFolder]\nPath1=/c\n");

    // A command that fails half way keeps what it wrote before the failure.
    EXPECT_THROW(
        {
            SettingsFile::Batch batch(ini);
            ini.WriteInteger("SaveFolder", "Index", 0);
            throw std::runtime_error("later step failed");
        },
        std::runtime_error);
    // The batch was left by the throw without commit(), and its write still happened.
    EXPECT_EQ(bytes(), "[SaveFolder]\nPath1=/c\nIndex=0\n");
    // After the batch the accessor writes at once again.
    ini.WriteInteger("SaveFolder", "Index", 1);
    // A fresh object reads from disk, which shows the write happened right away and was not
    // deferred.
    EXPECT_EQ(SettingsFile(path()).ReadInteger("SaveFolder", "Index", -1), 1);
}

TEST_F(SettingsFileTest, WindowsFileKeepsItsLineEndsAndMissingFinalNewline) {
    put("[Window]\r\nWidth=602\r\n[Slide]\r\nLoop=1");
    SettingsFile ini(path());
    ini.WriteInteger("Window", "Width", 1);
    ini.WriteInteger("Slide", "Interval", 500);
    // Lines added to a CRLF file use CRLF, and the last line, which had no newline, gets one
    // before the appended key.
    EXPECT_EQ(bytes(), "[Window]\r\nWidth=1\r\n[Slide]\r\nLoop=1\r\nInterval=500\r\n");
}

TEST_F(SettingsFileTest, FirstWriteCreatesFileAndFolder) {
    const QString nested = dir.filePath(QStringLiteral("config/olmo/olmo.ini"));
    SettingsFile ini(nested);
    EXPECT_EQ(ini.ReadInteger("Window", "Width", 602), 602);
    ini.DeleteKey("Window", "Width");  // deleting from a missing file creates nothing
    EXPECT_FALSE(QFile::exists(nested));
    ini.WriteString("BrowseFolder", "Main", "/home/写真");
    // A new file is UTF-8 with LF line ends.
    EXPECT_EQ(readBytes(nested).toStdString(), "[BrowseFolder]\nMain=/home/写真\n");
    // Only the file itself is left in the folder: no temporary files.
    EXPECT_EQ(QDir(QFileInfo(nested).path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"olmo.ini"});
}

TEST_F(SettingsFileTest, ShiftJisFileReadsAndIsRewrittenAsUtf8) {
    const QString text = QStringLiteral(
        "[SaveFolder]\r\nPath1=C:\\写真\\旅行\\\r\n[Catalog]\r\nFName=ＭＳ Ｐゴシック\r\n");
    // windows-31j must exist in the Qt build; otherwise the test stops at the next assert.
    QStringEncoder cp932("windows-31j");
    ASSERT_TRUE(cp932.isValid());
    const QByteArray sjis = cp932.encode(text);
    // Makes sure the file really differs from its UTF-8 form, so a read that assumed UTF-8 would
    // fail the comparisons.
    ASSERT_NE(sjis, text.toUtf8());
    put(sjis);
    SettingsFile ini(path());
    EXPECT_EQ(ini.ReadString("SaveFolder", "Path1", ""), QStringLiteral("C:\\写真\\旅行\\"));
    EXPECT_EQ(ini.ReadString("Catalog", "FName", ""), QStringLiteral("ＭＳ Ｐゴシック"));
    ini.WriteInteger("Catalog", "FSize", 9);
    // The whole file comes back as UTF-8 after one write, and it keeps its CRLF ends.
    EXPECT_EQ(bytes(), (text + QStringLiteral("FSize=9\r\n")).toStdString());
}

TEST_F(SettingsFileTest, DamagedEncodingKeepsEveryOtherLineByteForByte) {
    // Shift-JIS lines, a line no encoding decodes and a UTF-8 line: the file converts
    // without loss as a whole neither way, so each line is read in the encoding that fits
    // it and unchanged lines are written back as they were.
    QStringEncoder cp932("windows-31j");
    ASSERT_TRUE(cp932.isValid());
    const QByteArray head = cp932.encode(QStringLiteral("[SaveFolder]\r\nPath1=C:\\写真\r\n"));
    // The broken value ends without its line end on purpose: the "Note=" that follows shares its
    // line with the UTF-8 bytes in note.
    const QByteArray broken("Broken=\xFF\xFE\x80\r\nNote=");
    const QByteArray note = QStringLiteral("日本\r\n").toUtf8();
    const QByteArray window("[Window]\r\nLeft=1\r\nTop=2");
    put(head + broken + note + window);
    SettingsFile ini(path());
    EXPECT_EQ(ini.ReadString("SaveFolder", "Path1", ""), QStringLiteral("C:\\写真"));
    EXPECT_EQ(ini.ReadString("SaveFolder", "Note", ""), QStringLiteral("日本"));

    ini.WriteString("Window", "Left", QStringLiteral("旅行"));
    ini.WriteString("Window", "Width", QStringLiteral("640"));
    EXPECT_EQ(ini.ReadString("Window", "Left", ""), QStringLiteral("旅行"));
    const QByteArray expected = head + broken + note + "[Window]\r\n" +
                                QStringLiteral("Left=旅行\r\n").toUtf8() + "Top=2\r\nWidth=640\r\n";
    EXPECT_EQ(bytes(), expected.toStdString());

    ini.DeleteKey("SaveFolder", "Path1");
    // indexOf finds the first "Path1", the one in head, so the expected bytes are everything
    // before it plus everything from "Broken" on, with nothing else changed.
    EXPECT_EQ(bytes(), (expected.sliced(0, expected.indexOf("Path1")) +
                        expected.sliced(expected.indexOf("Broken")))
                           .toStdString());
}

TEST_F(SettingsFileTest, DeletingAKeyRepeatedHundredsOfThousandsOfTimesEnds) {
    // Removing the lines one at a time moved the rest of the file once per line: with a
    // long tail after the section the delete never ended.
    constexpr int kRepeats = 400000;
    // 400000 matching lines followed by 400000 lines of another section: deleting all of them must
    // finish and must keep the section header.
    QByteArray text = "[Window]\n";
    text += QByteArray("Left=1\n").repeated(kRepeats);
    text += "[Other]\n";
    text += QByteArray("x=2\n").repeated(kRepeats);
    put(text);
    SettingsFile ini(path());
    ini.DeleteKey("Window", "Left");
    EXPECT_EQ(bytes(),
              ("[Window]\n[Other]\n" + QByteArray("x=2\n").repeated(kRepeats)).toStdString());
}

// Files the settings fuzzer found faults with. Writing one key must leave every line that
// does not set that key in place, byte for byte (none of them is clean Shift-JIS, which is
// converted).
TEST_F(SettingsFileTest, FuzzFindingsKeepTheirOtherLines) {
    const QDir folder(QStringLiteral(OLMO_TEST_DATA "/fuzz/settings"));
    // Every file in the data folder is one case; the assert fails if the folder is empty or
    // missing.
    const QStringList files = folder.entryList(QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        QByteArray before = readBytes(folder.filePath(name));
        put(before);
        SettingsFile ini(path());
        ini.WriteString("Window", "Left", QStringLiteral("written"));
        EXPECT_EQ(ini.ReadString("Window", "Left", ""), QStringLiteral("written"));
        // Lines are split on '\n' only, so a CR stays part of each line and changed line ends
        // count as changes.
        const QList<QByteArray> now = readBytes(path()).split('\n');
        qsizetype at = 0;
        for (const QByteArray& line : before.split('\n')) {
            // Any line that could be the Left key, whatever its case or leading blanks, may be
            // rewritten and is skipped.
            if (line.trimmed().toLower().startsWith("left")) continue;
            while (at < now.size() && now[at] != line) ++at;
            EXPECT_LT(at, now.size()) << "lost or changed: " << line.toStdString();
            ++at;
        }
    }
}

TEST_F(SettingsFileTest, WriteThroughSymlinkKeepsTheLink) {
    const QString real = dir.filePath(QStringLiteral("real.ini"));
    writeBytes(real, "[A]\nK=1\n");
    // QFile::link makes path() a symlink to real.ini.
    ASSERT_TRUE(QFile::link(real, path()));
    SettingsFile ini(path());
    ini.WriteInteger("A", "K", 2);
    // The write goes through to the target while the link itself stays a link.
    EXPECT_TRUE(QFileInfo(path()).isSymLink());
    EXPECT_EQ(readBytes(real).toStdString(), "[A]\nK=2\n");
}

TEST_F(SettingsFileTest, UnstorableNamesAndValuesAreRefusedWithoutTouchingTheFile) {
    put("[A]\nK=1\n");
    SettingsFile ini(path());
    // Each entry can't be stored safely as one line. Line breaks would split the entry, '=' would
    // end the key early, ']' would end the section name, an empty key is refused, and "[B]" would
    // read as a section header.
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"A", "K", "two\nlines"},                     // would inject a line
        {"A", "K", "x\r"},        {"A", "K=2", "v"},  // '=' in a key
        {"A]", "K", "v"},                             // ']' in a section
        {"A", "", "v"},           {"A", "[B]", "v"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_THROW(ini.WriteString(c.section, c.key, c.value), SettingsWriteError);
    }
    // None of the refused writes touched the file.
    EXPECT_EQ(bytes(), "[A]\nK=1\n");
}

TEST_F(SettingsFileTest, ExistingFileThatCannotBeReadIsNeverReplaced) {
    // A folder where the file should be: reads give defaults, and a write must not replace
    // what it could not read.
    ASSERT_TRUE(QDir().mkdir(path()));
    writeBytes(path() + QStringLiteral("/keep"), "x");
    SettingsFile ini(path());
    EXPECT_EQ(ini.ReadInteger("Window", "Width", 602), 602);
    try {
        ini.WriteInteger("Window", "Width", 1);
        FAIL() << "no error";
    } catch (const SettingsWriteError& e) {
        // The message is the path followed by a fixed Japanese suffix, with no newline.
        EXPECT_EQ(QString::fromUtf8(e.what()), path() + QStringLiteral(" に書き込めません"));
    }
    // The write must neither remove nor replace the folder it could not read.
    EXPECT_TRUE(QFileInfo(path()).isDir());
    EXPECT_EQ(readBytes(path() + QStringLiteral("/keep")), "x");
}

TEST(SettingsPath, BesideTheExecutableWithIniExtension) {
    QTemporaryDir dir;
    const QString d = dir.path();
    const struct {
        const char* executable;
        const char* ini;
    } cases[] = {
        {"/olmo", "/olmo.ini"},            // no extension: appended
        {"/olmo.bin", "/olmo.ini"},        // extension replaced
        {"/my.olmo.exe", "/my.olmo.ini"},  // only the last one
        {"/.olmo", "/.olmo.ini"},          // a leading dot is no extension
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SettingsFile::pathForExecutable(d + c.executable), d + c.ini) << c.executable;
    }
    const QFileInfo self(QCoreApplication::applicationFilePath());
    // The default path appends ".ini" to the running binary's full name, the same as the
    // no-extension case above.
    EXPECT_EQ(SettingsFile().path(), self.absolutePath() + u'/' + self.fileName() + ".ini");
}

TEST(SettingsPath, ReadOnlyProgramFolderUsesTheConfigFolder) {
    QTemporaryDir dir;
    const QString bin = dir.filePath("bin"), view = dir.filePath("ro");
    ASSERT_TRUE(QDir().mkpath(bin) && QDir().mkpath(view));
    const QByteArray v = QFile::encodeName(view);
    // The first mount is a plain bind; the read-only remount below may fail on its own, so its
    // result is kept and checked only after cleanup.
    if (::mount(QFile::encodeName(bin).constData(), v.constData(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "a read-only bind mount is not permitted here";
    const bool readOnly =
        ::mount(nullptr, v.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    // The old XDG_CONFIG_HOME is saved so it can be put back, or removed if it was not set before.
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    const QString config = dir.filePath("config");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    const QString path = SettingsFile::pathForExecutable(view + "/olmo");
    if (oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
    ::umount2(v.constData(), MNT_DETACH);
    ASSERT_TRUE(readOnly);
    // With the program folder read-only, the file goes to <XDG_CONFIG_HOME>/olmo/olmo.ini.
    EXPECT_EQ(path, config + "/olmo/olmo.ini");
}

}  // namespace
}  // namespace olmo
