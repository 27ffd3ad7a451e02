// A lock file another user's mfd left behind when it was killed: the real mfd, run as an
// unprivileged user against the simulated unit, cannot take the port and says whose file is in
// the way, rather than blaming the unit that holds the far end of the pseudo-terminal. And what
// another user can plant as the lock file (a FIFO, a link to /dev/zero, a folder): both front ends
// refuse the port at once, saying what is there and whose it is, and are never held by it.
#include "app/main_window.h"
#include "app/window_names.h"
#include "engine/base/clock.h"
#include "engine/link/port_link.h"
#include "port_entry.h"
#include "sim_process.h"

#include <QPushButton>
#include <QTextDocument>
#include <QTimer>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QtTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace mfd;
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

// The lock file Qt Serial Port would take for port.
QString lockPathOf(const QString &port)
{
    return LockFolder + QStringLiteral("/LCK..") + port.mid(5).replace(QLatin1Char('/'), QLatin1Char('_'));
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

    void plantedLockFileIsRefused_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo" << "a FIFO";
        QTest::newRow("link to /dev/zero") << "zero" << "a symbolic link";
        QTest::newRow("folder") << "folder" << "a folder";
        QTest::newRow("device") << "device" << "a device";
    }
    void plantedLockFileIsRefused()
    {
        QFETCH(QString, planted);
        QFETCH(QString, kind);
#ifdef MFD_PORTABLE_PLATFORM
        if (planted == QLatin1String("fifo") || planted == QLatin1String("device"))
            QSKIP("the portable build tells no FIFO or device from other special files");
        if (planted == QLatin1String("zero"))
            QSKIP("the portable build cannot tell who owns a link itself: Qt gives its target's owner");
#endif
        if (::geteuid() != 0)
            QSKIP("needs root, to plant in the lock folder as another user");
        if (!QFileInfo(LockFolder).isDir())
            QSKIP("there is no /var/lock");
        SimProcess sim({QStringLiteral("--quiet")});
        QVERIFY(sim.started());
        const Planted lock{lockPathOf(sim.port())};
        const QByteArray n = QFile::encodeName(lock.path);
        struct Removed {
            QByteArray n;
            ~Removed() { ::rmdir(n.constData()); }
        } folder{planted == QLatin1String("folder") ? n : QByteArray()};
        if (planted == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(n.constData(), 0666), 0);
        else if (planted == QLatin1String("zero"))
            QCOMPARE(::symlink("/dev/zero", n.constData()), 0);
        else if (planted == QLatin1String("folder"))
            QCOMPARE(::mkdir(n.constData(), 0777), 0);
        else
            QCOMPARE(::mknod(n.constData(), S_IFCHR | 0666, makedev(1, 5)), 0); // /dev/zero's numbers
        QCOMPARE(::lchown(n.constData(), OtherUser, OtherUser), 0);
        const QString said = QStringLiteral("locked by %1, which is %2, not a lock file; it belongs to user %3: they or "
                                            "an administrator must remove it")
                                 .arg(lock.path, kind)
                                 .arg(OtherUser);

        QProcess mfd;
        mfd.start(QStringLiteral(MFD_CLI_BINARY), {QStringLiteral("--port"), sim.port(), QStringLiteral("info")});
        const bool ended = mfd.waitForFinished(20000);
        if (!ended) {
            mfd.kill();
            mfd.waitForFinished();
        }
        const QString err = QString::fromUtf8(mfd.readAllStandardError());
        QVERIFY2(ended, "mfd was held by the lock file");
        QVERIFY2(mfd.exitCode() == 3, qPrintable(err));
        QVERIFY2(err.contains(said), qPrintable(err));

        // The window: each try is refused the same way; Exit ends the loop.
        PortLink link;
        SteadyClock clock;
        MainWindow w(link, clock);
        w.show();
        enterPort(w, sim.port());
        QTimer exit;
        QObject::connect(&exit, &QTimer::timeout, &w, [&] {
            if (w.statusPanel(0)->toolTip().contains(QLatin1String("not a lock file")))
                w.exitClicked();
        });
        exit.start(20);
        QTimer::singleShot(20000, &w, [&] { w.exitClicked(); }); // held: the check below fails
        w.findChild<QPushButton *>(QString::fromLatin1(names::window::Connect))->click();
        QTextDocument tip;
        tip.setHtml(w.statusPanel(0)->toolTip());
        QVERIFY2(tip.toPlainText().contains(said), qPrintable(tip.toPlainText()));
        QVERIFY(!link.isOpen());
        QVERIFY(QFileInfo(lock.path).isSymLink() || QFileInfo::exists(lock.path)); // left for its owner
    }
};

QTEST_MAIN(TestPortLock)
#include "test_port_lock.moc"
