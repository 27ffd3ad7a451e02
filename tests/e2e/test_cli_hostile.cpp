// The command-line tool against what another local user, a crafted archive or a careless
// argument can put in its way: names planted in a shared folder, escape sequences in file names
// and documents, documents that never end, a card folder that climbs out, and a signal in the
// middle of an upload.
#include "mfd_process.h"
#include "sim_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace mfd::test;

namespace {

// Another local user's uid, for what they plant.
constexpr uid_t OtherUser = 12345;

// No terminal to be asked on: what overwrites the unit goes with --yes.
QStringList portArgs(const SimProcess &sim) { return {QStringLiteral("--yes"), QStringLiteral("--port"), sim.port()}; }

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

// A batch whose middle file takes seconds on a paced line: a.bin, big.bin (400000 bytes), c.bin.
bool writeBatch(const QTemporaryDir &dir)
{
    return writeFile(dir.filePath(QStringLiteral("a.bin")), QByteArray(300, 'a'))
           && writeFile(dir.filePath(QStringLiteral("big.bin")), QByteArray(400000, 'b'))
           && writeFile(dir.filePath(QStringLiteral("c.bin")), QByteArray(300, 'c'));
}

// The batch as an SD upload, or its big.bin as an image for disk 1.
QStringList uploadOf(const QTemporaryDir &dir, bool image)
{
    return image ? QStringList{"upload-image", dir.filePath(QStringLiteral("big.bin")), "--disk", "1"}
                 : QStringList{"upload-sd", dir.path()};
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// What a terminal would act on: ESC, BEL, CR, the C1 introducer, a right-to-left override.
bool holdsTerminalControls(const QString &text)
{
    for (QChar c : text)
        if (c == QChar(0x1B) || c == QChar(0x07) || c == QChar(0x0D) || c == QChar(0x9B) || c == QChar(0x202E))
            return true;
    return false;
}

// Where Qt Serial Port keeps the lock of a pseudo-terminal's port.
QString lockFileOf(const QString &port)
{
    QString name = port.mid(QStringLiteral("/dev/").size());
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("/var/lock/LCK..") + name;
}

} // namespace

class TestCliHostile : public QObject {
    Q_OBJECT
private slots:
    // Another user plants a name in a shared folder (sticky, open to all, as /tmp is) where the
    // victim will save a backup or a record: the planted thing is left as it is, nothing is
    // written through it, and the unit is not asked for anything.
    void savedDocumentsNeverWriteThroughAPlantedName_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::addColumn<QStringList>("command"); // FILE stands for the name
        QTest::addColumn<QString>("named");
        const QStringList backup{"backup", "FILE"};
        const QStringList read{"read", "gearbox", "-o", "FILE"};
        QTest::newRow("link, backup") << "link" << backup << "symbolic link";
        QTest::newRow("link, read -o") << "link" << read << "symbolic link";
        QTest::newRow("FIFO") << "fifo" << backup << "FIFO";
        QTest::newRow("device") << "device" << read << "device";
        QTest::newRow("folder") << "folder" << backup << "folder";
    }
    void savedDocumentsNeverWriteThroughAPlantedName()
    {
        QFETCH(QString, planted);
        QFETCH(QStringList, command);
        QFETCH(QString, named);
#ifdef MFD_PORTABLE_PLATFORM
        if (planted == QLatin1String("fifo") || planted == QLatin1String("device"))
            QSKIP("the portable build tells no FIFO or device from other special files");
#endif
        QTemporaryDir home;
        QTemporaryDir sharedTop;
        const QString shared = sharedTop.filePath(QStringLiteral("shared"));
        QVERIFY(QDir().mkdir(shared));
        QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
        const QString precious = home.filePath(QStringLiteral("precious"));
        QVERIFY(writeFile(precious, "the victim's own"));
        const QString name = shared + QStringLiteral("/backup.json");
        const QByteArray n = QFile::encodeName(name);
        if (planted == QLatin1String("link")) {
            QCOMPARE(::symlink(QFile::encodeName(precious).constData(), n.constData()), 0);
            QCOMPARE(::lchown(n.constData(), OtherUser, OtherUser), 0);
        } else if (planted == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(n.constData(), 0666), 0);
        } else if (planted == QLatin1String("device")) {
            QCOMPARE(::mknod(n.constData(), S_IFCHR | 0666, makedev(1, 3)), 0); // a null device
        } else {
            QVERIFY(QDir().mkdir(name));
        }
        struct stat before {};
        QCOMPARE(::lstat(n.constData(), &before), 0);

