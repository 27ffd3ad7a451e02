// The simulated unit's program against what another local user could plant: where it announces
// its port and which old announcements it clears, the state file it rewrites, the root folder it
// is given for received files and the modes of what it stores there, and the folder of received
// files a killed unit leaves behind; and against what reaches its TCP listener: the port it is
// told to bind, an address beyond this machine, a client that sends and never reads.

#include "sim_process.h"
#include "process_memory.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mfd::test;

namespace {

// mfd-sim with XDG_RUNTIME_DIR of the test's choosing, its stderr kept to be read.
SimProcess::Setup runtimeIn(const QString &runtimeDir, bool announce = true)
{
    return {.announce = announce, .runtimeDir = runtimeDir, .keepErrors = true};
}

// mfd-sim serving a TCP port on listen (HOST:PORT), its stderr kept to be read.
SimProcess::Setup listening(const QString &listen)
{
    SimProcess::Setup setup;
    setup.keepErrors = true;
    setup.listen = true;
    setup.listenOn = listen;
    return setup;
}

mode_t modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

bool plantedThere(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A pid no process has: above any pid_max.
const QString GonePid = QStringLiteral("2147483646");

struct Finished {
    int status = -1; // -1: killed, or still running after the time allowed
    QByteArray err;
};

Finished run(const QString &program, const QStringList &args, int limitMs = 60000)
{
    QProcess p;
    p.start(program, args);
    Finished f;
    if (!p.waitForFinished(limitMs)) {
        p.kill();
        p.waitForFinished();
        f.err = "did not finish";
        return f;
    }
    f.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    f.err = p.readAllStandardError();
    return f;
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(content), content.size());
}

// A client of a unit listening on an IPv4 address of this machine: the socket, non-blocking, or -1.
int connectTo(quint16 port, const QString &host = QStringLiteral("127.0.0.1"))
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (::inet_pton(AF_INET, host.toLatin1().constData(), &a.sin_addr) != 1)
        return -1;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

// The disk-size query, and the unit's answer with its default disks (8, 16, 4, 0 MB; SD 2).
const QByteArray DiskSizeQuery("\xA6\x01\x20", 3);
const QByteArray DiskSizeAnswer("\x20\x08\x10\x04\x00\x02", 6);

// Sends the disk-size query on fd and returns the answer's bytes, as many as came in 5 s.
QByteArray askDiskSizes(int fd)
{
    if (::write(fd, DiskSizeQuery.constData(), size_t(DiskSizeQuery.size())) != DiskSizeQuery.size())
        return "<not sent>";
    QByteArray got;
    QDeadlineTimer deadline(5000);
    while (got.size() < DiskSizeAnswer.size() && !deadline.hasExpired()) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, int(deadline.remainingTime())) <= 0)
            break;
        char b[64];
        const ssize_t r = ::read(fd, b, sizeof b);
        if (r <= 0)
            break;
        got.append(b, r);
    }
    return got;
}


} // namespace

