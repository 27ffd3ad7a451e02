// What the shell tells the user when a port will not open, against a made-up process table and
// a lock folder of the test's own.
#include "engine/link/port_diagnosis.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace mfd;

namespace {
// Parent folders are created first, because callers write nested paths such as proc/123/comm.
void writeFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// A process table with one terminal program holding the device and the given services running.
void makeProc(const QString &proc, const QString &device, const QStringList &services)
{
    // Process 123, "minicom", holds the device through fd 3, a symbolic link to it, in the layout
    // of the kernel's own process table.
    writeFile(proc + "/123/comm", "minicom\n");
    QDir().mkpath(proc + "/123/fd");
    QVERIFY(QFile::link(device, proc + "/123/fd/3"));
    // Process 124 has an fd folder but no open files: a process that holds nothing and is not
    // named in any hint.
    writeFile(proc + "/124/comm", "bash\n");
    QDir().mkpath(proc + "/124/fd");
    // Services get pids counting up from 200, one comm file each.
    int pid = 200;
    for (const QString &s : services)
        writeFile(QStringLiteral("%1/%2/comm").arg(proc).arg(pid++), s.toUtf8() + "\n");
    // This entry's name is no pid; it sits beside the numbered ones with a service's name in its
    // comm.
    writeFile(proc + "/self-not-a-pid/comm", "ModemManager\n");
}
} // namespace

class TestPortDiagnosis : public QObject {
    Q_OBJECT
private slots:
    void hints_data()
    {
        QTest::addColumn<QString>("deviceName");
        QTest::addColumn<bool>("chosenByLink");
        QTest::addColumn<QStringList>("services");
        QTest::addColumn<QString>("hint");
        // Columns: the device file's name, whether it is reached through a by-id link, the
        // services running, and the expected hint.
        QTest::newRow("usb adapter, modem manager running")
            << "ttyUSB9" << false << QStringList{"ModemManager"}
            << "in use by minicom (process 123); ModemManager may have taken the adapter: stop it, or unplug and plug in again";
        // Both running services are named in the hint, joined by "or". ModemManager appears once,
        // though its name is also under the non-numeric entry.
        QTest::newRow("acm adapter, both running")
            << "ttyACM3" << false << QStringList{"brltty", "ModemManager"}
            << "in use by minicom (process 123); brltty or ModemManager may have taken the adapter: stop it, or unplug and plug in again";
        // Services that grab USB adapters say nothing about a built-in port or a bridge.
        QTest::newRow("built-in port") << "ttyS7" << false << QStringList{"ModemManager"} << "in use by minicom (process 123)";
        // Chosen as /dev/serial/by-id/...: processes hold the device the link leads to.
        QTest::newRow("usb adapter chosen by its id")
            << "ttyUSB2" << true << QStringList{"ModemManager"}
            << "in use by minicom (process 123); ModemManager may have taken the adapter: stop it, or unplug and plug in again";
    }
    void hints()
    {
#ifdef MFD_PORTABLE_PLATFORM
        QSKIP("the portable build reads no process table: it names no process holding a port");
#endif
        QFETCH(QString, deviceName);
        QFETCH(bool, chosenByLink);
        QFETCH(QStringList, services);
        QFETCH(QString, hint);
        QTemporaryDir dir;
        // The device is a plain file in the temporary folder. Its name alone tells ttyUSB, ttyACM
        // and ttyS apart.
        const QString device = dir.filePath(deviceName);
        writeFile(device, "");
        makeProc(dir.filePath("proc"), device, services);
        QString chosen = device;
        if (chosenByLink) {
            chosen = dir.filePath("by-id/usb-FTDI_FT232R_A50285BI-if00-port0");
            QVERIFY(QDir().mkpath(dir.filePath("by-id")));
            QVERIFY(QFile::link(device, chosen));
        }
        // false says the open was not refused, so only holders and services go into the hint. The
        // last argument points the lookup at the made-up table.
        QCOMPARE(portHint(chosen, false, dir.filePath("proc")), hint);
    }

