// A lock file another user's mfd left behind when it was killed: the real mfd, run as an
// unprivileged user against the simulated unit, cannot take the port and says whose file is in
// the way, rather than blaming the unit that holds the far end of the pseudo-terminal.
#include "sim_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace mfd::test;

namespace {

// Qt Serial Port's first lock folder, which Debian has.
const QString LockFolder = QStringLiteral("/var/lock");
constexpr uid_t OtherUser = 12345;

// The planted file goes whatever the test's outcome.
struct Planted {
    QString path;
    ~Planted() { QFile::remove(path); }
};

qint64 pidOfEndedProcess()
{
    QProcess p;
    p.start(QStringLiteral("true"), QStringList());
    if (!p.waitForStarted())
        return 0;
    const qint64 pid = p.processId();
    p.waitForFinished();
    return pid;
}

} // namespace

class TestPortLock : public QObject {
    Q_OBJECT
private slots:
    void staleLockOfAnotherUserIsNamed()
    {
#ifdef MFD_PORTABLE_PLATFORM
        QSKIP("the portable build reads no lock file: mfd gives Qt Serial Port's reason alone");
#endif
        if (::geteuid() != 0)
            QSKIP("needs root, to give the lock file to another user and to run mfd as one");
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty())
            QSKIP("setpriv (util-linux) is not installed");
        if (!QFileInfo(LockFolder).isDir())
            QSKIP("there is no /var/lock");

        SimProcess sim({QStringLiteral("--quiet")});
        QVERIFY(sim.started());
        QVERIFY(sim.port().startsWith(QLatin1String("/dev/")));
        const Planted lock{LockFolder + QStringLiteral("/LCK..") + sim.port().mid(5).replace(QLatin1Char('/'), QLatin1Char('_'))};
        const qint64 pid = pidOfEndedProcess();
        QVERIFY(pid > 0);
        {
            QFile f(lock.path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::NewOnly));
            f.write(QByteArray::number(pid) + "\nmfd\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        }
        const QByteArray lockName = QFile::encodeName(lock.path);
        QVERIFY(::chown(lockName.constData(), OtherUser, OtherUser) == 0);
        QVERIFY(::chmod(lockName.constData(), 0644) == 0);
        QVERIFY(::chmod(QFile::encodeName(sim.port()).constData(), 0666) == 0);

        QProcess mfd;
        mfd.start(setpriv, {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                            QStringLiteral(MFD_CLI_BINARY), QStringLiteral("--port"), sim.port(), QStringLiteral("info")});
        QVERIFY(mfd.waitForFinished(30000));
        const QString err = QString::fromUtf8(mfd.readAllStandardError());
        QCOMPARE(mfd.exitStatus(), QProcess::NormalExit);
        QVERIFY2(mfd.exitCode() == 3, qPrintable(err));
        QVERIFY2(err.contains(QStringLiteral("locked by %1, left by process %2 (mfd) that no longer runs").arg(lock.path).arg(pid)),
                 qPrintable(err));
        QVERIFY2(err.contains(QStringLiteral("the file belongs to user %1").arg(OtherUser)), qPrintable(err));
        // Qt could not take it away: the user was told of the file still in the way.
        QVERIFY(QFileInfo::exists(lock.path));
    }
};

QTEST_GUILESS_MAIN(TestPortLock)
#include "test_port_lock.moc"
