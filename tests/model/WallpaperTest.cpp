// The desktop backends: which desktop is running, the exact commands each backend runs
// (recorded, not run), and the process runner on real programs.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <map>
#include <set>

#include "model/Wallpaper.h"

using namespace olmo;

// Readable failure messages.
static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Records the commands instead of running them. Answers programs' output from a table and
// makes chosen programs missing.
class RecordingRunner : public CommandRunner {
public:
    // A program is available unless it is in missing.
    bool available(const QString& program) const override { return !missing.contains(program); }
    QString run(const QString& program, const QStringList& arguments) override {
        // The command is recorded before the missing check, so a call to a missing program still
        // shows in commands.
        commands.push_back(QStringList{program} + arguments);
        if (missing.contains(program)) throw WallpaperError(program + " missing");
        // Output is looked up by program and first argument, e.g. "gsettings list-keys"; anything
        // not in the table gives empty output.
        const auto out = output.find(program + " " + arguments.value(0));
        return out == output.end() ? QString() : out->second;
    }

    std::set<QString> missing;
    // Only the first argument is part of the key, so every later argument shares the same output.
    std::map<QString, QString> output;  // "program first-argument" -> standard output
    std::vector<QStringList> commands;
};

// The backend is built on the shared runner, and each call use makes leaves its commands in the
// runner, in order.
std::vector<QStringList> commandsOf(Desktop desktop, std::shared_ptr<RecordingRunner> runner,
                                    const std::function<void(WallpaperBackend&)>& use) {
    const auto backend = makeWallpaperBackend(desktop, runner);
    use(*backend);
    return runner->commands;
}

// Builds the expected gsettings set command, with value already quoted as the backend must quote
// it.
QStringList gsettingsSet(const char* schema, const char* key, const QString& value) {
    return {"gsettings", "set", schema, key, value};
}

const char* kGnome = "org.gnome.desktop.background";
// A path with what quoting must survive: a space, a quote, non-ASCII.
const QString kPath = QStringLiteral("/home/u/My Pictures/it's 壁紙.bmp");
// The expected GVariant string: the path as a percent-encoded file URI in single quotes, with the
// apostrophe escaped by a backslash, e.g. the space becomes %20.
const QString kUri =
    QStringLiteral("'file:///home/u/My%20Pictures/it\\'s%20%E5%A3%81%E7%B4%99.bmp'");

}  // namespace

// XDG_CURRENT_DESKTOP can hold several names separated by colons.
TEST(WallpaperDesktop, ChosenFromXdgCurrentDesktop) {
    const struct {
        const char* value;
        Desktop desktop;
    } cases[] = {
        {"GNOME", Desktop::Gnome},
        {"ubuntu:GNOME", Desktop::Gnome},
        {"Unity", Desktop::Gnome},
        {"Budgie:GNOME", Desktop::Budgie},
        {"X-Cinnamon", Desktop::Cinnamon},
        {"MATE", Desktop::Mate},
        {"KDE", Desktop::Plasma},
        {"XFCE", Desktop::Xfce},
        {"", Desktop::PlainX},
        {"i3", Desktop::PlainX},
        {"sway:wlroots", Desktop::PlainX},
        {"foo::kde", Desktop::Plasma},
    };
    // Budgie:GNOME gives Budgie although GNOME is also named, Unity counts as GNOME, and
    // "foo::kde" shows that empty parts are skipped and lower case matches; anything unknown is
    // plain X.
    for (const auto& c : cases)
        EXPECT_EQ(desktopFromName(QString::fromUtf8(c.value)), c.desktop) << c.value;
}

TEST(WallpaperGSettings, GnomeSetsStyleAndBothPicturesAsQuotedUris) {
    auto runner = std::make_shared<RecordingRunner>();
    // Listing the keys is how the backend finds out whether picture-uri-dark exists.
    runner->output["gsettings list-keys"] = "color-shading-type\npicture-uri\npicture-uri-dark\n";
    const auto commands = commandsOf(Desktop::Gnome, runner, [](WallpaperBackend& b) {
        b.setStyle(WallpaperStyle::Tiled);
        b.setPicture(kPath);
        b.clearPicture();
    });
    // setStyle needs no key listing; each setPicture and clearPicture lists the keys first, then
    // sets both pictures, and Tiled maps to 'wallpaper'.
    const std::vector<QStringList> expected = {
        gsettingsSet(kGnome, "picture-options", "'wallpaper'"),
        {"gsettings", "list-keys", kGnome},
        gsettingsSet(kGnome, "picture-uri", kUri),
        gsettingsSet(kGnome, "picture-uri-dark", kUri),
        {"gsettings", "list-keys", kGnome},
        gsettingsSet(kGnome, "picture-uri", "''"),
        gsettingsSet(kGnome, "picture-uri-dark", "''"),
    };
    EXPECT_EQ(commands, expected);
}