    // Qt Serial Port's name for a port's lock file, in the first folder it can use.
    void lockFileName_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("name");
        QTest::newRow("name alone") << "ttyUSB0" << "LCK..ttyUSB0";
        QTest::newRow("under /dev") << "/dev/ttyUSB0" << "LCK..ttyUSB0";
        // After "/dev/" is dropped, each remaining '/' becomes '_'.
        QTest::newRow("pseudo-terminal") << "/dev/pts/3" << "LCK..pts_3";
        QTest::newRow("pseudo-terminal, name alone") << "pts/3" << "LCK..pts_3";
        QTest::newRow("by its id") << "/dev/serial/by-id/usb-FTDI-if00" << "LCK..serial_by-id_usb-FTDI-if00";
        // Outside /dev the whole path is kept, with each '/' turned into '_'.
        QTest::newRow("outside /dev") << "/home/u/ttyV0" << "LCK.._home_u_ttyV0";
    }
    void lockFileName()
    {
        QFETCH(QString, port);
        QFETCH(QString, name);
        QTemporaryDir dir;
        // The first folder does not exist, so the name must land in the second.
        QCOMPARE(portLockFile(port, {dir.filePath("missing"), dir.path()}), dir.path() + "/" + name);
    }

    // A port that is refused because its lock file is in the way: the file is named, with the
    // process it records, whether that still runs, and the file's owner when it is another user.
    void lockHints_data()
    {
        QTest::addColumn<QString>("place"); // what is at the lock file's name: file, link or fifo
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("theirs");   // the file belongs to user 12345
        QTest::addColumn<QString>("running"); // the name process 4242 runs as; empty: it has ended
        QTest::addColumn<QString>("hint");  // %1: the lock file
        const QByteArray host = QSysInfo::machineHostName().toUtf8();
        // Three lines: pid, program name, host. With this machine's host the pid is looked up in
        // the process table; with another host it is not.
        const QByteArray qtLock = "4242\nmfd\n" + host + "\n";
        QTest::newRow("process gone, another user's file")
            << "file" << qtLock << true << ""
            << "locked by %1, left by process 4242 (mfd) that no longer runs; "
               "the file belongs to user 12345: they or an administrator must remove it";
        QTest::newRow("process gone, own file")
            << "file" << qtLock << false << "" << "locked by %1, left by process 4242 (mfd) that no longer runs";
        QTest::newRow("process running") << "file" << qtLock << false << "mfd-shell"
                                         << "locked by %1 of process 4242 (mfd-shell), still running";
        QTest::newRow("process running, another user's file")
            << "file" << qtLock << true << "mfd-shell"
            << "locked by %1 of process 4242 (mfd-shell), still running; the file belongs to user 12345";
        // A pid alone, padded with blanks, is read without a program name.
        QTest::newRow("UUCP lock: a pid alone")
            << "file" << QByteArray("      4242\n") << false << "" << "locked by %1, left by process 4242 that no longer runs";
        // A pid from another host says nothing about processes here, so the hint gives the host
        // instead of a running state.
        QTest::newRow("another host's lock") << "file" << QByteArray("4242\nmfd\nbench-pc\n") << false << ""
                                             << "locked by %1 of process 4242 (mfd) on host bench-pc";
        // Control bytes, and the C1 byte encoded in UTF-8, are shown as \x escapes so the hint
        // cannot drive the terminal. The quote and the backslash pass through as they are.
        QTest::newRow("terminal controls in its name")
            << "file" << "4242\n\x1B]0;owned\x07\xC2\x9B" "2J\"\\\n" + host + "\n" << false << ""
            << "locked by %1, left by process 4242 (\\x1B]0;owned\\x07\\x9B2J\"\\) that no longer runs";
        // A name longer than what is read is dropped whole rather than cut, leaving only the pid.
        QTest::newRow("name longer than is read") << "file" << "4242\n" + QByteArray(100000, 'x') << false << ""
                                                  << "locked by %1, left by process 4242 that no longer runs";
        // Empty content names no process.
        QTest::newRow("no pid in it") << "file" << QByteArray() << false << "" << "locked by %1, which names no process";
        QTest::newRow("a link in its place") << "link" << qtLock << false << "" << "locked by %1, which is not a regular file";
        QTest::newRow("a FIFO in its place") << "fifo" << QByteArray() << false << ""
                                             << "locked by %1, which is not a regular file";
    }
    void lockHints()
    {
#ifdef MFD_PORTABLE_PLATFORM
        QSKIP("the portable build reads no lock file: it names no lock, its process or its owner");
#endif
        QFETCH(QString, place);
        QFETCH(QByteArray, content);
        QFETCH(bool, theirs);
        QFETCH(QString, running);
        QFETCH(QString, hint);
        // Giving the lock to another user through lchown needs root, so these rows are skipped
        // otherwise.
        if (theirs && ::geteuid() != 0)
            QSKIP("only root can give a file to another user");
        QTemporaryDir dir;
        const QString device = dir.filePath("ttyS9");
        writeFile(device, "");
        const QString locks = dir.filePath("locks"), proc = dir.filePath("proc");
        QVERIFY(QDir().mkpath(locks) && QDir().mkpath(proc));
        // Without a comm file for 4242, the recorded process counts as ended.
        if (!running.isEmpty())
            writeFile(proc + "/4242/comm", running.toUtf8() + "\n");
        // Built with the same naming rule portLockFile uses for a path outside /dev.
        const QString lock = locks + "/LCK.." + QString(device).replace('/', '_');
        if (place == "file") {
            writeFile(lock, content);
        } else if (place == "link") {
            // The link's target holds a valid lock text, so the refusal comes from the link
            // itself, not from its content.
            writeFile(dir.filePath("elsewhere"), content);
            QVERIFY(QFile::link(dir.filePath("elsewhere"), lock));
        } else {
            // Opening a FIFO to read it would block, yet the hint must still come back.
            QVERIFY(::mkfifo(QFile::encodeName(lock).constData(), 0644) == 0);
        }
        if (theirs)
            QVERIFY(::lchown(QFile::encodeName(lock).constData(), 12345, 12345) == 0);
        // The hint's %1 is filled with the lock's full path.
        QCOMPARE(portHint(device, true, proc, {locks}), hint.arg(lock));
        // Only a refusal is a lock's doing.
        QCOMPARE(portHint(device, false, proc, {locks}), QString());
    }

    void realProcessTableFindsThisProcess()
    {
#ifdef MFD_PORTABLE_PLATFORM
        QSKIP("the portable build reads no process table");
#endif
        QTemporaryDir dir;
        const QString device = dir.filePath("ttyUSB4");
        writeFile(device, "");
        // Keeping the file open puts an fd link to it in this process's real table.
        QFile held(device);
        QVERIFY(held.open(QIODevice::ReadOnly));
        bool found = false;
        // Called with only the device, processesHolding reads the system's own process table.
        for (const PortHolder &h : processesHolding(device))
            found |= h.pid == QCoreApplication::applicationPid();
        QVERIFY(found);
        // The shell itself is not named as the one in the way.
        QVERIFY(!portHint(device, false).contains(QStringLiteral("process %1").arg(QCoreApplication::applicationPid())));
    }
};

QTEST_GUILESS_MAIN(TestPortDiagnosis)
#include "test_port_diagnosis.moc"
