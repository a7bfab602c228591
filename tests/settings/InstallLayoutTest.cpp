// Where the program keeps its settings and finds its manual: beside the executable in a
// build tree, in the user's configuration folder and the data folder when installed.

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "settings/InstallLayout.h"
#include "settings/SettingsFile.h"
#include "support/TestFiles.h"

namespace olmo {
namespace {

// Sets XDG_CONFIG_HOME (or unsets it for a null value) for the life of the object.
class ConfigHome {
public:
    explicit ConfigHome(const QByteArray& value) : m_old(qgetenv("XDG_CONFIG_HOME")) { set(value); }
    ~ConfigHome() { set(m_old); }
    ConfigHome(const ConfigHome&) = delete;
    ConfigHome& operator=(const ConfigHome&) = delete;

private:
    static void set(const QByteArray& value) {
        if (value.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", value);
    }
    QByteArray m_old;
};

class InstallLayoutTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }
    // A file at a path below the temporary folder, with the folders it needs.
    QString makeFile(const QString& relative) {
        const QString path = tmp.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        testing::put(path, "x");
        return path;
    }
    QTemporaryDir tmp;
};

// The install tree's bin folder is writable here (by its owner, and always by root), and
// still the settings go to the user's configuration folder, not beside the program.
TEST_F(InstallLayoutTest, InstalledProgramUsesTheConfigAndDataFolders) {
    const QString olmo = makeFile("prefix/bin/olmo");
    makeFile("prefix/share/olmo/olmo.html");
    ASSERT_TRUE(QFileInfo(tmp.filePath("prefix/bin")).isWritable());
    const ConfigHome config(QFile::encodeName(tmp.filePath("config")));

    EXPECT_TRUE(isInstalledProgram(olmo));
    EXPECT_EQ(SettingsFile::pathForExecutable(olmo), tmp.filePath("config/olmo/olmo.ini"));
    EXPECT_EQ(manualPathFor(olmo), tmp.filePath("prefix/share/olmo/olmo.html"));
    // Without the manual the data folder still marks the install tree (a missing manual is
    // reported by the help command, and the settings must not move into bin).
    QFile::remove(tmp.filePath("prefix/share/olmo/olmo.html"));
    EXPECT_EQ(SettingsFile::pathForExecutable(olmo), tmp.filePath("config/olmo/olmo.ini"));
    EXPECT_EQ(manualPathFor(olmo), tmp.filePath("prefix/share/olmo/olmo.html"));
}

TEST_F(InstallLayoutTest, BuildTreeKeepsEverythingBesideTheExecutable) {
    // Another program's data folder, or a share folder without ours, is no install tree.
    QDir().mkpath(tmp.filePath("share/other"));
    const ConfigHome config(QFile::encodeName(tmp.filePath("config")));
    for (const char* relative : {"build/olmo", "bin/olmo", "prefix/bin/olmo"}) {
        SCOPED_TRACE(relative);
        const QString exe = makeFile(relative);
        const QString folder = QFileInfo(exe).absolutePath();
        EXPECT_FALSE(isInstalledProgram(exe));
        EXPECT_EQ(SettingsFile::pathForExecutable(exe), folder + "/olmo.ini");
        EXPECT_EQ(manualPathFor(exe), folder + "/olmo.html");
    }
    EXPECT_EQ(manualPathFor(makeFile("build/olmo.bin")), tmp.filePath("build/olmo.html"));
}

TEST(UserSettingsPath, FallsBackToDotConfigWithoutAnAbsoluteConfigHome) {
    const QString home = QDir::homePath() + "/.config/olmo/olmo.ini";
    const struct {
        QByteArray value;
        QString expected;
    } cases[] = {
        {QByteArray(), home},
        {QByteArray(""), home},
        {QByteArray("relative/config"), home},
        {QByteArray("/srv/cfg"), "/srv/cfg/olmo/olmo.ini"},
    };
    for (const auto& c : cases) {
        const ConfigHome config(c.value);
        EXPECT_EQ(userSettingsPath(), c.expected) << c.value.constData();
    }
}

}  // namespace
}  // namespace olmo