TEST(WallpaperGSettings, OlderGnomeWithoutDarkPictureAndTheOtherSchemas) {
    auto gnome = std::make_shared<RecordingRunner>();
    gnome->output["gsettings list-keys"] = "picture-options\npicture-uri\n";
    EXPECT_EQ(
        commandsOf(Desktop::Gnome, gnome, [](WallpaperBackend& b) { b.setPicture(kPath); }).back(),
        gsettingsSet(kGnome, "picture-uri", kUri));

    // Budgie keeps GNOME's schema; Cinnamon has its own; MATE stores a plain path.
    const struct {
        Desktop desktop;
        std::vector<QStringList> expected;
    } cases[] = {
        {Desktop::Budgie,
         {gsettingsSet(kGnome, "picture-options", "'scaled'"),
          {"gsettings", "list-keys", kGnome},
          gsettingsSet(kGnome, "picture-uri", kUri)}},
        {Desktop::Cinnamon,
         {gsettingsSet("org.cinnamon.desktop.background", "picture-options", "'scaled'"),
          gsettingsSet("org.cinnamon.desktop.background", "picture-uri", kUri)}},
        {Desktop::Mate,
         {gsettingsSet("org.mate.background", "picture-options", "'scaled'"),
          gsettingsSet("org.mate.background", "picture-filename",
                       QStringLiteral("'/home/u/My Pictures/it\\'s 壁紙.bmp'"))}},
    };
    for (const auto& c : cases) {
        auto runner = std::make_shared<RecordingRunner>();
        EXPECT_EQ(commandsOf(c.desktop, runner,
                             [](WallpaperBackend& b) {
                                 b.setStyle(WallpaperStyle::Scaled);
                                 b.setPicture(kPath);
                             }),
                  c.expected)
            << static_cast<int>(c.desktop);
    }
}

TEST(WallpaperGSettings, StylesAndBackslashes) {
    const struct {
        WallpaperStyle style;
        const char* option;
    } cases[] = {{WallpaperStyle::Centred, "'centered'"},
                 {WallpaperStyle::Tiled, "'wallpaper'"},
                 {WallpaperStyle::Scaled, "'scaled'"}};
    for (const auto& c : cases) {
        auto runner = std::make_shared<RecordingRunner>();
        EXPECT_EQ(
            commandsOf(Desktop::Mate, runner, [&](WallpaperBackend& b) { b.setStyle(c.style); })
                .front()
                .back(),
            c.option);
    }
    auto runner = std::make_shared<RecordingRunner>();
    EXPECT_EQ(commandsOf(Desktop::Mate, runner,
                         [](WallpaperBackend& b) { b.setPicture("/tmp/a\\b'\nc.bmp"); })
                  .front()
                  .back(),
              "'/tmp/a\\\\b\\'\\u000ac.bmp'");
}

