#include "model/ExternalProgram.h"

#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include "model/UiPrompts.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"

namespace olmo {

ExternalProgram ExternalProgram::registered() {
    return ExternalProgram(read(SettingsFile(), keys::OtherSoftPath));
}

QString ExternalProgram::caption() const {
    if (!isRegistered()) return QStringLiteral("未登録");
    // A typed path that ends in a separator has no file name; the item still needs a text.
    const QString name = QFileInfo(m_path).fileName();
    return name.isEmpty() ? m_path : name;
}

ExternalProgram::Launch ExternalProgram::start(const QString& picture) const {
    const QFileInfo program(m_path);
    if (m_path.isEmpty() || !program.isFile()) return Launch::Missing;
    if (!program.isExecutable()) return Launch::NotExecutable;
    QStringList arguments;
    // An absolute path: a relative one starting with "-" would read as an option.
    if (!picture.isEmpty()) arguments << QFileInfo(picture).absoluteFilePath();
    // The absolute program path: the file checked above is the one started, never a
    // namesake found on PATH.
    return QProcess::startDetached(program.absoluteFilePath(), arguments) ? Launch::Started
                                                                          : Launch::Failed;
}

bool ExternalProgram::open(const QString& picture) const {
    const Launch result = start(picture);
    switch (result) {
        case Launch::Started:
            return true;
        case Launch::Missing:
            prompts().information(message(result));
            return false;
        case Launch::NotExecutable:
        case Launch::Failed:
            prompts().warning(message(result) + QStringLiteral("\n") + m_path);
            return false;
    }
    return false;
}

QString ExternalProgram::message(Launch result) {
    switch (result) {
        case Launch::Started:
            return QString();
        case Launch::Missing:
            return QStringLiteral("指定されたソフトは存在しません。確認して下さい。　");
        case Launch::NotExecutable:
            return QStringLiteral("指定されたソフトには実行の許可がありません。確認して下さい。　");
        case Launch::Failed:
            return QStringLiteral("指定されたソフトを起動できませんでした。確認して下さい。　");
    }
    return QString();
}

}  // namespace olmo
