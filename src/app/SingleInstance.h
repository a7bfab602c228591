#pragma once
// The guard that keeps the program to one running instance per user: a lock file named
// "VU_Dedod3" plus the user id in $XDG_RUNTIME_DIR (else the temporary folder), held for the
// life of the process. A lock left behind by a killed process is taken over at once.

#include <QLockFile>
#include <QString>
#include <memory>

namespace olmo {

class SingleInstance {
public:
    // dir: where the lock lives; empty means $XDG_RUNTIME_DIR, else the temporary folder.
    explicit SingleInstance(const QString& dir = QString());
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the lock. False when another live process holds it.
    bool tryAcquire();
    bool isHeld() const;
    QString lockPath() const { return m_path; }

    // The lock file's path for the current user in dir (or the default folder).
    static QString defaultLockPath(const QString& dir = QString());

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};

}  // namespace olmo