// Each call to the backend gives one dbus-send call whose last argument is a whole script for
// Plasma's shell.
TEST(WallpaperPlasma, OneScriptPerStepThroughDBus) {
    auto runner = std::make_shared<RecordingRunner>();
    const QString path = QStringLiteral("/tmp/\"quoted\" \\ name.bmp");
    const auto commands = commandsOf(Desktop::Plasma, runner, [&](WallpaperBackend& b) {
        b.setStyle(WallpaperStyle::Tiled);
        b.setPicture(path);
        b.clearPicture();
    });
    // Three steps give three commands.
    ASSERT_EQ(commands.size(), 3u);
    const QStringList head = {"dbus-send",
                              "--session",
                              "--print-reply",
                              "--reply-timeout=10000",
                              "--dest=org.kde.plasmashell",
                              "/PlasmaShell",
                              "org.kde.PlasmaShell.evaluateScript"};
    for (const QStringList& command : commands) {
        // The script is exactly one argument after the fixed head.
        ASSERT_EQ(command.size(), head.size() + 1);
        EXPECT_EQ(command.mid(0, head.size()), head);
        EXPECT_TRUE(command.back().startsWith("string:var all = desktops();"));
        EXPECT_TRUE(command.back().contains("d.wallpaperPlugin = 'org.kde.image';"));
    }
    // Tiled is FillMode 3.
    EXPECT_TRUE(commands[0].back().contains("d.writeConfig(\"FillMode\", 3);"));
    // The URI is percent-encoded, so the quote and the backslash never reach the script raw.
    EXPECT_TRUE(commands[1].back().contains(
        "d.writeConfig(\"Image\", \"file:///tmp/%22quoted%22%20%5C%20name.bmp\");"))
        << commands[1].back().toStdString();
    // Clearing writes an empty Image.
    EXPECT_TRUE(commands[2].back().contains("d.writeConfig(\"Image\", \"\");"));
}

TEST(WallpaperXfce, EveryMonitorAndWorkspaceIsSet) {
    auto runner = std::make_shared<RecordingRunner>();
    // Monitor prefixes come from listed property paths under /backdrop that end in last-image;
    // /desktop-icons/last-image is ignored, and the color-style line adds no second HDMI prefix.
    runner->output["xfconf-query -c"] =
        "/backdrop/screen0/monitorHDMI-1/workspace0/color-style\n"
        "/backdrop/screen0/monitorHDMI-1/workspace0/last-image\n"
        "/backdrop/screen0/monitoreDP-1/workspace0/last-image\n"
        "/desktop-icons/last-image\n";
    const auto commands = commandsOf(Desktop::Xfce, runner, [](WallpaperBackend& b) {
        b.setStyle(WallpaperStyle::Scaled);
        b.setPicture(kPath);
        b.clearPicture();
    });
    const QString hdmi = "/backdrop/screen0/monitorHDMI-1/workspace0";
    const QString edp = "/backdrop/screen0/monitoreDP-1/workspace0";
    const QStringList list = {"xfconf-query", "-c", "xfce4-desktop", "-l"};
    const auto style = [](const QString& prefix, const char* value) {
        return QStringList{"xfconf-query", "-c", "xfce4-desktop", "-p", prefix + "/image-style",
                           "-n",           "-t", "int",           "-s", value};
    };
    const auto image = [](const QString& prefix) {
        return QStringList{"xfconf-query", "-c", "xfce4-desktop", "-p", prefix + "/last-image",
                           "-s",           kPath};
    };
    // Each step lists the properties first and then sets every monitor in listing order; Scaled is
    // image style 4, and clearing sets style 0 and leaves last-image alone.
    const std::vector<QStringList> expected = {
        list, style(hdmi, "4"), style(edp, "4"), list, image(hdmi), image(edp),
        list, style(hdmi, "0"), style(edp, "0"),
    };
    EXPECT_EQ(commands, expected);
}

TEST(WallpaperXfce, NoMonitorIsAnErrorNotASilentSuccess) {
    auto runner = std::make_shared<RecordingRunner>();
    runner->output["xfconf-query -c"] = "/desktop-icons/style\n";
    const auto backend = makeWallpaperBackend(Desktop::Xfce, runner);
    // With no monitor found, setPicture throws instead of doing nothing.
    EXPECT_THROW(backend->setPicture(kPath), WallpaperError);
    EXPECT_EQ(runner->commands.size(), 1u);  // only the listing
}

