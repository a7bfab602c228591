/*
 * Implements the wallpaper backends and the command runner they share. Each backend turns
 * setStyle, setPicture and clearPicture into one or more runs of a desktop tool through a
 * CommandRunner. Before a value reaches a tool, it is quoted for the language that tool parses:
 * GVariant text for gsettings, a JavaScript literal for the Plasma shell, and plain argv entries
 * for xfconf-query and the root-window tools. desktopFromName maps XDG_CURRENT_DESKTOP to a
 * Desktop, and makeWallpaperBackend picks the backend and, for the gsettings desktops, the schema.
 * RootWindowBackend keeps the style between calls for its next setPicture, while the other
 * backends write the style to the desktop at once. ProcessRunner turns every kind of command
 * failure into WallpaperError.
 */
#include "model/Wallpaper.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace olmo {

// what() then holds UTF-8 bytes, which exceptionMessage reads back as UTF-8, so the Japanese
// messages survive the trip.
WallpaperError::WallpaperError(const QString& message)
    : std::runtime_error(message.toUtf8().toStdString()) {}

// ---------------------------------------------------------------------------------------
// Running commands

bool ProcessRunner::available(const QString& program) const {
    // Uses the same PATH search as run, so a true result means run resolves the same executable.
    return !QStandardPaths::findExecutable(program).isEmpty();
}

