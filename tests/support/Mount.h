#pragma once
// Test helper: a tmpfs or read-only bind mount, undone when the object goes (needs root).

#include <sys/mount.h>

#include <QByteArray>
#include <QFile>
#include <QString>

namespace olmo::testing {

// A mount that is undone when the object goes.
class Mount {
public:
    ~Mount() {
        if (!m_dir.isEmpty()) ::umount2(QFile::encodeName(m_dir).constData(), MNT_DETACH);
    }
    bool tmpfs(const QString& dir, const char* options) {
        if (::mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", 0, options) != 0)
            return false;
        m_dir = dir;
        return true;
    }
    bool readOnlyBind(const QString& from, const QString& to) {
        const QByteArray t = QFile::encodeName(to);
        if (::mount(QFile::encodeName(from).constData(), t.constData(), nullptr, MS_BIND,
                    nullptr) != 0)
            return false;
        m_dir = to;
        return ::mount(nullptr, t.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                       nullptr) == 0;
    }

private:
    QString m_dir;
};

}  // namespace olmo::testing