class TestSimProgram : public QObject {
    Q_OBJECT

private slots:
    // The port is announced in the user's own folder under the runtime folder, closed to others,
    // said on stdout, and taken away when the unit stops.
    void announcesInPrivateFolder()
    {
        QTemporaryDir runtime;
        const QString folder = runtime.path() + QStringLiteral("/mfd-virtual-ports");
        SimProcess r({}, runtimeIn(runtime.path()));
        QVERIFY(r.started());
        QCOMPARE(r.announced(), folder + QStringLiteral("/mfd-sim-") + QString::number(r.pid()));
        QCOMPARE(QFileInfo(r.announced()).symLinkTarget(), r.port());
        struct stat st {};
        QVERIFY(::lstat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode));
        QCOMPARE(st.st_mode & 07777, mode_t(0700));
        r.stop();
        QVERIFY(!plantedThere(r.announced()));
    }

    // A folder in the announce folder's place that is not the user's private one is neither used
    // nor re-moded: the unit says why and serves its port unannounced.
    void refusesPlantedFolder_data()
    {
        QTest::addColumn<bool>("link");
        QTest::newRow("a link to someone else's folder") << true;
        QTest::newRow("a folder others can enter") << false;
    }

    void refusesPlantedFolder()
    {
        QFETCH(bool, link);
        QTemporaryDir runtime, theirs;
        const QString folder = runtime.path() + QStringLiteral("/mfd-virtual-ports");
        if (link) {
            QVERIFY(QFile::link(theirs.path(), folder));
        } else {
            QVERIFY(QDir().mkdir(folder));
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
        }
        const mode_t before = modeOf(folder);
        SimProcess r({}, runtimeIn(runtime.path()));
        QVERIFY(r.started());
        QVERIFY2(r.announced().isEmpty(), qPrintable(r.announced()));
        QVERIFY2(r.errors().contains("not announcing"), r.errors().constData());
        QCOMPARE(entries(folder), QStringList());
        QCOMPARE(modeOf(folder), before);
    }

    // Before announcing, the unit clears links left by units that are gone: only its user's own
    // links, and nothing else that is there.
    void clearsOnlyOwnDeadLinks_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("own link, its unit gone") << "own link gone" << true;
        QTest::newRow("own link, its unit running") << "own link running" << false;
        QTest::newRow("another user's link, its unit gone") << "their link gone" << false;
        QTest::newRow("a file, not a link") << "file gone" << false;
    }

    void clearsOnlyOwnDeadLinks()
    {
        QFETCH(QString, planted);
        QFETCH(bool, cleared);
        if (planted.startsWith(QLatin1String("their")) && ::geteuid() != 0)
            QSKIP("only root can give a link to another user");
        QTemporaryDir runtime;
        const QString folder = runtime.path() + QStringLiteral("/mfd-virtual-ports");
        QVERIFY(::mkdir(QFile::encodeName(folder).constData(), 0700) == 0);
        const QString pid = planted.endsWith(QLatin1String("running")) ? QString::number(::getpid()) : GonePid;
        const QString path = folder + QStringLiteral("/mfd-sim-") + pid;
        if (planted.startsWith(QLatin1String("file"))) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else {
            QVERIFY(QFile::link(QStringLiteral("/dev/null"), path));
        }
        if (planted.startsWith(QLatin1String("their")))
            QVERIFY(::lchown(QFile::encodeName(path).constData(), 65534, 65534) == 0);
        SimProcess r({}, runtimeIn(runtime.path()));
        QVERIFY(r.started());
        QVERIFY2(!r.announced().isEmpty(), r.errors().constData());
        QCOMPARE(plantedThere(path), !cleared);
    }

    // The state file is rewritten through a temporary of its own making: a link planted at the
    // name a fixed temporary would have, or at the state file itself, leads no write to its target.
    void stateFileFollowsNoLink_data()
    {
        QTest::addColumn<QString>("linkAt");
        QTest::newRow("link at the state file's name plus .tmp") << "unit.state.tmp";
        QTest::newRow("link at the state file") << "unit.state";
    }

    void stateFileFollowsNoLink()
    {
        QFETCH(QString, linkAt);
        QTemporaryDir dir, theirs;
        const QString victim = theirs.filePath(QStringLiteral("victim.txt"));
        {
            QFile f(victim);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write("theirs") == 6);
        }
        QVERIFY(QFile::link(victim, dir.filePath(linkAt)));
        const QString state = dir.filePath(QStringLiteral("unit.state"));
        SimProcess r({"--state-file", state}, runtimeIn(dir.path(), false));
        QVERIFY(r.started());
        QTRY_VERIFY_WITH_TIMEOUT(readAll(state).startsWith("frames 0\n"), 5000);
        r.stop();
        QCOMPARE(readAll(victim), QByteArray("theirs"));
        QVERIFY(!QFileInfo(state).isSymLink());
        QVERIFY(readAll(state).startsWith("frames 0\n"));
        // No temporary left behind.
        QStringList expected{QStringLiteral("unit.state")};
        if (linkAt != expected.front())
            expected << linkAt;
        expected.sort();
        QCOMPARE(entries(dir.path()), expected);
    }

    // A --root another user could have planted, or could read from, is refused before anything
    // is stored: the unit says why and exits, and the folder a planted link leads to stays empty.
    void refusesUnsafeRoot_data()
    {
        QTest::addColumn<QString>("plant"); // what is at "root" in the test's folder
        QTest::addColumn<QString>("given"); // --root, in the test's folder
        QTest::addColumn<QString>("message");
        QTest::newRow("a link to another folder") << "link" << "root" << "root: it is a symbolic link";
        QTest::newRow("a link, named with a slash after it") << "link" << "root/" << "root/: it is a symbolic link";
        QTest::newRow("a link, named with /. after it") << "link" << "root/." << "root/.: it is a symbolic link";
        QTest::newRow("another user's folder") << "theirs" << "root" << "root: it belongs to user 12345";
        QTest::newRow("a folder anyone may write in") << "0777" << "root" << "root: its group or others may write in it (mode 0777)";
        QTest::newRow("a folder its group may write in") << "0770" << "root" << "root: its group or others may write in it (mode 0770)";
        QTest::newRow("in a folder that is missing") << "" << "missing/root" << "missing/root: No such file or directory";
    }

    void refusesUnsafeRoot()
    {
        QFETCH(QString, plant);
        QFETCH(QString, given);
        QFETCH(QString, message);
        if (plant == "theirs" && ::geteuid() != 0)
            QSKIP("only root can give a folder to another user");
        QTemporaryDir base;
        const QString root = base.filePath(QStringLiteral("root")), target = base.filePath(QStringLiteral("target"));
        QVERIFY(QDir().mkdir(target));
        const QByteArray rootName = QFile::encodeName(root);
        if (plant == "link") {
            QVERIFY(QFile::link(target, root));
        } else if (!plant.isEmpty()) {
            QVERIFY(::mkdir(rootName.constData(), 0700) == 0);
            if (plant == "theirs")
                QVERIFY(::chown(rootName.constData(), 12345, 12345) == 0);
            else
                QVERIFY(::chmod(rootName.constData(), mode_t(plant.toUInt(nullptr, 8))) == 0);
        }
        const Finished r = run(QStringLiteral(MFD_SIM_BINARY),
                               {QStringLiteral("--no-announce"), QStringLiteral("--root"), base.filePath(given)}, 5000);
        QVERIFY2(r.status > 0, r.err.constData());
        QVERIFY2(r.err.contains(message.toUtf8()), r.err.constData());
        QCOMPARE(entries(target), QStringList());
        if (plant != "link")
            QCOMPARE(entries(root), QStringList());
        QVERIFY(!QFileInfo::exists(base.filePath(QStringLiteral("missing"))));
    }

    // The root the unit makes, and every folder and file it stores under it, are the user's
    // alone, whatever the umask would let others have.
    void storesForTheUserAlone()
    {
        QTemporaryDir base, sources;
        const QString root = base.filePath(QStringLiteral("made"));
        const mode_t umaskBefore = ::umask(022);
        SimProcess sim({QStringLiteral("--root"), root, QStringLiteral("--quiet")});
        ::umask(umaskBefore);
        QVERIFY(sim.started());
        QVERIFY(QDir(sources.path()).mkdir(QStringLiteral("logos")));
        writeFile(sources.filePath(QStringLiteral("logos/a.bin")), "logo");
        writeFile(sources.filePath(QStringLiteral("sys.imz")), QByteArray(3000, 'i'));
        const Finished sd = run(QStringLiteral(MFD_CLI_BINARY),
                                {QStringLiteral("--port"), sim.port(), QStringLiteral("upload-sd"),
                                 sources.filePath(QStringLiteral("logos")), QStringLiteral("--to"), QStringLiteral("/3D/")});
        QVERIFY2(sd.status == 0, sd.err.constData());
        const Finished image = run(QStringLiteral(MFD_CLI_BINARY),
                                   {QStringLiteral("--yes"), QStringLiteral("--port"), sim.port(), QStringLiteral("upload-image"),
                                    sources.filePath(QStringLiteral("sys.imz")), QStringLiteral("--disk"), QStringLiteral("1")});
        QVERIFY2(image.status == 0, image.err.constData());
        const std::pair<const char *, mode_t> expected[] = {
            {"", 0700},      {"sd", 0700},    {"sd/3D", 0700},
            {"sd/3D/a.bin", 0600}, {"disks", 0700}, {"disks/disk1.img", 0600}};
        for (const auto &[path, mode] : expected) {
            const QString at = root + QLatin1Char('/') + QLatin1String(path);
            QVERIFY2(QFileInfo::exists(at), qPrintable(at));
            QVERIFY2((modeOf(at) & 07777) == mode,
                     qPrintable(QStringLiteral("%1: %2").arg(at).arg(modeOf(at) & 07777, 4, 8, QLatin1Char('0'))));
        }
    }

    // A port beyond 1..65535 or not a number is refused before anything is bound, rather than
    // taken modulo 65536 by the resolver. 0, a free port, is taken (every listening test uses it).
    void listenRefusesABadPort_data()
    {
        QTest::addColumn<QString>("listen");
        QTest::newRow("above 65535") << "127.0.0.1:99999";
        QTest::newRow("just above") << "127.0.0.1:65536";
        QTest::newRow("hexadecimal") << "127.0.0.1:0x10";
        QTest::newRow("negative") << "127.0.0.1:-1";
        QTest::newRow("a sign") << "127.0.0.1:+80";
        QTest::newRow("no port") << "127.0.0.1:";
        QTest::newRow("a name") << ":http";
    }
    void listenRefusesABadPort()
    {
        QFETCH(QString, listen);
        const Finished r = run(QStringLiteral(MFD_SIM_BINARY), {QStringLiteral("--no-announce"), QStringLiteral("--listen"), listen}, 5000);
        QCOMPARE(r.status, 2);
        QVERIFY2(r.err.contains("the port is a number in 1..65535, or 0 for a free one"), r.err.constData());
    }

    // An address other machines reach is served, and said to be open to them; loopback is not.
    void listenWarnsBeyondLoopback_data()
    {
        QTest::addColumn<QString>("listen");
        QTest::addColumn<bool>("warned");
        QTest::newRow("every address") << "0.0.0.0:0" << true;
        QTest::newRow("127.0.0.1") << "127.0.0.1:0" << false;
        QTest::newRow("127.0.0.2") << "127.0.0.2:0" << false;
    }
    void listenWarnsBeyondLoopback()
    {
        QFETCH(QString, listen);
        QFETCH(bool, warned);
        SimProcess sim({}, listening(listen));
        QVERIFY(sim.started());
        const QString host = sim.listenHost() == QLatin1String("0.0.0.0") ? QStringLiteral("127.0.0.1") : sim.listenHost();
        const int fd = connectTo(sim.listenPort(), host);
        QVERIFY2(fd >= 0, qPrintable(sim.listenAddress()));
        QCOMPARE(askDiskSizes(fd), DiskSizeAnswer);
        ::close(fd);
        QVERIFY(sim.stop());
        QCOMPARE(sim.errors().contains("is not a loopback address: any machine that reaches it can talk to the "
                                       "simulated unit and write into its folder"),
                 warned);
    }

    // A client that sends disk-size queries and reads none of the answers: the unit stops taking
    // its frames once a bounded backlog of answers waits, so its memory stays small, then drops
    // it, says so, and serves the next client.
    void clientThatNeverReadsIsDropped()
    {
        SimProcess sim({QStringLiteral("--quiet")}, listening(QStringLiteral("127.0.0.1:0")));
        QVERIFY(sim.started());
        const qint64 before = residentKb(sim.pid());
        QVERIFY(before > 0);
        const int greedy = connectTo(sim.listenPort());
        QVERIFY(greedy >= 0);
        QByteArray queries;
        while (queries.size() < 64 * 1024)
            queries += DiskSizeQuery;
        // Up to 50 MB in at most 5 s; a unit that stops taking them stops the sending after 1 s.
        qint64 sent = 0;
        qint64 peak = before;
        QDeadlineTimer deadline(5000);
        QDeadlineTimer stuck(1000);
        while (sent < 50 * 1024 * 1024 && !deadline.hasExpired() && !stuck.hasExpired()) {
            const ssize_t w = ::write(greedy, queries.constData(), size_t(queries.size()));
            if (w > 0) {
                sent += w;
                stuck.setRemainingTime(1000);
                peak = std::max(peak, residentKb(sim.pid()));
            } else if (w < 0 && errno == EAGAIN) {
                pollfd p{greedy, POLLOUT, 0};
                ::poll(&p, 1, 100);
            } else {
                break; // dropped already
            }
        }
        peak = std::max(peak, residentKb(sim.pid()));
        qInfo("sent %lld bytes of queries; the unit's resident memory %lld kB before, at most %lld kB while sent",
              static_cast<long long>(sent), static_cast<long long>(before), static_cast<long long>(peak));
        // A unit that holds every answer grows by hundreds of MB in those seconds, a bounded one by a few.
        QVERIFY2(!MemoryMeasured || peak - before < 64 * 1024, qPrintable(QStringLiteral("grew by %1 kB").arg(peak - before)));
        // Dropped, and said so, within a generous time.
        QTRY_VERIFY2_WITH_TIMEOUT(sim.errors().contains("mfd-sim: dropped the client"), sim.errors().constData(), 20000);
        // The connection has ended: reset (frames were left unread), or closed once the answers
        // that did reach this side are read.
        bool ended = false;
        const QDeadlineTimer reading(10000);
        while (!ended && !reading.hasExpired()) {
            pollfd p{greedy, POLLIN, 0};
            if (::poll(&p, 1, 100) != 1)
                continue;
            char sink[65536];
            const ssize_t r = ::read(greedy, sink, sizeof sink);
            ended = r == 0 || (r < 0 && errno != EAGAIN && errno != EINTR);
        }
        ::close(greedy);
        QVERIFY2(ended, "the dropped client's connection is still open");
        const int next = connectTo(sim.listenPort());
        QVERIFY(next >= 0);
        QCOMPARE(askDiskSizes(next), DiskSizeAnswer);
        ::close(next);
    }

    // A test that kills the unit still takes away the folder it stored in.
    void killedUnitLeavesNoRoot()
    {
        QString root;
        {
            SimProcess sim;
            QVERIFY(sim.started());
            QTRY_VERIFY_WITH_TIMEOUT((sim.frames(), !sim.root().isEmpty()), 5000);
            root = sim.root();
            QVERIFY(QFileInfo(root).isDir());
            sim.kill();
        }
        QVERIFY2(!QFileInfo::exists(root), qPrintable(root));
    }
};

QTEST_GUILESS_MAIN(TestSimProgram)
#include "test_sim_program.moc"