TEST(WallpaperRootWindow, XwallpaperElseFehElseAnError) {
    const struct {
        std::set<QString> missing;
        WallpaperStyle style;
        QStringList expected;
    } cases[] = {
        {{}, WallpaperStyle::Centred, {"xwallpaper", "--center", kPath}},
        {{}, WallpaperStyle::Tiled, {"xwallpaper", "--tile", kPath}},
        {{}, WallpaperStyle::Scaled, {"xwallpaper", "--maximize", kPath}},
        {{"xwallpaper"}, WallpaperStyle::Centred, {"feh", "--bg-center", kPath}},
        {{"xwallpaper"}, WallpaperStyle::Tiled, {"feh", "--bg-tile", kPath}},
        {{"xwallpaper"}, WallpaperStyle::Scaled, {"feh", "--bg-max", kPath}},
    };
    for (const auto& c : cases) {
        auto runner = std::make_shared<RecordingRunner>();
        runner->missing = c.missing;
        const auto commands = commandsOf(Desktop::PlainX, runner, [&](WallpaperBackend& b) {
            b.setStyle(c.style);
            b.setPicture(kPath);
        });
        EXPECT_EQ(commands, std::vector<QStringList>{c.expected});
    }

    auto runner = std::make_shared<RecordingRunner>();
    runner->missing = {"xwallpaper", "feh"};
    const auto backend = makeWallpaperBackend(Desktop::PlainX, runner);
    // With both missing the error comes before any command runs, because availability is checked
    // first.
    EXPECT_THROW(backend->setPicture(kPath), WallpaperError);
    EXPECT_TRUE(runner->commands.empty());
    backend->clearPicture();
    // Clearing does not depend on either program and sets a solid black background.
    EXPECT_EQ(runner->commands, (std::vector<QStringList>{{"xsetroot", "-solid", "black"}}));
}

TEST(WallpaperRunner, RunsWithoutAShellAndReportsFailures) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A program that records its arguments one per line and prints a greeting.
    const QString script = dir.filePath("record args");
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$0.log\"\n"
            "echo hello\n");
    }
    ASSERT_TRUE(QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner));
    ProcessRunner runner;
    EXPECT_TRUE(runner.available(script));
    // A space, a dollar sign and shell syntax come through as literal arguments, which shows no
    // shell is involved.
    EXPECT_EQ(runner.run(script, {"a b", "$HOME", "'q'; true"}), "hello\n");
    QFile log(script + ".log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll(), "[a b]\n[$HOME]\n['q'; true]\n");

    // A name not found on PATH counts as unavailable.
    EXPECT_FALSE(runner.available("olmo-no-such-program"));
    try {
        runner.run("olmo-no-such-program", {});
        ADD_FAILURE() << "no error for a missing program";
    } catch (const WallpaperError& e) {
        // The error names the missing program.
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("olmo-no-such-program"));
    }
    try {
        runner.run("sh", {"-c", "echo broken >&2; exit 3"});
        ADD_FAILURE() << "no error for a failing program";
    } catch (const WallpaperError& e) {
        const QString message = QString::fromUtf8(e.what());
        // A nonzero exit is an error whose message holds the exit code and what the program wrote
        // to standard error.
        EXPECT_TRUE(message.contains("3")) << e.what();
        EXPECT_TRUE(message.contains("broken")) << e.what();
    }
}

TEST(WallpaperRunner, AHangingProgramIsStoppedAndReported) {
    // The argument is a time limit; sleep 30 runs far longer, so the run must be stopped and
    // reported well before it ends by itself.
    ProcessRunner runner(300);
    QElapsedTimer clock;
    clock.start();
    EXPECT_THROW(runner.run("sleep", {"30"}), WallpaperError);
    EXPECT_LT(clock.elapsed(), 10000);
}

TEST(WallpaperFile, FollowsXdgDataHome) {
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    // Whether the variable was set at all is kept apart from its value, so an empty value can be
    // told from no value when restoring.
    const bool wasSet = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    const QString fallback = QDir::homePath() + "/.local/share/olmo/Olmo.bmp";
    const struct {
        const char* value;
        QString expected;
    } cases[] = {
        {"/data/me", "/data/me/olmo/Olmo.bmp"},
        {"/data/me/", "/data/me/olmo/Olmo.bmp"},
        {"", fallback},
        {"relative/dir", fallback},
    };
    for (const auto& c : cases) {
        qputenv("XDG_DATA_HOME", c.value);
        EXPECT_EQ(wallpaperFilePath(), c.expected) << c.value;
    }
    qunsetenv("XDG_DATA_HOME");
    // An unset variable falls back the same way.
    EXPECT_EQ(wallpaperFilePath(), fallback);
    if (wasSet) qputenv("XDG_DATA_HOME", saved);
}
