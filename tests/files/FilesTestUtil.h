#pragma once
// Helpers for the file-operation tests: a temporary folder, file contents with hashes, and
// running a child test under the fault-injection shim.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <map>
#include <string>

namespace olmo::testing {

inline std::string writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
    return path.toStdString();
}

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// name -> SHA-1 of every file in a folder (hidden ones too), for "nothing was lost" checks.
inline std::map<QString, QByteArray> folderHashes(const QString& folder) {
    std::map<QString, QByteArray> out;
    for (const QString& n : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        out[n] = QCryptographicHash::hash(readFile(folder + "/" + n), QCryptographicHash::Sha1);
    return out;
}

// The multiset of contents, independent of names.
inline std::multiset<QByteArray> contentHashes(const QString& folder) {
    std::multiset<QByteArray> out;
    for (const auto& [name, hash] : folderHashes(folder)) out.insert(hash);
    return out;
}

// A tmpfs mounted on a fresh folder for the life of the object (needs root); skipped()
// tells when mounting is not allowed here.
class TmpfsMount {
public:
    explicit TmpfsMount(const QString& dir, const char* options = "size=4m")
        : m_dir(dir.toStdString()) {
        QDir().mkpath(dir);
        m_mounted = ::mount("tmpfs", m_dir.c_str(), "tmpfs", 0, options) == 0;
    }
    ~TmpfsMount() {
        if (m_mounted) ::umount2(m_dir.c_str(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }

private:
    std::string m_dir;
    bool m_mounted = false;
};

}  // namespace olmo::testing
