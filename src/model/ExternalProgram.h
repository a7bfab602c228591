#pragma once
// ExternalProgram: the one program the user registers (OtherSoft/Path) to open pictures in.
// The windows with an "open in the registered program" item read it when their menu opens,
// show its caption and enabled state, and hand it the picture when the item is chosen.
//
//   const ExternalProgram program = ExternalProgram::registered();
//   item->setText(program.caption());
//   item->setEnabled(program.isRegistered());
//   ...
//   program.open(picturePath);  // reports a missing or unusable program itself
//
// The program is started directly with the picture path as its single argument: never
// through a shell, so spaces and shell characters in either path are harmless, and without
// waiting for it.

#include <QString>

namespace olmo {

class ExternalProgram {
public:
    enum class Launch {
        Started,
        Missing,        // no file at the path
        NotExecutable,  // a file without permission to execute it
        Failed,         // the system refused to start it
    };

    ExternalProgram() = default;
    explicit ExternalProgram(QString path) : m_path(std::move(path)) {}

    // The program as registered in the settings file (empty when none).
    static ExternalProgram registered();

    const QString& path() const { return m_path; }
    bool isRegistered() const { return !m_path.isEmpty(); }
    // The menu item's caption: the program's file name, or "未登録" when none is registered.
    QString caption() const;

    // Starts the program with picture as its one argument (none when picture is empty), and
    // does not wait for it. Asks nothing and shows nothing.
    Launch start(const QString& picture) const;
    // As start(), and tells the user why the program did not start. True when it started.
    bool open(const QString& picture) const;

    // What the user is told for each launch problem (empty for Started).
    static QString message(Launch result);

private:
    QString m_path;
};

}  // namespace olmo
