// The registered external program: its menu caption, and how a picture reaches it.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "model/ExternalProgram.h"
#include "settings/SettingsFile.h"
#include "support/ScriptedUiServices.h"
#include "support/TestFiles.h"
#include "support/Wait.h"

using namespace olmo;
using olmo::testing::get;
using olmo::testing::put;

namespace {

// Compared in full against the text of a Missing launch, so every character, including the
// trailing full-width space, must match.
const QString kMissing = QStringLiteral("指定されたソフトは存在しません。確認して下さい。　");

// Each test starts and ends with no settings file, so a registration written by one test never
// reaches another, and each test gets its own temporary folder and a scripted UI that records
// every message it is asked to show.
class ExternalProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        QFile::remove(SettingsFile::defaultPath());
        ASSERT_TRUE(m_dir.isValid());
    }
    void TearDown() override { QFile::remove(SettingsFile::defaultPath()); }

    // A shell script at path that waits until the file "go" appears beside its output, then
    // writes its argument count and each argument on a line of their own to out.
    void writeRecorder(const QString& path, const QString& out) {
        // The script polls for out.go up to 500 times at 0.01 s, about five seconds. It writes to
        // out.tmp and then renames, so out appears only once complete and the waiting test never
        // reads half a file. Printing "$#" and then "$@" one per line lets the test check both the
        // argument count and each argument's exact text.
        put(path, QStringLiteral("#!/bin/sh\n"
                                 "i=0\n"
                                 "while [ ! -e '%1.go' ] && [ $i -lt 500 ]; do sleep 0.01; "
                                 "i=$((i+1)); done\n"
                                 "printf '%s\\n' \"$#\" \"$@\" > '%1.tmp'\n"
                                 "mv '%1.tmp' '%1'\n")
                      .arg(out)
                      .toUtf8());
        // Only the owner's execute bit is set, which is enough for the process to be started
        // directly.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QTemporaryDir m_dir;
    ScriptedUiServices m_ui;
};

}  // namespace

TEST_F(ExternalProgramTest, CaptionIsTheFileNameOrUnregistered) {
    const struct {
        const char* path;
        const char* caption;
        bool registered;
    } cases[] = {
        {"", "未登録", false},
        {"/opt/tools/edit", "edit", true},
        {"/opt/my tools/photo edit", "photo edit", true},
        {"edit", "edit", true},
        // A typed folder has no file name: the item shows the path rather than nothing.
        {"/opt/tools/", "/opt/tools/", true},
    };
    for (const auto& c : cases) {
        const ExternalProgram program{QString::fromUtf8(c.path)};
        EXPECT_EQ(program.caption(), QString::fromUtf8(c.caption)) << c.path;
        EXPECT_EQ(program.isRegistered(), c.registered) << c.path;
    }
}

TEST_F(ExternalProgramTest, RegistrationIsReadFromTheSettingsFile) {
    // SetUp removed the settings file, so there is no OtherSoft/Path entry yet; the next step
    // shows that an empty path counts the same as no entry.
    EXPECT_FALSE(ExternalProgram::registered().isRegistered());
    SettingsFile().WriteString("OtherSoft", "Path", "");
    EXPECT_FALSE(ExternalProgram::registered().isRegistered());
    SettingsFile().WriteString("OtherSoft", "Path", "/opt/my tools/edit");
    EXPECT_EQ(ExternalProgram::registered().path(), "/opt/my tools/edit");
}

