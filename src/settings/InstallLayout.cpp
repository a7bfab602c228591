/*
 * Works out where the program's files are from the executable path: the data folder of an install
 * tree (reached by a relative path), the user's settings file, and the manual, which falls back to
 * the executable's own folder.
 */
#include "settings/InstallLayout.h"

#include <QDir>
#include <QFileInfo>

#ifndef OLMO_DATA_FROM_BIN
#define OLMO_DATA_FROM_BIN "../share/olmo"
#endif

namespace olmo {

QString installedDataDir(const QString& executable) {
    const QFileInfo exe(executable);
    // cleanPath folds the "..": /opt/x/bin plus ../share/olmo gives /opt/x/share/olmo.
    const QString data =
        QDir::cleanPath(exe.absolutePath() + u'/' + QStringLiteral(OLMO_DATA_FROM_BIN));
    return QFileInfo(data).isDir() ? data : QString();
}

QString userSettingsPath() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/olmo/olmo.ini");
}

QString manualPathFor(const QString& executable) {
    const QString data = installedDataDir(executable);
    if (!data.isEmpty()) return data + QStringLiteral("/olmo.html");
    const QFileInfo exe(executable);
    return exe.absoluteDir().filePath(exe.completeBaseName() + QStringLiteral(".html"));
}

}  // namespace olmo
