// Failed writes of the settings file: the exact message, and the old file byte for byte.
// Each fault is made real: the fault-injection shim in a child process, a read-only bind
// mount, a full tmpfs, or a child running as an unprivileged user (root ignores chmod).

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <iostream>

#include "settings/SettingsFile.h"
#include "support/Mount.h"

namespace olmo {
namespace {

using olmo::testing::Mount;

// The child: one read and one write on the file named by the environment, outcome on stdout.
TEST(SettingsFaultChild, WriteOnce) {
    const QString path = qEnvironmentVariable("OLMO_SETTINGS_CHILD_INI");
    if (path.isEmpty()) GTEST_SKIP() << "runs only as the child process of the fault tests";
    SettingsFile ini(path);
    std::cout << "uid=" << ::geteuid() << "\n";
    std::cout << "read=" << ini.ReadString("Window", "Probe", "").toStdString() << "\n";
    try {
        ini.WriteInteger("Window", "Width", 999);
        std::cout << "written\n";
    } catch (const SettingsWriteError& e) {
        std::cout << "error=" << e.what() << "\n";
    }
    std::cout.flush();
}

const QByteArray kOld = "; by hand\r\n[Window]\r\nProbe=あ\r\nWidth=602\r\n\r\n[Slide]\r\nLoop=1";

struct ChildResult {
    bool started = false;
    QString out;
    QString err;
};

ChildResult runChild(const QString& ini, const QStringList& env, const QStringList& wrapper) {
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("OLMO_SETTINGS_CHILD_INI", ini);
    for (const QString& kv : env) e.insert(kv.section(u'=', 0, 0), kv.section(u'=', 1));
    // A sanitizer build would refuse to start with the shim preloaded ahead of its runtime.
    const QString asan = e.value("ASAN_OPTIONS");
    e.insert("ASAN_OPTIONS", (asan.isEmpty() ? QString() : asan + u':') +
                                 QStringLiteral("verify_asan_link_order=0"));
    p.setProcessEnvironment(e);
    QStringList args = wrapper;
    args << QCoreApplication::applicationFilePath()
         << QStringLiteral("--gtest_filter=SettingsFaultChild.WriteOnce");
    p.start(args.takeFirst(), args);
    ChildResult r;
    r.started =
        p.waitForStarted() && p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

enum class Fault { Shim, ReadOnlyMount, FullDisk, OtherUser };

struct FaultCase {
    const char* name;
    Fault fault;
    const char* faults;  // FAULTS for the shim
};

const FaultCase kFaultCases[] = {
    {"WriteFails", Fault::Shim, "write:1+:ENOSPC"},
    {"FsyncFails", Fault::Shim, "fsync:1+:EIO"},
    {"RenameFails", Fault::Shim, "rename:1+:EIO"},
    {"ReadOnlyBindMount", Fault::ReadOnlyMount, nullptr},
    {"FullDisk", Fault::FullDisk, nullptr},
    {"UnprivilegedUser", Fault::OtherUser, nullptr},
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class SettingsFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(SettingsFaultTest, FailedWriteReportsThePathAndKeepsTheOldFile) {
    const FaultCase& c = GetParam();
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QString folder = tmp.filePath("settings");
    ASSERT_TRUE(QDir().mkpath(folder));
    Mount mount;  // undone before tmp is removed
    QStringList env;
    QStringList wrapper;
    QStringList expectedFiles{"olmo.ini"};

    switch (c.fault) {
        case Fault::Shim:
            ASSERT_TRUE(writeBytes(folder + "/olmo.ini", kOld));
            env << QStringLiteral("LD_PRELOAD=" OLMO_FAULTSHIM)
                << QStringLiteral("FAULTS=") + c.faults << QStringLiteral("FAULT_LOG=1")
                << QStringLiteral("FAULT_PATH=") + folder;
            break;
        case Fault::ReadOnlyMount: {
            ASSERT_TRUE(writeBytes(folder + "/olmo.ini", kOld));
            const QString view = tmp.filePath("view");
            ASSERT_TRUE(QDir().mkpath(view));
            if (!mount.readOnlyBind(folder, view))
                GTEST_SKIP() << "a read-only bind mount is not permitted here";
            folder = view;
            struct statvfs vfs {};
            ASSERT_EQ(::statvfs(QFile::encodeName(folder).constData(), &vfs), 0);
            ASSERT_TRUE(vfs.f_flag & ST_RDONLY) << "the folder is not read-only";
            break;
        }
        case Fault::FullDisk: {
            if (!mount.tmpfs(folder, "size=64k"))
                GTEST_SKIP() << "mounting a tmpfs is not permitted here";
            ASSERT_TRUE(writeBytes(folder + "/olmo.ini", kOld));
            // Fill the disk, then check that not even a small new file fits.
            QFile filler(folder + "/filler");
            ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray block(4096, 'x');
            while (filler.write(block) == block.size()) {
            }
            filler.close();
            EXPECT_FALSE(writeBytes(folder + "/probe", QByteArray(100, 'p')))
                << "the disk is not full";
            QFile::remove(folder + "/probe");
            expectedFiles << "filler";
            break;
        }
        case Fault::OtherUser:
            ASSERT_TRUE(writeBytes(folder + "/olmo.ini", kOld));
            // Readable for everyone, writable for root only.
            ASSERT_TRUE(QFile::setPermissions(tmp.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                              QFile::ExeOwner | QFile::ReadOther |
                                                              QFile::ExeOther));
            wrapper << "setpriv"
                    << "--reuid=65534"
                    << "--regid=65534"
                    << "--clear-groups";
            break;
    }

    const QString ini = folder + "/olmo.ini";
    const ChildResult r = runChild(ini, env, wrapper);
    if (c.fault == Fault::OtherUser && !r.out.contains("uid=65534"))
        GTEST_SKIP() << "cannot run a child as an unprivileged user here: " << r.err.toStdString();
    ASSERT_TRUE(r.started) << r.err.toStdString();

    // The fault really happened where it was meant to.
    if (c.fault == Fault::Shim) {
        const QString func = QString::fromLatin1(c.faults).section(u':', 0, 0);
        EXPECT_TRUE(r.err.contains("[faultshim] " + func)) << r.err.toStdString();
    }
    EXPECT_TRUE(r.out.contains(QStringLiteral("read=あ\n"))) << r.out.toStdString();

    EXPECT_TRUE(r.out.contains("error=" + ini + QStringLiteral(" に書き込めません\n")))
        << r.out.toStdString();
    EXPECT_EQ(readBytes(ini), kOld);
    QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    expectedFiles.sort();
    EXPECT_EQ(files, expectedFiles) << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(Faults, SettingsFaultTest, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace olmo