// Spaces and shell characters in either path reach the program as exactly one argument, and
// the caller does not wait: the program only finishes once the test, after open() returned,
// lets it.
TEST_F(ExternalProgramTest, PictureIsTheProgramsSingleArgumentAndNobodyWaits) {
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("my tools"));
    const QString program = m_dir.path() + "/my tools/photo edit";
    const QString out = m_dir.path() + "/argv.txt";
    writeRecorder(program, out);
    // The picture's name holds a space, a semicolon, a command substitution and quotes. If the
    // path went through a shell, touch would create the file "pwned", which the last check rules
    // out.
    const QString picture = m_dir.path() + "/my photo; $(touch pwned) 'x'.jpg";
    put(picture, "jpeg");

    EXPECT_TRUE(ExternalProgram(program).open(picture));
    // The script is still blocked waiting for out.go, so out cannot exist yet; this proves open()
    // returned without waiting for the program to end.
    EXPECT_FALSE(QFile::exists(out));
    put(out + ".go", "");
    ASSERT_TRUE(olmo::testing::waitUntil([&] { return QFile::exists(out); }));
    EXPECT_EQ(QString::fromUtf8(get(out)), "1\n" + picture + "\n");
    // A successful launch shows no message at all.
    EXPECT_TRUE(m_ui.calls().empty());
    EXPECT_FALSE(QFile::exists(m_dir.path() + "/pwned"));
}

TEST_F(ExternalProgramTest, WithoutAPictureTheProgramStartsWithNoArgument) {
    const QString program = m_dir.path() + "/edit";
    const QString out = m_dir.path() + "/argv.txt";
    writeRecorder(program, out);
    // The go file is written before the start, so the script records its arguments at once.
    put(out + ".go", "");
    // An empty picture path gives zero arguments, which the script records as "0".
    EXPECT_EQ(ExternalProgram(program).start(QString()), ExternalProgram::Launch::Started);
    ASSERT_TRUE(olmo::testing::waitUntil([&] { return QFile::exists(out); }));
    EXPECT_EQ(QString::fromUtf8(get(out)), "0\n");
}

TEST_F(ExternalProgramTest, ProgramsThatCannotRunAreReportedAndNothingStarts) {
    const QString plain = m_dir.path() + "/plain";
    put(plain, "#!/bin/sh\ntouch '" + (m_dir.path() + "/ran").toUtf8() + "'\n");
    // A valid script without the execute bit is expected to give NotExecutable.
    QFile::setPermissions(plain, QFile::ReadOwner | QFile::WriteOwner);
    const QString garbage = m_dir.path() + "/garbage";
    put(garbage, QByteArray("\x7f"
                            "ELF\x01\x02\x03 not a program",
                            20));
    // This file has the execute bit but cannot be run, which is expected to give Failed.
    QFile::setPermissions(garbage, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const struct {
        QString path;
        ExternalProgram::Launch result;
        UiServices::Icon icon;
    } cases[] = {
        {m_dir.path() + "/gone", ExternalProgram::Launch::Missing, UiServices::Icon::Information},
        {m_dir.path(), ExternalProgram::Launch::Missing, UiServices::Icon::Information},
        {plain, ExternalProgram::Launch::NotExecutable, UiServices::Icon::Warning},
        {garbage, ExternalProgram::Launch::Failed, UiServices::Icon::Warning},
    };
    for (const auto& c : cases) {
        // start() and open() both run for each case, yet exactly one recorded message is expected,
        // so only one of the two reports to the user.
        m_ui.clearCalls();
        EXPECT_EQ(ExternalProgram(c.path).start("/tmp/a.jpg"), c.result) << c.path.toStdString();
        EXPECT_FALSE(ExternalProgram(c.path).open("/tmp/a.jpg"));
        ASSERT_EQ(m_ui.calls().size(), 1u) << c.path.toStdString();
        EXPECT_EQ(m_ui.calls()[0].icon, c.icon);
        // Only the start of the text is compared: a report may carry more after the message for
        // its result.
        EXPECT_TRUE(m_ui.calls()[0].text.startsWith(ExternalProgram::message(c.result)));
        // A missing program gets exactly the message the user knows.
        if (c.result == ExternalProgram::Launch::Missing) {
            EXPECT_EQ(m_ui.calls()[0].text, kMissing);
        }
    }
    // The plain script never ran, in any of the attempts.
    EXPECT_FALSE(QFile::exists(m_dir.path() + "/ran"));
}
