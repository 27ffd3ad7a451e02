// The platform layer through its public functions, with the same expectations for the Linux and
// the portable implementation: a user's file read safely, a folder's own files, a document
// replaced whole, ports coming and going, the drive list.
#include "engine/session/local_files.h"
#include "platform/drives.h"
#include "platform/serial_ports.h"
#include "platform/user_files.h"

#include <QDir>
#include <QFile>
#include <QSerialPortInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mfd;

namespace {
// If the file cannot be created or written in full, QVERIFY or QCOMPARE records the failure. They
// return only from this helper, so the caller's test goes on.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(content), content.size());
}

// If the file cannot be opened, this returns the marker "(unreadable)". A comparison with real
// content then fails visibly, rather than matching an empty file.
QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}
} // namespace

class TestPlatform : public QObject {
    Q_OBJECT
private slots:
    // A FIFO would hang the reader if it were opened and waited on; an oversized file is not read.
    void userFileRead_data()
    {
        QTest::addColumn<QString>("place"); // what stands at the name
        QTest::addColumn<bool>("refuseLinks");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<int>("problem");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QByteArray>("data");
        const QByteArray text = "unit config\n";
        // This limit is used by the rows that do not test the bound: 1 MiB, far above the 12-byte
        // file.
        const qint64 any = 1 << 20;
        // Columns, in order: what stands at the name, whether links are refused, the byte limit,
        // the expected FileProblem as an int, the expected reason and the expected data.
        QTest::newRow("regular file") << "file" << true << any << int(FileProblem::None) << "" << text;
        QTest::newRow("link, refused") << "link" << true << any << int(FileProblem::NotRegular)
                                       << "a link, not a regular file" << QByteArray();
        QTest::newRow("link, followed") << "link" << false << any << int(FileProblem::None) << "" << text;
        // Followed to a target that does not exist, the link reports Missing, the same as an
        // absent name.
        QTest::newRow("dangling link, followed") << "dangling" << false << any << int(FileProblem::Missing)
                                                 << "no such file" << QByteArray();
        QTest::newRow("FIFO") << "fifo" << true << any << int(FileProblem::NotRegular) << "not a regular file" << QByteArray();
        // Following the link reaches the FIFO. It is refused as "not a regular file", the same as
        // a FIFO at the name itself, and nothing is read from it.
        QTest::newRow("FIFO through a link") << "fifo link" << false << any << int(FileProblem::NotRegular)
                                             << "not a regular file" << QByteArray();
        QTest::newRow("folder") << "folder" << true << any << int(FileProblem::NotRegular) << "not a regular file" << QByteArray();
        QTest::newRow("missing") << "missing" << true << any << int(FileProblem::Missing) << "no such file" << QByteArray();
        // The file holds "unit config\n", 12 bytes. A limit of 11 gives TooLarge while a limit of
        // 12 still reads, so the bound is inclusive.
        QTest::newRow("one byte over the bound") << "file" << true << qint64(text.size() - 1) << int(FileProblem::TooLarge)
                                                 << "" << QByteArray();
        QTest::newRow("at the bound") << "file" << true << qint64(text.size()) << int(FileProblem::None) << "" << text;
    }
    void userFileRead()
    {
        QFETCH(QString, place);
        QFETCH(bool, refuseLinks);
        QFETCH(qint64, limit);
        QFETCH(int, problem);
        QFETCH(QString, reason);
        QFETCH(QByteArray, data);
        // Each row gets a fresh folder. "real.cfg" always exists, and the row decides what stands
        // at "chosen.cfg".
        QTemporaryDir dir;
        const QString real = dir.filePath("real.cfg"), name = dir.filePath("chosen.cfg");
        writeFile(real, "unit config\n");
        if (place == "file")
            QVERIFY(QFile::copy(real, name));
        else if (place == "link")
            QVERIFY(QFile::link(real, name));
        else if (place == "dangling")
            QVERIFY(QFile::link(dir.filePath("gone"), name));
        else if (place == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
        else if (place == "fifo link") {
            QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("pipe")).constData(), 0600), 0);
            QVERIFY(QFile::link(dir.filePath("pipe"), name));
        } else if (place == "folder")
            QVERIFY(QDir().mkdir(name));
        // The name is passed as raw bytes in the file system's encoding.
        const FileContent got = readRegularFile(QFile::encodeName(name), refuseLinks ? Links::Refuse : Links::Follow, limit);
        QCOMPARE(int(got.problem), problem);
        QCOMPARE(got.reason, reason);
        QCOMPARE(got.data, data);
        // Only TooLarge checks the size: the real size, 12, is reported even though no data comes
        // back.
        if (problem == int(FileProblem::TooLarge))
            QCOMPARE(got.size, qint64(12));
    }

    // Read a piece at a time from a file that shrinks while it is read: no more than is there.
    void piecesStopWhereTheFileEndsNow()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath("logo.bmp");
        writeFile(name, QByteArray(1000, 'x'));
        // The file is opened once and then read at a fixed offset, so a later change in size shows
        // in each read.
        OpenedFile file = openRegularFile(QFile::encodeName(name), Links::Refuse);
        QCOMPARE(int(file.problem), int(FileProblem::None));
        QCOMPARE(file.size, qint64(1000));
        char buffer[300];
        // At offset 250 of the 1000 bytes, a full buffer of 300 comes back.
        PieceRead piece = readPiece(file.handle, 250, buffer, sizeof buffer);
        QCOMPARE(piece.bytes, std::size_t(300));
        QVERIFY(QFile::resize(name, 400));
        // After the file shrinks to 400 bytes, the same read returns 400 − 250 = 150 bytes and no
        // error, even though the size taken at open was 1000.
        piece = readPiece(file.handle, 250, buffer, sizeof buffer);
        QCOMPARE(piece.error, QString());
        QCOMPARE(piece.bytes, std::size_t(150));
        // reset closes the handle, and isOpen then reports false.
        file.handle.reset();
        QVERIFY(!file.handle.isOpen());
    }

    // The folder's own regular files: nothing hidden, no folder, no link out of it, no FIFO.
    void folderListsItsOwnRegularFiles()
    {
        // "elsewhere" is a second folder, so the link named key.bmp leads out of the folder being
        // listed.
        QTemporaryDir dir, elsewhere;
        writeFile(dir.filePath("a.bmp"), "a");
        writeFile(dir.filePath("B.txt"), "b");
        writeFile(dir.filePath(".hidden"), "h");
        QVERIFY(QDir().mkdir(dir.filePath("sub")));
        writeFile(elsewhere.filePath("key"), "secret");
        QVERIFY(QFile::link(elsewhere.filePath("key"), dir.filePath("key.bmp")));
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("pipe")).constData(), 0600), 0);
        // Names come back as raw bytes in no set order, so they are sorted before the comparison.
        QList<QByteArray> names = ownRegularFiles(dir.path());
        std::sort(names.begin(), names.end());
        // Byte order puts "B.txt" before "a.bmp", since 'B' is 0x42 and 'a' is 0x61. Of the six
        // entries made, only the two plain files remain.
        QCOMPARE(names, (QList<QByteArray>{"B.txt", "a.bmp"}));
    }

    // A saved document replaces its file whole; a name planted as a link or a folder is refused
    // and what it leads to keeps its content.
    void documentReplacesItsFile_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("error");
        // An empty expected error means the write must succeed.
        QTest::newRow("new file") << "missing" << "";
        QTest::newRow("older file") << "file" << "";
        QTest::newRow("planted link") << "link" << "a symbolic link, not a regular file: nothing was written";
        QTest::newRow("planted folder") << "folder" << "a folder, not a regular file: nothing was written";
    }
    void documentReplacesItsFile()
    {
        QFETCH(QString, place);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString name = dir.filePath("backup.json"), victim = dir.filePath("victim");
        writeFile(victim, "keep me");
        // The older file is 5000 bytes, longer than the 14-byte document. The exact content match
        // after the write shows that no tail of the old file is left.
        if (place == "file")
            writeFile(name, QByteArray(5000, 'o'));
        else if (place == "link")
            QVERIFY(QFile::link(victim, name));
        else if (place == "folder")
            QVERIFY(QDir().mkdir(name));
        QString why;
        // The reason comes back through the pointer; a successful write leaves it empty.
        const bool written = replaceUserFile(name, "{\"format\": 1}\n", &why);
        QCOMPARE(why, error);
        QCOMPARE(written, error.isEmpty());
        // whyNotReplaceable gives the same reason as the refused write for a link or a folder, and
        // an empty text for a missing or plain file.
        QCOMPARE(whyNotReplaceable(name), place == "link" || place == "folder" ? error : QString());
        // Checked in every row: the link's target, or the file beside the folder, keeps its
        // content whether the write went ahead or not.
        QCOMPARE(contentOf(victim), QByteArray("keep me"));
        if (written)
            QCOMPARE(contentOf(name), QByteArray("{\"format\": 1}\n"));
        // A name ending in "/" names no file and is refused with its own reason.
        QCOMPARE(whyNotReplaceable(dir.path() + "/"), QStringLiteral("not a file name"));
    }

    // A simulated unit announcing its port is noticed, by a watch on the folder or by the poll.
    void watcherNoticesAnAnnouncedPort()
    {
        QTemporaryDir runtime, devices;
        const QString announced = runtime.filePath("mfd-virtual-ports");
        QVERIFY(QDir().mkdir(announced));
        // Owner-only permissions: read, write and search.
        QVERIFY(QFile::setPermissions(announced, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        writeFile(devices.filePath("pts9"), "");
        PortWatcher watcher;
        QSignalSpy changed(&watcher, &PortWatcher::changed);
        // start may emit a signal for what it first finds. The short wait and the clear leave only
        // signals caused by the link made below.
        watcher.start(announced);
        QTest::qWait(50);
        changed.clear();
        // The announced entry is a symbolic link to a plain file in the second folder.
        QVERIFY(QFile::link(devices.filePath("pts9"), announced + "/mfd-sim-1"));
        // Either a folder watch or the periodic poll may raise the signal, so up to five seconds
        // are allowed.
        QTRY_VERIFY_WITH_TIMEOUT(changed.count() > 0, 5000);
        const QStringList links = QDir(announced).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
        QCOMPARE(links, QStringList{"mfd-sim-1"});
        // isAnnouncedLink accepts the link inside the announce folder and rejects the file that
        // link points to.
        QVERIFY(isAnnouncedLink(announced + "/mfd-sim-1"));
        QVERIFY(!isAnnouncedLink(devices.filePath("pts9")));
    }

    // A pseudo-terminal opened by some other program (socat, say) is a port a user may type in.
    void watcherNoticesANewPseudoTerminal()
    {
#ifdef MFD_PORTABLE_PLATFORM
        // In the portable build the watcher sees only pseudo-terminals that QSerialPortInfo lists.
        // A probe terminal is opened first to find out whether it does.
        const int probe = ::posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(probe >= 0);
        QVERIFY(::grantpt(probe) == 0 && ::unlockpt(probe) == 0);
        // ptsname gives the path of the slave device, which is compared with each listed port's
        // system location.
        const QString probeName = QString::fromLocal8Bit(::ptsname(probe));
        bool listed = false;
        for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
            listed |= info.systemLocation() == probeName;
        ::close(probe);
        if (!listed)
            QSKIP("QSerialPortInfo does not list pseudo-terminals: the portable build's poll sees them only when announced");
#endif
        PortWatcher watcher;
        QSignalSpy changed(&watcher, &PortWatcher::changed);
        // An empty announce folder means only newly appearing system ports can raise the signal
        // here.
        watcher.start(QString());
        QTest::qWait(50);
        changed.clear();
        // posix_openpt followed by grantpt and unlockpt makes a new slave device appear, as
        // another program opening one would.
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0);
        QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
        QTRY_VERIFY_WITH_TIMEOUT(changed.count() > 0, 5000);
        ::close(master);
    }

    // The drive list starts with the root and arrives on the receiver's thread, never after the
    // receiver has gone.
    void drivesComeToTheirReceiver()
    {
        QObject receiver;
        QStringList roots;
        bool onItsThread = false;
        // The callback records the list, and whether it ran on the receiver's thread.
        listDrives(&receiver, [&](const QStringList &found) {
            roots = found;
            onItsThread = QThread::currentThread() == receiver.thread();
        });
        // The list arrives asynchronously; QTRY_VERIFY runs the event loop until it does.
        QTRY_VERIFY(!roots.isEmpty());
        QCOMPARE(roots.first(), QDir::rootPath());
        // The root appears once only, not again among the other drives.
        QCOMPARE(roots.count(QDir::rootPath()), 1);
        QVERIFY(onItsThread);

        int calls = 0;
        auto gone = std::make_unique<QObject>();
        // The receiver is destroyed right after the request, so any delivery still pending must be
        // dropped.
        listDrives(gone.get(), [&](const QStringList &) { ++calls; });
        const int before = calls;
        gone.reset();
        // Half a second of event loop gives a late delivery time to show up as a change in calls.
        QTest::qWait(500);
        QCOMPARE(calls, before);
    }
};

QTEST_GUILESS_MAIN(TestPlatform)
#include "test_platform.moc"