QString ProcessRunner::run(const QString& program, const QStringList& arguments) {
    // Resolving the program first tells a missing tool apart from one that fails to start;
    // QProcess is then given the resolved path.
    const QString executable = QStandardPaths::findExecutable(program);
    if (executable.isEmpty())
        throw WallpaperError(
            QStringLiteral("%1 が見つかりません。壁紙を変更できません。").arg(program));
    QProcess process;
    process.setProgram(executable);
    process.setArguments(arguments);
    // Standard input is the null device, so a tool that reads input sees end of file at once
    // instead of blocking until the timeout.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    // The same timeout applies to starting and to finishing, so one run can take up to twice
    // m_timeoutMs (30 seconds with the default 15000), plus one second after a kill.
    if (!process.waitForStarted(m_timeoutMs))
        throw WallpaperError(QStringLiteral("%1 を起動できません。").arg(program));
    if (!process.waitForFinished(m_timeoutMs)) {
        // After a timeout the process is killed and waited on for at most one second, so no child
        // is left running when the error is thrown.
        process.kill();
        process.waitForFinished(1000);
        throw WallpaperError(QStringLiteral("%1 が応答しません。").arg(program));
    }
    // A crash ends with CrashExit, whose exit code means nothing, so it is checked before the exit
    // code.
    if (process.exitStatus() != QProcess::NormalExit)
        throw WallpaperError(QStringLiteral("%1 が異常終了しました。").arg(program));
    if (process.exitCode() != 0) {
        // Standard error is added to the message only when it still has text after trimming;
        // standard output is dropped on any failure.
        const QString detail = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        QString message = QStringLiteral("%1 がエラーで終了しました（終了コード %2）。")
                              .arg(program)
                              .arg(process.exitCode());
        if (!detail.isEmpty()) message += QLatin1Char('\n') + detail;
        throw WallpaperError(message);
    }
    // Decoded in the local 8-bit encoding; gsettings list-keys and xfconf-query -l output is
    // parsed from this text.
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

namespace {

// ---------------------------------------------------------------------------------------
// Quoting for the languages the commands read

// A GVariant text string: gsettings parses its value argument as GVariant text.
QString gvariantString(const QString& text) {
    QString out = QStringLiteral("'");
    for (const QChar c : text) {
        if (c == u'\\' || c == u'\'') {
            out += u'\\';
            out += c;
        } else if (c.unicode() < 0x20) {
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out + u'\'';
}

// A JavaScript string literal for the Plasma shell's scripts.
QString scriptString(const QString& text) {
    // Serialises a one-element JSON array and cuts off its first and last bytes, the brackets,
    // leaving the JSON string literal with its double quotes; a"b becomes "a\"b". Compact output
    // guarantees the brackets are exactly those bytes.
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

QString fileUri(const QString& path) {
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

// ---------------------------------------------------------------------------------------
// GNOME, Budgie, Cinnamon, MATE: gsettings

struct GSettingsSchema {
    // schema goes to gsettings unchanged; pictureKey is the key that setPicture and clearPicture
    // write, and its -dark twin when present.
    QString schema;
    QString pictureKey;
    bool pictureIsUri;  // else a plain path
    bool darkVariant;   // GNOME 42 and later keep a second picture for the dark style
};

// Each write is one gsettings set run; a picture write also runs list-keys once when the schema
// has darkVariant set.
class GSettingsBackend : public WallpaperBackend {
public:
    GSettingsBackend(GSettingsSchema schema, std::shared_ptr<CommandRunner> runner)
        : m_schema(std::move(schema)), m_runner(std::move(runner)) {}

    void setStyle(WallpaperStyle style) override {
        set(QStringLiteral("picture-options"), gvariantString(optionFor(style)));
    }
    void setPicture(const QString& path) override {
        setPictureKeys(gvariantString(m_schema.pictureIsUri ? fileUri(path) : path));
    }
    // Clearing writes the empty GVariant string '', with no file: prefix even for a URI schema.
    void clearPicture() override { setPictureKeys(gvariantString(QString())); }

private:
    // Centred breaks out to the final return, so any value not listed also gives centered.
    static QString optionFor(WallpaperStyle style) {
        switch (style) {
            case WallpaperStyle::Tiled:
                return QStringLiteral("wallpaper");
            case WallpaperStyle::Scaled:
                return QStringLiteral("scaled");
            case WallpaperStyle::Centred:
                break;
        }
        return QStringLiteral("centered");
    }
    void set(const QString& key, const QString& value) {
        m_runner->run(QStringLiteral("gsettings"),
                      {QStringLiteral("set"), m_schema.schema, key, value});
    }
    void setPictureKeys(const QString& value) {
        // The dark key is looked up before anything is written, so a failing list-keys throws with
        // both keys unchanged.
        const bool dark = hasDarkKey();
        set(m_schema.pictureKey, value);
        if (dark) set(m_schema.pictureKey + QStringLiteral("-dark"), value);
    }
    // Older GNOME has no dark picture: setting a key the schema lacks would fail.
    bool hasDarkKey() {
        if (!m_schema.darkVariant) return false;
        // list-keys prints one key per line; contains compares whole lines, so only an exact
        // picture-uri-dark line counts.
        const QString keys = m_runner->run(QStringLiteral("gsettings"),
                                           {QStringLiteral("list-keys"), m_schema.schema});
        return keys.split(u'\n', Qt::SkipEmptyParts)
            .contains(m_schema.pictureKey + QStringLiteral("-dark"));
    }

    GSettingsSchema m_schema;
    std::shared_ptr<CommandRunner> m_runner;
};

// ---------------------------------------------------------------------------------------
// KDE Plasma: a script for every desktop containment, through the shell's D-Bus interface

class PlasmaBackend : public WallpaperBackend {
public:
    explicit PlasmaBackend(std::shared_ptr<CommandRunner> runner) : m_runner(std::move(runner)) {}

    // The fill modes are those of a Qt Quick Image.
    void setStyle(WallpaperStyle style) override {
        int fillMode = 6;  // Pad: centred at its own size
        // 3 is Tile in the same enumeration.
        if (style == WallpaperStyle::Tiled) fillMode = 3;
        if (style == WallpaperStyle::Scaled) fillMode = 1;  // PreserveAspectFit
        writeConfig(QStringLiteral("FillMode"), QString::number(fillMode));
    }
    void setPicture(const QString& path) override {
        // The path is sent as a file URI inside a script string literal, so a quote in the path
        // stays inside the literal.
        writeConfig(QStringLiteral("Image"), scriptString(fileUri(path)));
    }
    void clearPicture() override { writeConfig(QStringLiteral("Image"), scriptString(QString())); }

private:
    // Builds one script that, for each desktop, sets the image wallpaper plugin, selects its
    // General config group and writes key. key is quoted here, but valueLiteral must already be a
    // script literal: a quoted string for Image and a bare number for FillMode.
    void writeConfig(const QString& key, const QString& valueLiteral) {
        const QString script =
            QStringLiteral(
                "var all = desktops();"
                "for (var i = 0; i < all.length; i++) {"
                " var d = all[i];"
                " d.wallpaperPlugin = 'org.kde.image';"
                " d.currentConfigGroup = ['Wallpaper', 'org.kde.image', 'General'];"
                " d.writeConfig(%1, %2);"
                "}")
                .arg(scriptString(key), valueLiteral);
        // The whole script is a single string: argument to evaluateScript; --print-reply makes
        // dbus-send wait for the shell's reply, for at most 10000 ms, instead of returning once
        // the call is sent.
        m_runner->run(
            QStringLiteral("dbus-send"),
            {QStringLiteral("--session"), QStringLiteral("--print-reply"),
             QStringLiteral("--reply-timeout=10000"), QStringLiteral("--dest=org.kde.plasmashell"),
             QStringLiteral("/PlasmaShell"), QStringLiteral("org.kde.PlasmaShell.evaluateScript"),
             QStringLiteral("string:") + script});
    }

    std::shared_ptr<CommandRunner> m_runner;
};

// ---------------------------------------------------------------------------------------
// Xfce: the backdrop properties of every monitor and workspace

class XfceBackend : public WallpaperBackend {
public:
    explicit XfceBackend(std::shared_ptr<CommandRunner> runner) : m_runner(std::move(runner)) {}

    void setStyle(WallpaperStyle style) override {
        int imageStyle = 1;  // centred
        if (style == WallpaperStyle::Tiled) imageStyle = 2;
        if (style == WallpaperStyle::Scaled) imageStyle = 4;
        setImageStyle(imageStyle);
    }
    void setPicture(const QString& path) override {
        // backdrops() is listed afresh on every call, and each backdrop gets its own xfconf-query
        // run. The value is the plain path, not a URI.
        for (const QString& backdrop : backdrops())
            query({QStringLiteral("-p"), backdrop + QStringLiteral("/last-image"),
                   QStringLiteral("-s"), path});
    }
    // Image style 0 shows no picture, only the backdrop colour.
    void clearPicture() override { setImageStyle(0); }

private:
    void setImageStyle(int imageStyle) {
        // -n creates image-style where it is missing, and -t int gives the type xfconf-query needs
        // when creating it; last-image needs neither, because only backdrops whose last-image is
        // already listed are written.
        for (const QString& backdrop : backdrops())
            query({QStringLiteral("-p"), backdrop + QStringLiteral("/image-style"),
                   QStringLiteral("-n"), QStringLiteral("-t"), QStringLiteral("int"),
                   QStringLiteral("-s"), QString::number(imageStyle)});
    }
    // The property prefixes of every monitor and workspace that has a picture setting.
    QStringList backdrops() {
        // -l lists every property path of the channel, one per line.
        const QString listing = query({QStringLiteral("-l")});
        static const QString suffix = QStringLiteral("/last-image");
        QStringList out;
        for (const QString& line : listing.split(u'\n', Qt::SkipEmptyParts)) {
            const QString property = line.trimmed();
            // Only /backdrop/ paths ending in /last-image count, and chopping the suffix leaves
            // the prefix: /backdrop/screen0/monitor0/workspace0/last-image gives
            // /backdrop/screen0/monitor0/workspace0.
            if (property.startsWith(QStringLiteral("/backdrop/")) && property.endsWith(suffix))
                out << property.chopped(suffix.size());
        }
        // Throwing here keeps setPicture and setStyle from returning normally when nothing was
        // written.
        if (out.isEmpty())
            throw WallpaperError(QStringLiteral(
                "Xfce のデスクトップ設定に画面が見つかりません。壁紙を変更できません。"));
        return out;
    }
    QString query(QStringList arguments) {
        // Prepending in reverse order puts -c xfce4-desktop before the caller's arguments.
        arguments.prepend(QStringLiteral("xfce4-desktop"));
        arguments.prepend(QStringLiteral("-c"));
        return m_runner->run(QStringLiteral("xfconf-query"), arguments);
    }

    std::shared_ptr<CommandRunner> m_runner;
};

// ---------------------------------------------------------------------------------------
// A plain X root window: xwallpaper, else feh; xsetroot takes the picture off

class RootWindowBackend : public WallpaperBackend {
public:
    explicit RootWindowBackend(std::shared_ptr<CommandRunner> runner)
        : m_runner(std::move(runner)) {}

    // The root window keeps no setting: the style goes with the next picture.
    void setStyle(WallpaperStyle style) override { m_style = style; }

    // The tool is chosen on every call, xwallpaper first, and placed with the option for the style
    // last given to setStyle, centred when none was given.
    void setPicture(const QString& path) override {
        const QString xwallpaper = QStringLiteral("xwallpaper");
        const QString feh = QStringLiteral("feh");
        if (m_runner->available(xwallpaper)) {
            m_runner->run(xwallpaper, {xwallpaperOption(), path});
        } else if (m_runner->available(feh)) {
            m_runner->run(feh, {fehOption(), path});
        } else {
            throw WallpaperError(
                QStringLiteral("xwallpaper も feh も見つかりません。壁紙を変更できません。"));
        }
    }
    void clearPicture() override {
        // Paints the root window solid black; the kept style is left for the next picture.
        m_runner->run(QStringLiteral("xsetroot"),
                      {QStringLiteral("-solid"), QStringLiteral("black")});
    }

private:
    // Centred, and any value not listed, fall through to the centre option here and in fehOption.
    QString xwallpaperOption() const {
        switch (m_style) {
            case WallpaperStyle::Tiled:
                return QStringLiteral("--tile");
            case WallpaperStyle::Scaled:
                return QStringLiteral("--maximize");
            case WallpaperStyle::Centred:
                break;
        }
        return QStringLiteral("--center");
    }
    QString fehOption() const {
        switch (m_style) {
            case WallpaperStyle::Tiled:
                return QStringLiteral("--bg-tile");
            case WallpaperStyle::Scaled:
                return QStringLiteral("--bg-max");
            case WallpaperStyle::Centred:
                break;
        }
        return QStringLiteral("--bg-center");
    }

    std::shared_ptr<CommandRunner> m_runner;
    WallpaperStyle m_style = WallpaperStyle::Centred;
};

}  // namespace

// ---------------------------------------------------------------------------------------
// Choosing the backend

Desktop desktopFromName(const QString& xdgCurrentDesktop) {
    // Names are trimmed and lower-cased, then checked in list order: KDE:GNOME gives Plasma, and
    // an unknown first name is skipped, so Foo:XFCE gives Xfce. Unity is handled as GNOME.
    for (const QString& raw : xdgCurrentDesktop.split(u':', Qt::SkipEmptyParts)) {
        const QString name = raw.trimmed().toLower();
        if (name == u"budgie" || name == u"budgie-desktop") return Desktop::Budgie;
        if (name == u"gnome" || name == u"unity") return Desktop::Gnome;
        if (name == u"x-cinnamon" || name == u"cinnamon") return Desktop::Cinnamon;
        if (name == u"mate") return Desktop::Mate;
        if (name == u"kde") return Desktop::Plasma;
        if (name == u"xfce") return Desktop::Xfce;
    }
    return Desktop::PlainX;
}

Desktop currentDesktop() {
    // An unset variable reads as empty, which gives PlainX.
    return desktopFromName(qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
}

std::unique_ptr<WallpaperBackend> makeWallpaperBackend(Desktop desktop,
                                                       std::shared_ptr<CommandRunner> runner) {
    // GNOME and Budgie share one schema with URI pictures and a dark key; Cinnamon uses URIs
    // without the dark key; MATE stores a plain path.
    switch (desktop) {
        case Desktop::Gnome:
        case Desktop::Budgie:
            return std::make_unique<GSettingsBackend>(
                GSettingsSchema{QStringLiteral("org.gnome.desktop.background"),
                                QStringLiteral("picture-uri"), true, true},
                std::move(runner));
        case Desktop::Cinnamon:
            return std::make_unique<GSettingsBackend>(
                GSettingsSchema{QStringLiteral("org.cinnamon.desktop.background"),
                                QStringLiteral("picture-uri"), true, false},
                std::move(runner));
        case Desktop::Mate:
            return std::make_unique<GSettingsBackend>(
                GSettingsSchema{QStringLiteral("org.mate.background"),
                                QStringLiteral("picture-filename"), false, false},
                std::move(runner));
        case Desktop::Plasma:
            return std::make_unique<PlasmaBackend>(std::move(runner));
        case Desktop::Xfce:
            return std::make_unique<XfceBackend>(std::move(runner));
        case Desktop::PlainX:
            break;
    }
    // PlainX, and any value not listed, fall through to the root-window backend.
    return std::make_unique<RootWindowBackend>(std::move(runner));
}

QString wallpaperFilePath() {
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // Per the XDG base directories, a relative value is ignored.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    // cleanPath removes doubled and trailing slashes, so XDG_DATA_HOME=/data/ gives
    // /data/olmo/Olmo.bmp; no directory is created here.
    return QDir::cleanPath(base + QStringLiteral("/olmo/Olmo.bmp"));
}

}  // namespace olmo
