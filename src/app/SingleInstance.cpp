#include "app/SingleInstance.h"

#include <unistd.h>

#include <QDir>
#include <QFileInfo>

namespace olmo {

QString SingleInstance::defaultLockPath(const QString& dir) {
    QString folder = dir;
    if (folder.isEmpty()) {
        folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::tempPath();
    }
    return QDir(folder).filePath(QStringLiteral("VU_Dedod3-%1.lock").arg(getuid()));
}

SingleInstance::SingleInstance(const QString& dir)
    : m_path(defaultLockPath(dir)), m_lock(std::make_unique<QLockFile>(m_path)) {
    // Never treat a live holder's lock as stale by age: only a dead holder frees it.
    m_lock->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::tryAcquire() {
    if (m_lock->isLocked()) return true;
    // tryLock(0) removes a lock whose holder process no longer exists on this machine (its
    // pid is gone or belongs to another program now) and takes it.
    return m_lock->tryLock(0);
}

bool SingleInstance::isHeld() const {
    return m_lock->isLocked();
}

}  // namespace olmo