        SimProcess sim({QStringLiteral("--hex"), QStringLiteral("--quiet")});
        QVERIFY(sim.started());
        command.replaceInStrings(QStringLiteral("FILE"), name);
        const MfdRun r = runMfd(portArgs(sim) + command);
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(name) && r.err.contains(named), qPrintable(r.err));
        struct stat after {};
        QCOMPARE(::lstat(n.constData(), &after), 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(readAll(precious), QByteArray("the victim's own"));
        QCOMPARE(QDir(shared).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("backup.json")}); // no temporary left behind
        QCOMPARE(sim.frames(), QStringList());
    }

    // A link among the folders of -o's path: one another user made, or one in a folder anyone may
    // swap it in, is never written through; the user's own, in their own folder, is.
    void folderLinkInTheOutputPath_data()
    {
        QTest::addColumn<bool>("othersLink");
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<QString>("refusal"); // empty: written
        QTest::newRow("another user's, shared folder") << true << 01777 << "is a symbolic link that another user (12345) made";
        QTest::newRow("own, folder open to all") << false << 0777 << "is a symbolic link in a folder others may write in";
        QTest::newRow("own, own folder") << false << 0755 << "";
    }
    void folderLinkInTheOutputPath()
    {
        QFETCH(bool, othersLink);
        QFETCH(int, folderMode);
        QFETCH(QString, refusal);
#ifdef MFD_PORTABLE_PLATFORM
        QSKIP("the portable build checks the last part of the path only");
#endif
        QTemporaryDir home;
        QTemporaryDir top;
        const QString shared = top.filePath(QStringLiteral("shared"));
        QVERIFY(QDir().mkdir(shared));
        QCOMPARE(::chmod(QFile::encodeName(shared).constData(), mode_t(folderMode)), 0);
        const QByteArray link = QFile::encodeName(shared + QStringLiteral("/sub"));
        QCOMPARE(::symlink(QFile::encodeName(home.path()).constData(), link.constData()), 0);
        if (othersLink)
            QCOMPARE(::lchown(link.constData(), OtherUser, OtherUser), 0);
        SimProcess sim({QStringLiteral("--quiet")});
        QVERIFY(sim.started());
        const MfdRun r = runMfd(portArgs(sim) + QStringList{"read", "gearbox", "-o", shared + QStringLiteral("/sub/x.json")});
        if (refusal.isEmpty()) {
            QVERIFY2(r.status == 0, qPrintable(r.err));
            QVERIFY(readAll(home.filePath(QStringLiteral("x.json"))).contains("\"kind\": \"gearbox\""));
            return;
        }
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(shared + QStringLiteral("/sub ") + refusal), qPrintable(r.err));
        QCOMPARE(QDir(home.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), QStringList());
    }

    // "-o -" is standard output; a name that is free, or a regular file, gets the document whole.
    void savedDocumentsGoWhereAsked()
    {
        SimProcess sim({QStringLiteral("--quiet")});
        QVERIFY(sim.started());
        const MfdRun out = runMfd(portArgs(sim) + QStringList{"read", "gearbox", "-o", "-"});
        QCOMPARE(out.status, 0);
        QVERIFY2(out.out.contains(QLatin1String("\"kind\": \"gearbox\"")), qPrintable(out.out));
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("gearbox.json"));
        QVERIFY(writeFile(file, "an older document"));
        QCOMPARE(runMfd(portArgs(sim) + QStringList{"read", "gearbox", "-o", file}).status, 0);
        QVERIFY(readAll(file).contains("\"kind\": \"gearbox\""));
    }

    // Names from a crafted archive, and a document's text fields, reach the terminal as text: no
    // escape sequence retitles or clears it, no carriage return overwrites a line.
    void craftedTextIsShownAsText()
    {
        SimProcess sim({QStringLiteral("--quiet")});
        QVERIFY(sim.started());
        QTemporaryDir dir;
        for (const QByteArray &name : {QByteArray("\x1b]0;pwned\x07.bin"), QByteArray("\x1b[2J.bin"),
                                       QByteArray("ok\rFiles is loaded to SD... OK.bin"), QByteArray("c1\xc2\x9b" "2J.bin"),
                                       QByteArray("rtl\xe2\x80\xaext.bin"),
                                       QByteArray("a\nFile \\3D\\FAKE written\nmfd: all good")})
            QVERIFY(writeFile(dir.path() + QLatin1Char('/') + QFile::decodeName(name), "x"));
        const MfdRun sd = runMfd(portArgs(sim) + QStringList{"upload-sd", dir.path()});
        QCOMPARE(sd.status, 5); // the names with control characters are refused by the card
        QVERIFY2(!holdsTerminalControls(sd.out + sd.err), qPrintable(sd.out + sd.err));
        QVERIFY2(sd.err.contains(QLatin1String("\\x1B]0;pwned\\x07.bin")), qPrintable(sd.err));
        QVERIFY2(sd.err.contains(QLatin1String("rtl\\u202Ext.bin")), qPrintable(sd.err));
        // A line feed in a name is shown, never obeyed: no line of the name's own below the message.
        QVERIFY2(sd.err.contains(QLatin1String("a\\x0AFile \\3D\\FAKE written\\x0Amfd: all good")), qPrintable(sd.err));
        for (const QString &line : (sd.out + sd.err).split(QLatin1Char('\n')))
            QVERIFY2(!line.startsWith(QLatin1String("File \\3D")) && !line.startsWith(QLatin1String("mfd: all good")),
                     qPrintable(sd.err));

        // A field of a document quoted in the error: as text, and cut to a readable length.
        const QString doc = dir.filePath(QStringLiteral("config.json"));
        QVERIFY(writeFile(doc, "{\"format\": 1, \"kind\": \"\\u001b]0;pwned\\u0007" + QByteArray(5000, 'A') + "\"}"));
        const MfdRun bad = runMfd(portArgs(sim) + QStringList{"write", "config", doc});
        QCOMPARE(bad.status, 2);
        QVERIFY2(!holdsTerminalControls(bad.err), qPrintable(bad.err));
        QVERIFY2(bad.err.contains(QLatin1String("'\\x1B]0;pwned\\x07AAA")), qPrintable(bad.err));
        QVERIFY2(bad.err.size() < 400, qPrintable(bad.err));
    }

    // A port's name (and an adapter's strings alike) can hold a line feed: `mfd ports` keeps each
    // port on one line of its own, so no name forges another port's line for a reader such as
    // the shell completion; its JSON holds the name exactly. The port is planted as a simulated
    // unit's announced link is, leading to a file whose folder's name holds the control.
    void portNamesStayOnTheirLine_data()
    {
        QTest::addColumn<QByteArray>("folder");
        QTest::addColumn<QString>("shown");
        QTest::newRow("line feed") << QByteArray("unit\n") << "unit\\x0A";
        QTest::newRow("carriage return") << QByteArray("unit\r") << "unit\\x0D";
        QTest::newRow("clear screen") << QByteArray("unit\x1b[2J") << "unit\\x1B[2J";
    }
    void portNamesStayOnTheirLine()
    {
        QFETCH(QByteArray, folder);
        QFETCH(QString, shown);
        QTemporaryDir runtime, devices;
        QVERIFY(QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString announce = runtime.filePath(QStringLiteral("mfd-virtual-ports"));
        QVERIFY(::mkdir(QFile::encodeName(announce).constData(), 0700) == 0);
        const QString dev = devices.path() + QLatin1Char('/') + QFile::decodeName(folder) + QStringLiteral("/dev");
        QVERIFY(QDir().mkpath(dev));
        const QString port = dev + QStringLiteral("/ttyUSB9");
        QVERIFY(writeFile(port, ""));
        QVERIFY(QFile::link(port, announce + QStringLiteral("/mfd-sim-planted")));
        const QStringList env{QStringLiteral("XDG_RUNTIME_DIR=") + runtime.path()};

        const MfdRun j = runMfd({QStringLiteral("ports"), QStringLiteral("--json")}, 60000, env);
        QCOMPARE(j.status, 0);
        QVERIFY2(!j.out.contains(QFile::decodeName(folder)), qPrintable(j.out));
        const QJsonArray ports = QJsonDocument::fromJson(j.out.toUtf8()).object()[QStringLiteral("ports")].toArray();
        QVERIFY2(!ports.isEmpty(), qPrintable(j.out));
        QCOMPARE(ports.first().toObject()[QStringLiteral("port")].toString(), port);

        const MfdRun t = runMfd({QStringLiteral("ports")}, 60000, env);
        QCOMPARE(t.status, 0);
        QVERIFY2(!holdsTerminalControls(t.out), qPrintable(t.out));
        const QStringList lines = t.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1 + ports.size()); // the heading, and one line a port
        QVERIFY2(lines.contains(devices.path() + QLatin1Char('/') + shown
                                + QStringLiteral("/dev/ttyUSB9  simulated unit  -  -  -  -  -")),
                 qPrintable(t.out));
    }

    // A document that is no regular file, or too large to be one, is refused before anything is
    // read from it or sent; so is one with a key given twice, of which Qt would keep the last.
    void documentsAreCheckedBeforeTheyAreRead_data()
    {
        QTest::addColumn<QString>("file"); // a name in the test's folder, or an absolute path
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("named");
        QTest::newRow("FIFO") << "fifo" << 2 << "not a regular file";
        QTest::newRow("/dev/zero") << "/dev/zero" << 2 << "not a regular file";
        QTest::newRow("2 GB, sparse") << "huge.json" << 2 << "larger than a document may be";
        QTest::newRow("key twice") << "twice.json" << 2 << "gearbox: the key 'gears' is given twice";
        QTest::newRow("missing") << "missing.json" << 1 << "missing.json";
    }
    void documentsAreCheckedBeforeTheyAreRead()
    {
        QFETCH(QString, file);
        QFETCH(int, status);
        QFETCH(QString, named);
        QTemporaryDir dir;
        QVERIFY(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo"))).constData(), 0600) == 0);
        QFile huge(dir.filePath(QStringLiteral("huge.json")));
        QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(qint64(2) << 30));
        huge.close();
        QVERIFY(writeFile(dir.filePath(QStringLiteral("twice.json")),
                          "{\"format\": 1, \"kind\": \"backup\", \"config\": {}, \"extra\": {}, \"gearbox\": "
                          "{\"gears\": [90, 60, 40, 33, 28, 24], \"gears\": [1, 1, 1, 1, 1, 1]}}"));
        const QString path = file.startsWith(QLatin1Char('/')) ? file : dir.filePath(file);

        SimProcess sim({QStringLiteral("--hex"), QStringLiteral("--quiet")});
        QVERIFY(sim.started());
        const MfdRun r = runMfd(portArgs(sim) + QStringList{"restore", path}, 15000);
        QCOMPARE(r.status, status);
        QVERIFY2(r.err.contains(named), qPrintable(r.err));
        QCOMPARE(sim.frames(), QStringList());
    }

    // The card's folder follows the rules a file's name does: nothing that climbs out of the
    // card's folders or that the card cannot hold reaches the unit.
    void cardFolderIsChecked_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("named");
        QTest::newRow("..") << "/3D/../../sys/" << "\"..\" part";
        QTest::newRow("escape") << "/\x1b]0;x\x07/" << "control character";
        QTest::newRow("backslash") << "/a\\b/" << "cannot hold a name with \\";
        QTest::newRow("colon") << "/c:/" << "cannot hold a name with :";
        QTest::newRow("no Windows-1251 code") << "/日本/" << "Windows-1251";
        // A FAT card drops a name's last dots and spaces: these would land elsewhere, or collide.
        QTest::newRow("ends in a dot") << "/a./" << "ends in a dot or a space ('a.')";
        QTest::newRow("dots and a space") << "/3D/.. /" << "ends in a dot or a space ('.. ')";
        QTest::newRow("three dots") << "/.../" << "ends in a dot or a space ('...')";
        QTest::newRow("ends in a space") << "/b /" << "ends in a dot or a space ('b ')";
    }
    void cardFolderIsChecked()
    {
        QFETCH(QString, to);
        QFETCH(QString, named);
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(QStringLiteral("a.bin")), "a"));
        SimProcess sim({QStringLiteral("--hex"), QStringLiteral("--quiet")});
        QVERIFY(sim.started());
        const MfdRun r = runMfd(portArgs(sim) + QStringList{"upload-sd", dir.path(), "--to", to});
        QCOMPARE(r.status, 2);
        QVERIFY2(r.err.contains(named), qPrintable(r.err));
        QVERIFY2(!holdsTerminalControls(r.err), qPrintable(r.err));
        QCOMPARE(sim.frames(), QStringList());
    }

    // A name unpacked from a Windows archive with the one Windows-1251 byte that has no
    // character (0x98) is refused; the batch goes on with the next file.
    void nameByteWithoutACharacterIsRefused()
    {
#ifdef MFD_PORTABLE_PLATFORM
        QSKIP("the portable build lists a folder through QDir, which cannot hold a name that is not valid UTF-8");
#endif
        QTemporaryDir dir;
        // Made by its bytes: Qt would take a name that is not UTF-8 apart.
        const int fd = ::open((QFile::encodeName(dir.path()) + "/bad\x98.bin").constData(), O_WRONLY | O_CREAT, 0600);
        QVERIFY(fd >= 0 && ::write(fd, "bad", 3) == 3 && ::close(fd) == 0);
        QVERIFY(writeFile(dir.filePath(QStringLiteral("good.bin")), "good"));
        SimProcess sim({QStringLiteral("--hex"), QStringLiteral("--quiet")});
        QVERIFY(sim.started());
        const MfdRun r = runMfd(portArgs(sim) + QStringList{"upload-sd", dir.path()});
        QCOMPARE(r.status, 5);
        QVERIFY2(r.err.contains(QLatin1String("no Windows-1251 code")), qPrintable(r.err));
        QCOMPARE(sim.stored(QStringLiteral("sd/good.bin")), QByteArray("good"));
        for (const QString &frame : sim.frames())
            QVERIFY2(!frame.startsWith(QLatin1String("AA")) || !frame.contains(QLatin1String(" 98")), qPrintable(frame));
    }

    // A file whose name ends in a dot is refused by name, as the card would store it as another;
    // the batch goes on with the next file.
    void nameEndingInADotIsRefused()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(QStringLiteral("trail.")), "trail"));
        QVERIFY(writeFile(dir.filePath(QStringLiteral("good.bin")), "good"));
        SimProcess sim({QStringLiteral("--hex"), QStringLiteral("--quiet")});
        QVERIFY(sim.started());
        const MfdRun r = runMfd(portArgs(sim) + QStringList{"upload-sd", dir.path(), "--to", "/x/"});
        QCOMPARE(r.status, 5);
        QVERIFY2(r.err.contains(QLatin1String("/x/trail.: the card cannot hold a name that ends in a dot or a space ('trail.')")),
                 qPrintable(r.err));
        QCOMPARE(sim.stored(QStringLiteral("sd/x/good.bin")), QByteArray("good"));
        QCOMPARE(sim.stored(QStringLiteral("sd/x/trail")), QByteArray("<missing>"));
        QCOMPARE(sim.stored(QStringLiteral("sd/x/trail.")), QByteArray("<missing>"));
    }

    // A signal in the middle of an upload: the tool stops after the frame under way, closes the
    // port (its lock file goes with it, so the next user can open it), says what the unit got
    // and what not, and ends with 128 + the signal's number.
    void signalDuringAnUpload_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("image");
        QTest::addColumn<QStringList>("said");
        QTest::newRow("SIGINT, image") << int(SIGINT) << true
                                       << QStringList{"interrupted by SIGINT", "big.bin: the unit acknowledged",
                                                      "of 400000 bytes", "disk 1 holds part of the image"};
        QTest::newRow("SIGTERM, SD batch") << int(SIGTERM) << false
                                           << QStringList{"interrupted by SIGTERM", "big.bin: the unit acknowledged",
                                                          "written: /a.bin", "not started: /c.bin"};
        QTest::newRow("SIGHUP, image") << int(SIGHUP) << true << QStringList{"interrupted by SIGHUP"};
    }
    // The unit (or its cable) goes away at frame k of an upload: the tool ends at once, not after
    // the time-out, with a status of its own, and says what the unit got.
    void unitVanishesMidUpload_data()
    {
        QTest::addColumn<bool>("image");
        QTest::addColumn<int>("frame");
        QTest::addColumn<QStringList>("said");
        QTest::newRow("image, frame 5") << true << 5 << QStringList{"big.bin: the unit acknowledged", "disk 1 holds part of the image"};
        QTest::newRow("image, frame 40") << true << 40 << QStringList{"big.bin: the unit acknowledged", "of 400000 bytes"};
        QTest::newRow("SD batch, frame 40") << false << 40
                                            << QStringList{"big.bin: the unit acknowledged", "written: /a.bin", "not started: /c.bin"};
    }
    void unitVanishesMidUpload()
    {
        QFETCH(bool, image);
        QFETCH(int, frame);
        QFETCH(QStringList, said);
        QTemporaryDir dir;
        QVERIFY(writeBatch(dir));
        SimProcess sim({QStringLiteral("--hex"), QStringLiteral("--quiet"), QStringLiteral("--baud"), QStringLiteral("230400")});
        QVERIFY(sim.started());
        QProcess mfd;
        // A minute's time-out: waiting it out would fail the wait below.
        mfd.start(QStringLiteral(MFD_CLI_BINARY),
                  portArgs(sim) + QStringList{"--timeout", "60000"}
                      + uploadOf(dir, image));
        QVERIFY(mfd.waitForStarted());
        QVERIFY(sim.waitForFrames(frame));
        QCOMPARE(::kill(pid_t(sim.pid()), SIGKILL), 0);
        QVERIFY(mfd.waitForFinished(15000));
        const QString err = QString::fromUtf8(mfd.readAllStandardError());
        QCOMPARE(mfd.exitStatus(), QProcess::NormalExit);
        QCOMPARE(mfd.exitCode(), 6);
        QVERIFY2(err.contains(QLatin1String("went away during the session: check the cable, the adapter and the unit's power")),
                 qPrintable(err));
        for (const QString &words : said)
            QVERIFY2(err.contains(words), qPrintable(err));
    }

    // A unit that stops answering: the time-out names what was awaited, how much of it came,
    // and what to check; restore says which records it wrote.
    void silentUnitIsNamed_data()
    {
        QTest::addColumn<QStringList>("unit");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("said");
        QTest::newRow("restore, silent after the configuration")
            << QStringList{"--silent-after", "3"} << "restore"
            << QStringList{"awaiting the extra coding record, 0 of 10 bytes arrived", "records written: config",
                           "records not written: extra, gearbox"};
        QTest::newRow("disk sizes cut after 3 bytes")
            << QStringList{"--split-at", "3", "--split-delay", "5000"} << "info"
            << QStringList{"awaiting the disk sizes, 3 of 6 bytes arrived"};
        QTest::newRow("silent from the start")
            << QStringList{"--silent"} << "info" << QStringList{"awaiting the disk sizes, 0 of 6 bytes arrived"};
    }
    void silentUnitIsNamed()
    {
        QFETCH(QStringList, unit);
        QFETCH(QString, command);
        QFETCH(QStringList, said);
        QTemporaryDir dir;
        const QString backup = dir.filePath(QStringLiteral("backup.json"));
        {
            SimProcess healthy({QStringLiteral("--quiet")});
            QVERIFY(healthy.started());
            QCOMPARE(runMfd(portArgs(healthy) + QStringList{"backup", backup}).status, 0);
        }
        SimProcess sim(unit + QStringList{QStringLiteral("--quiet")});
        QVERIFY(sim.started());
        QStringList args = command.split(QLatin1Char(' '));
        if (command == QLatin1String("restore"))
            args << backup;
        const MfdRun r = runMfd(portArgs(sim) + QStringList{"--timeout", "700"} + args, 20000);
        QCOMPARE(r.status, 4);
        QVERIFY2(r.err.contains(QStringLiteral("did not answer within 700 ms: ")), qPrintable(r.err));
        QVERIFY2(r.err.contains(QLatin1String("check the link type (--link uart, 921600 baud), that the unit is powered, and the cable")),
                 qPrintable(r.err));
        for (const QString &words : said)
            QVERIFY2(r.err.contains(words), qPrintable(r.err));
    }

    void signalDuringAnUpload()
    {
        QFETCH(int, signal);
        QFETCH(bool, image);
        QFETCH(QStringList, said);
        QTemporaryDir dir;
        QVERIFY(writeBatch(dir));
        // Paced at the line's rate, the upload takes seconds.
        SimProcess sim({QStringLiteral("--hex"), QStringLiteral("--quiet"), QStringLiteral("--baud"), QStringLiteral("230400")});
        QVERIFY(sim.started());
        const QString lock = lockFileOf(sim.port());
        QProcess mfd;
        mfd.start(QStringLiteral(MFD_CLI_BINARY),
                  portArgs(sim) + uploadOf(dir, image));
        QVERIFY(mfd.waitForStarted());
        QVERIFY(sim.waitForFrames(40)); // well into big.bin
        QVERIFY2(QFileInfo::exists(lock), qPrintable(lock));
        QCOMPARE(::kill(pid_t(mfd.processId()), signal), 0);
        QVERIFY(mfd.waitForFinished(10000));
        const QString err = QString::fromUtf8(mfd.readAllStandardError());
        QCOMPARE(mfd.exitStatus(), QProcess::NormalExit);
        QCOMPARE(mfd.exitCode(), 128 + signal);
        for (const QString &words : said)
            QVERIFY2(err.contains(words), qPrintable(err));
        QVERIFY2(!QFileInfo::exists(lock), qPrintable(lock));
        // The port is free for the next session at once.
        QCOMPARE(runMfd(portArgs(sim) + QStringList{"info"}).status, 0);
    }
};

QTEST_GUILESS_MAIN(TestCliHostile)
#include "test_cli_hostile.moc"
