// The SD folder and flash image uploads, step by step on a fake link, clock and window. Where a
// test needs a unit that answers, the simulated unit's engine answers what the link carried.
#include "fakes.h"
#include "engine/base/arith.h"
#include "fake_link.h"
#include "engine/session/image_upload.h"
#include "engine/session/sd_batch.h"

#include "engine/unit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace mfd;
using namespace mfd::test;

using Bytes = std::vector<std::uint8_t>;
Q_DECLARE_METATYPE(Bytes)

namespace {

QByteArray pattern(int size, int seed)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = char((seed + i * 31 + i / 7) & 0xFF);
    return b;
}

Bytes toBytes(const QByteArray &b) { return Bytes(b.begin(), b.end()); }

void append(Bytes &out, const Bytes &part) { out.insert(out.end(), part.begin(), part.end()); }

// The page's list as a batch takes it: each name with its full path at that moment.
struct FileList {
    const QString &folder;
    const QStringList &names;
    FileList(const QString &f, const QStringList &n) : folder(f), names(n) {}
    QList<BatchFile> values() const
    {
        QList<BatchFile> files;
        for (const QString &n : names)
            files << BatchFile{QFile::encodeName(QDir(folder).filePath(n)), n, QFile::encodeName(n), true};
        return files;
    }
};

struct Rig : DriverRig {
    QTemporaryDir dir;
    QString folder = dir.path();
    QStringList names;                  // the file list
    std::vector<std::pair<qint64, qint64>> &progress = view.progress;
    sim::Unit unit;                     // answers in pump()
    std::size_t fed = 0;                // bytes of link.sent the unit has seen
    FileList list{folder, names};

    Rig()
    {
        registerSdSteps(driver);
        registerImageSteps(driver);
        // What an earlier transfer left in the block buffer must never go out as image data.
        s.blockBuf.fill(0xEE);
    }

    void write(const QString &name, const QByteArray &content, const QString &in = QString())
    {
        QFile f(QDir(in.isEmpty() ? folder : in).filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    void pass() { driver.pass(s); }

    // One pass, then the unit answers everything sent so far.
    void pump()
    {
        pass();
        if (link.sent.size() > fed) {
            const Bytes reply = unit.feed(link.sent.data() + fed, link.sent.size() - fed);
            fed = link.sent.size();
            link.deliver(QByteArray(reinterpret_cast<const char *>(reply.data()), int(reply.size())));
        }
    }

    // Pumps until idle; the states passed through, in order.
    QList<int> runToIdle(int maxPasses = 100000)
    {
        QList<int> states;
        while (rq().state != State::Idle && maxPasses-- > 0) {
            states << int(rq().state);
            pump();
        }
        return states;
    }

    void loadPacket(const QString &sdFolder)
    {
        rq().sdFolder = sdFolder;
        rq().sdFiles = list.values();
        rq().state = State::SdBatchStart;
    }

    // The session's opening as far as the disk sizes, the card's among them, in 16 MB units.
    void openSession(int cardUnits)
    {
        unit.setDiskSizes({8, 16, 4, 0}, std::uint8_t(cardUnits));
        rq().state = State::DiskQuery;
        runToIdle();
        link.clearRecord();
        fed = 0;
    }

    // A sparse file: its size costs no disk and no time to make.
    void sparse(const QString &name, qint64 size)
    {
        QFile f(QDir(folder).filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(size));
    }

    void sendImage(const QString &name, int disk)
    {
        rq().fileName = QDir(folder).filePath(name);
        rq().disk = std::uint8_t(disk);
        rq().state = State::ImageOpen;
    }
};

// Bytes of this process in memory now.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    return statm.readAll().split(' ').value(1).toLongLong() * ::sysconf(_SC_PAGESIZE);
}

// Whether this process holds a descriptor open on path.
bool openHere(const QString &path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        if (QFile::symLinkTarget(fds.filePath(fd)) == target)
            return true;
    return false;
}

Bytes sdFile(const QByteArray &path, const QByteArray &content, bool end = true)
{
    Bytes out{0xAA, std::uint8_t(path.size())};
    append(out, toBytes(path));
    qint64 pos = 0;
    do {
        const int n = int(std::min<qint64>(250, content.size() - pos));
        append(out, {0xAB, std::uint8_t(n)});
        append(out, toBytes(content.mid(pos, n)));
        pos += n;
    } while (pos < content.size());
    if (end)
        append(out, {0xAC, 0x00});
    return out;
}

} // namespace

class TestTransferSteps : public QObject {
    Q_OBJECT
private slots:
    // ---------------------------------------------------------------- SD card

    void sdFileFrames_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QList<int>>("blocks");
        QTest::newRow("0 bytes: one empty data frame") << 0 << QList<int>{0};
        QTest::newRow("250 bytes") << 250 << QList<int>{250};
        QTest::newRow("251 bytes") << 251 << QList<int>{250, 1};
        QTest::newRow("500 bytes") << 500 << QList<int>{250, 250};
    }
    void sdFileFrames()
    {
        QFETCH(int, size);
        QFETCH(QList<int>, blocks);
        Rig r;
        const QByteArray content = pattern(size, 7);
        r.write("logo.bmp", content);
        r.names = {"logo.bmp"};
        r.loadPacket("/3D/");
        const QList<int> states = r.runToIdle();

        // Start frame, the data frames, the end frame: each purges the input and takes a mark first.
        Bytes expected{0xAA, 0x0C, '/', '3', 'D', '/', 'l', 'o', 'g', 'o', '.', 'b', 'm', 'p'};
        QStringList ops{"clearInput", "char AA", "char 0C", "string 12"};
        QStringList panel2;
        int pos = 0;
        for (int n : blocks) {
            append(expected, {0xAB, std::uint8_t(n)});
            append(expected, toBytes(content.mid(pos, n)));
            pos += n;
            ops << "clearInput" << "char AB" << QString::asprintf("char %02X", n) << QStringLiteral("data %1").arg(n);
        }
        append(expected, {0xAC, 0x00});
        ops << "clearInput" << "char AC" << "char 00";
        QCOMPARE(r.link.sent, expected);
        QCOMPARE(r.link.ops, ops);

        QList<int> path{30, 31, 40, 42};
        for (int i = 0; i < blocks.size(); ++i)
            path << 43 << 44;
        path << 45 << 46 << 32;
        QCOMPARE(states, path);
        QCOMPARE(r.view.panel[1], QStringLiteral("Files is loaded to SD..."));
        QCOMPARE(r.view.panel[2], QString::number(size));
        // The bar is set up at the file's start and follows every acknowledged frame.
        QCOMPARE(r.progress.front(), (std::pair<qint64, qint64>(0, size)));
        QCOMPARE(int(r.progress.size()), 1 + blocks.size());
        QCOMPARE(r.progress.back(), (std::pair<qint64, qint64>(size, size)));
        QCOMPARE(r.unit.sdFiles().at(0).state, sim::SdFile::State::Written);
    }

    void sdPathsAndNames_data()
    {
        QTest::addColumn<QString>("sdFolder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("pathBytes");
        QTest::newRow("folder typed without slashes") << "3D" << "logo.bmp" << QByteArray("3Dlogo.bmp");
        QTest::newRow("empty folder text") << "" << "a.txt" << QByteArray("a.txt");
        QTest::newRow("Cyrillic name in Windows-1251")
            << "/str/" << QString::fromUtf8("Привет.txt") << QByteArray("/str/\xCF\xF0\xE8\xE2\xE5\xF2.txt");
        QTest::newRow("255 characters") << "/" << QString(254, QLatin1Char('n')) << QByteArray("/") + QByteArray(254, 'n');
    }
    void sdPathsAndNames()
    {
        QFETCH(QString, sdFolder);
        QFETCH(QString, name);
        QFETCH(QByteArray, pathBytes);
        Rig r;
        r.write(name, "x");
        r.names = {name};
        r.loadPacket(sdFolder);
        r.runToIdle();
        QCOMPARE(r.link.sent, sdFile(pathBytes, "x"));
        QCOMPARE(r.view.panel[1], QStringLiteral("Files is loaded to SD..."));
    }

    // A path the start frame cannot carry is not sent at all; the batch goes on, and its end does
    // not claim success.
    void sdPathTheFrameCannotCarry_data()
    {
        QTest::addColumn<QString>("sdFolder");
        QTest::addColumn<QString>("bad");
        QTest::newRow("256 characters") << "/updates/" << QString(247, QLatin1Char('n'));
        QTest::newRow("outside Windows-1251") << "/" << QString::fromUtf8("日本.txt");
        QTest::newRow("accented Latin") << "/" << QString::fromUtf8("café.txt");
    }
    void sdPathTheFrameCannotCarry()
    {
        QFETCH(QString, sdFolder);
        QFETCH(QString, bad);
        Rig r;
        r.write("a.txt", "first");
        r.write(bad, "never sent");
        r.write("z.txt", "last");
        r.names = {"a.txt", bad, "z.txt"};
        r.loadPacket(sdFolder);
        QString errorShown;
        while (r.rq().state != State::Idle) {
            r.pump();
            if (r.rq().state == State::SdFileDone && r.view.panel[1].endsWith(" error"))
                errorShown = r.view.panel[1];
        }
        QCOMPARE(errorShown, QStringLiteral("File ") + sdFolder + bad + QStringLiteral(" error"));
        Bytes expected = sdFile(sdFolder.toLatin1() + "a.txt", "first");
        append(expected, sdFile(sdFolder.toLatin1() + "z.txt", "last"));
        QCOMPARE(r.link.sent, expected);
        QCOMPARE(r.view.panel[1], QStringLiteral("1 of 3 files not loaded to SD"));
    }

    void sdChecksumMismatchOnMiddleFrame()
    {
        Rig r;
        const QByteArray a = pattern(700, 1), b = pattern(10, 2);
        r.write("a.bin", a);
        r.write("b.bin", b);
        r.names = {"a.bin", "b.bin"};
        r.unit.faults().corruptAcks = {2};
        r.loadPacket("/");
        QString afterError;
        const QList<int> states = [&] {
            QList<int> st;
            while (r.rq().state != State::Idle) {
                st << int(r.rq().state);
                r.pump();
                if (st.back() == int(State::SdFileError))
                    afterError = r.view.panel[1];
            }
            return st;
        }();
        QCOMPARE(afterError, QStringLiteral("File /a.bin error"));
        // Two data frames of a.bin, no third and no end frame; b.bin starts with its start frame.
        Bytes expected{0xAA, 6, '/', 'a', '.', 'b', 'i', 'n', 0xAB, 250};
        append(expected, toBytes(a.left(250)));
        append(expected, {0xAB, 250});
        append(expected, toBytes(a.mid(250, 250)));
        append(expected, sdFile("/b.bin", b));
        QCOMPARE(r.link.sent, expected);
        QCOMPARE(states.mid(0, 10), (QList<int>{30, 31, 40, 42, 43, 44, 43, 44, 47, 32}));
        QCOMPARE(r.view.panel[1], QStringLiteral("1 of 2 files not loaded to SD"));
        QCOMPARE(r.unit.sdFiles().at(0).state, sim::SdFile::State::Abandoned);
        QCOMPARE(r.unit.sdFiles().at(1).state, sim::SdFile::State::Written);
    }

    void sdEmptyFileList()
    {
        Rig r;
        r.s.batchList = {BatchFile{"old.txt", "old.txt", "old.txt", true}};
        r.view.panel[1] = "File /old.txt written";
        r.loadPacket("/");
        r.pass();
        QCOMPARE(r.rq().state, State::Idle);
        QVERIFY(r.link.sent.empty());
        QVERIFY(r.s.batchList.isEmpty());
        QCOMPARE(r.view.panel[1], QStringLiteral("File /old.txt written"));
    }

    // A batch takes its files from the folder it was started in, whatever folder is opened
    // meanwhile; a file gone when its turn comes is counted as not loaded, and the batch goes on.
    void sdBatchKeepsItsFolder()
    {
        Rig r;
        QTemporaryDir other;
        r.write("a.txt", "v1 a");
        r.write("b.txt", "v1 b");
        r.write("c.txt", "v1 c");
        r.write("b.txt", "v2 b", other.path());
        r.names = {"a.txt", "b.txt", "c.txt"};
        r.loadPacket("/");
        while (r.rq().state != State::SdOpenFile || r.s.batchIndex != 1)
            r.pump();
        r.folder = other.path();
        r.names = {"b.txt"};
        QVERIFY(QFile::remove(QDir(r.dir.path()).filePath("c.txt")));
        r.runToIdle(1000);
        Bytes expected = sdFile("/a.txt", "v1 a");
        append(expected, sdFile("/b.txt", "v1 b"));
        QCOMPARE(r.link.sent, expected);
        QCOMPARE(r.rq().state, State::Idle);
        QCOMPARE(r.view.panel[1], QStringLiteral("1 of 3 files not loaded to SD"));
        QCOMPARE(r.view.panelTip[1], QStringLiteral("/c.txt: the file has vanished from its folder"));
        // The same outcomes file by file, for a front end that counts them: c.txt never started.
        QCOMPARE(r.view.files, (QStringList{"start a.txt", "written /a.txt", "start b.txt", "written /b.txt",
                                            "not written /c.txt"}));
    }

    // Once an acknowledgement has been taken, the next frame is written, or the image's end told,
    // before the window gets a turn: no paint, timer or click is handled between them (a click
    // then would find an upload over but not yet told), and nothing a step built waits unwritten
    // while they are.
    void nextFrameIsWrittenBeforeTheWindowsTurn_data()
    {
        QTest::addColumn<bool>("image");
        QTest::newRow("image blocks") << true;
        QTest::newRow("SD frames and files") << false;
    }
    void nextFrameIsWrittenBeforeTheWindowsTurn()
    {
        QFETCH(bool, image);
        Rig r;
        QStringList faults;
        r.view.onEvents = [&](FakeView &) {
            const State st = r.rq().state;
            if (r.link.written != r.link.sent.size())
                faults << QStringLiteral("state %1: %2 bytes unwritten").arg(int(st)).arg(r.link.sent.size() - r.link.written);
            for (State due : {State::ImageSendBlock, State::ImageWritten, State::SdSendBlock, State::SdSendEnd,
                            State::SdFileDone, State::SdNextFile, State::SdOpenFile})
                if (st == due)
                    faults << QStringLiteral("the window's turn in state %1").arg(int(st));
        };
        if (image) {
            r.write("disk.imz", pattern(3000, 7));
            r.sendImage("disk.imz", 0);
        } else {
            r.write("a.bin", pattern(600, 1));
            r.write("b.bin", pattern(10, 2));
            r.names = {"a.bin", "b.bin"};
            r.loadPacket("/");
        }
        r.runToIdle(1000);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String("; "))));
        QVERIFY(r.view.eventCalls > 0);
        QCOMPARE(r.view.panel[1], image ? QStringLiteral("File disk.imz written") : QStringLiteral("Files is loaded to SD..."));
    }

    void sdLoadPacketAgainRestarts()
    {
        Rig r;
        r.write("a.txt", pattern(600, 3));
        r.write("b.txt", "b");
        r.names = {"a.txt", "b.txt"};
        r.loadPacket("/");
        while (r.rq().state != State::SdBlockAck || r.s.filePos != 500)
            r.pump();
        r.link.clearRecord();
        r.fed = 0;
        r.loadPacket("/main/");
        r.runToIdle();
        Bytes expected = sdFile("/main/a.txt", pattern(600, 3));
        append(expected, sdFile("/main/b.txt", "b"));
        QCOMPARE(r.link.sent, expected);
    }

    // A file larger than the card the unit reported at the session's opening is refused before
    // its start frame, naming both sizes; the batch goes on. A card of 0 is no card.
    void sdFileLargerThanTheCard_data()
    {
        QTest::addColumn<int>("cardUnits"); // 16 MB each
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QStringList>("failures"); // none: big.bin starts
        QTest::newRow("3 GB, 32 MB card")
            << 2 << (qint64(3) << 30)
            << QStringList{"/big.bin: big.bin is 3221225472 bytes, larger than the card (32 MB, 33554432 bytes): nothing was sent"};
        QTest::newRow("one byte over a 16 MB card")
            << 1 << (qint64(16) << 20) + 1
            << QStringList{"/big.bin: big.bin is 16777217 bytes, larger than the card (16 MB, 16777216 bytes): nothing was sent"};
        QTest::newRow("exactly the card") << 1 << (qint64(16) << 20) << QStringList{};
        QTest::newRow("no card") << 0 << qint64(1)
                                 << QStringList{"/big.bin: the unit reports no SD card: nothing was sent",
                                                "/z.bin: the unit reports no SD card: nothing was sent"};
    }
    void sdFileLargerThanTheCard()
    {
        QFETCH(int, cardUnits);
        QFETCH(qint64, size);
        QFETCH(QStringList, failures);
        Rig r;
        r.openSession(cardUnits);
        r.sparse("big.bin", size);
        r.write("z.bin", "last");
        r.names = {"big.bin", "z.bin"};
        r.loadPacket("/");
        if (failures.isEmpty()) {
            while (r.rq().state != State::SdStartAck)
                r.pump();
            QCOMPARE(r.link.sent, (Bytes{0xAA, 8, '/', 'b', 'i', 'g', '.', 'b', 'i', 'n'}));
            return;
        }
        r.runToIdle(1000);
        QCOMPARE(r.view.panelTip[1], failures.join('\n'));
        QCOMPARE(r.view.panel[1], QStringLiteral("%1 of 2 files not loaded to SD").arg(failures.size()));
        QCOMPARE(r.link.sent, failures.size() == 1 ? sdFile("/z.bin", "last") : Bytes{});
        QCOMPARE(r.view.files.first(), QStringLiteral("not written /big.bin"));
    }

    // However large a batch file is, it is read a frame at a time while it is sent.
    void sdLargeFileIsNotHeldWhole()
    {
        Rig r;
        r.sparse("big.bin", qint64(256) << 20);
        r.names = {"big.bin"};
        const qint64 before = residentBytes();
        QVERIFY(before > 0);
        r.loadPacket("/");
        while (r.rq().state != State::SdSendBlock || r.s.filePos != 500)
            r.pump();
        const qint64 grown = residentBytes() - before;
        QVERIFY2(grown < (qint64(16) << 20), qPrintable(QStringLiteral("%1 bytes more in memory").arg(grown)));
        Bytes expected{0xAA, 8, '/', 'b', 'i', 'g', '.', 'b', 'i', 'n', 0xAB, 250};
        append(expected, Bytes(250, 0));
        append(expected, {0xAB, 250});
        append(expected, Bytes(250, 0));
        QCOMPARE(r.link.sent, expected);
    }

    // A file cut short while it is sent stops where it was found short: nothing past that goes
    // out, it is not reported written, and the batch goes on.
    void sdFileShrinksWhileSent()
    {
        Rig r;
        const QByteArray a = pattern(1000, 5);
        r.write("a.bin", a);
        r.write("z.bin", "last");
        r.names = {"a.bin", "z.bin"};
        r.loadPacket("/");
        while (r.rq().state != State::SdSendBlock || r.s.filePos != 250)
            r.pump();
        QVERIFY(QFile::resize(QDir(r.folder).filePath("a.bin"), 300));
        r.runToIdle(1000);
        Bytes expected{0xAA, 6, '/', 'a', '.', 'b', 'i', 'n', 0xAB, 250};
        append(expected, toBytes(a.left(250)));
        append(expected, sdFile("/z.bin", "last"));
        QCOMPARE(r.link.sent, expected);
        QCOMPARE(r.view.panelTip[1], QStringLiteral("/a.bin: the file became shorter while it was sent (300 of its 1000 bytes)"));
        QCOMPARE(r.view.files, (QStringList{"start a.bin", "not written /a.bin", "start z.bin", "written /z.bin"}));
    }

    // A batch file is held open only while it is under way: not after it ends either way, nor
    // once the batch is abandoned for another request or started again, nor past the session.
    void sdFileIsClosedWhenLetGo_data()
    {
        QTest::addColumn<QString>("how");
        for (const char *how : {"written", "checksum error", "another request", "Load Packet again", "session ends"})
            QTest::newRow(how) << QString::fromLatin1(how);
    }
    void sdFileIsClosedWhenLetGo()
    {
        QFETCH(QString, how);
        Rig r;
        r.write("a.bin", pattern(600, 1));
        const QString path = QDir(r.folder).filePath("a.bin");
        r.names = {"a.bin"};
        if (how == "checksum error")
            r.unit.faults().corruptAcks = {2};
        r.loadPacket("/");
        while (r.rq().state != State::SdSendBlock || r.s.filePos != 250)
            r.pump();
        QVERIFY(openHere(path));
        if (how == "another request") {
            r.rq().request(State::Command, code::Reboot);
            r.pass();
        } else if (how == "Load Packet again") {
            r.names.clear();
            r.loadPacket("/");
            r.pass();
        } else if (how == "session ends") {
            r.s = Session();
        } else {
            r.runToIdle(1000);
            QCOMPARE(r.view.files.last(), (how == "written" ? "written " : "not written ") + QStringLiteral("/a.bin"));
        }
        QVERIFY(!openHere(path));
    }

    // ---------------------------------------------------------------- acknowledgements

    // Noise before the lead byte is skipped one byte per pass, and no byte is read before it has
    // arrived: FakeLink throws on such a read.
    void noiseBeforeAcknowledgement_data()
    {
        QTest::addColumn<int>("ackState");
        QTest::addColumn<int>("lead");
        QTest::addColumn<int>("noise");
        QTest::addColumn<bool>("byteByByte");
        QTest::addColumn<int>("nextState");
        const struct {
            const char *name;
            int state, lead, next;
        } acks[] = {{"SD start", 42, 0xAA, 43}, {"SD data", 44, 0xAB, 45}, {"SD end", 46, 0xAC, 32},
                    {"image start", 242, 0xA3, 243}, {"image block", 244, 0xA4, 246}};
        for (const auto &a : acks)
            for (int noise : {0, 1, 3})
                for (bool split : {false, true})
                    QTest::addRow("%s, %d noise, %s", a.name, noise, split ? "byte by byte" : "whole")
                        << a.state << a.lead << noise << split << a.next;
    }
    void noiseBeforeAcknowledgement()
    {
        QFETCH(int, ackState);
        QFETCH(int, lead);
        QFETCH(int, noise);
        QFETCH(bool, byteByByte);
        QFETCH(int, nextState);
        Rig r;
        // A one-frame transfer at the waiting state, its one block already sent.
        r.s.fileSize = 3;
        r.s.filePos = 3;
        r.s.blockSum = 0x26;
        r.s.returnState = State::SdFileDone;
        r.s.receivedAtFrame = r.link.totalReceived();
        r.rq().state = State(ackState);
        QByteArray reply(noise, char(0x55));
        reply += char(lead);
        reply += char(0x26); // the checksum where there is one, else filler
        if (!byteByByte) {
            r.link.deliver(reply);
            for (int i = 0; i < noise; ++i) {
                r.pass();
                QCOMPARE(int(r.rq().state), ackState);
            }
            r.pass();
        } else {
            for (int i = 0; i < reply.size(); ++i) {
                QCOMPARE(int(r.rq().state), ackState);
                r.link.deliver(reply.mid(i, 1));
                r.pass();
                // Taken at most one byte per pass, the lead and its checksum together.
                QVERIFY(r.link.available() <= std::size_t(i + 1));
            }
        }
        QCOMPARE(int(r.rq().state), nextState);
        const bool checksummed = lead == 0xAB || lead == 0xA4;
        QCOMPARE(r.link.available(), checksummed ? 0u : 1u);
    }

    // After a late lead byte the checksum is awaited, not read early nor taken from the noise.
    void lateLeadThenChecksum()
    {
        Rig r;
        r.s.fileSize = 300;
        r.s.filePos = 250;
        r.s.blockSum = 0x10;
        r.s.receivedAtFrame = r.link.totalReceived();
        r.rq().state = State::SdBlockAck;
        r.link.deliver({0x55, 0xAB});
        r.pass(); // drops the noise
        r.pass(); // the lead is there, its checksum is not
        r.pass();
        QCOMPARE(r.rq().state, State::SdBlockAck);
        QCOMPARE(r.link.available(), 1u);
        r.link.deliver({0x10});
        r.pass();
        QCOMPARE(r.rq().state, State::SdSendBlock);
    }

    // ---------------------------------------------------------------- flash image

    void imageBlocks_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QStringList>("panel2");
        QTest::newRow("1024 bytes") << 1024 << QStringList{"1024"};
        QTest::newRow("1025 bytes") << 1025 << QStringList{"1024", "1025"};
        QTest::newRow("3000 bytes") << 3000 << QStringList{"1024", "2048", "3000"};
    }
    void imageBlocks()
    {
        QFETCH(int, size);
        QFETCH(QStringList, panel2);
        Rig r;
        const QByteArray content = pattern(size, 9);
        r.write("disk2.imz", content);
        r.sendImage("disk2.imz", 2);
        QStringList shown2;
        while (r.rq().state != State::Idle) {
            const State st = r.rq().state;
            r.pump();
            if (st == State::ImageSendBlock)
                shown2 << r.view.panel[2];
        }
        QCOMPARE(shown2, panel2);

        Bytes expected{0xA3, 0x01, 0x02};
        QStringList ops{"clearInput", "char A3", "char 01", "char 02"};
        for (int b = 0; b < panel2.size(); ++b) {
            QByteArray block = content.mid(b * 1024, 1024);
            block.append(QByteArray(1024 - block.size(), '\0'));
            append(expected, {0xA4, 0x00});
            append(expected, toBytes(block));
            ops << "clearInput" << "char A4" << "char 00" << "data 1024";
        }
        QCOMPARE(r.link.sent, expected);
        QCOMPARE(r.link.ops, ops);
        QCOMPARE(r.view.panel[1], QStringLiteral("File disk2.imz written"));
        QCOMPARE(r.progress.back(), (std::pair<qint64, qint64>(size, size)));
        QCOMPARE(r.s.fileData.size(), 0);
    }

    // An image with nothing in it would go out as a block of zeros over the start of the disk:
    // it is refused before its start frame.
    void emptyImageIsRefused()
    {
        Rig r;
        r.write("empty.imz", QByteArray());
        r.sendImage("empty.imz", 0);
        r.runToIdle(10);
        QCOMPARE(r.rq().state, State::Idle);
        QVERIFY(r.link.sent.empty());
        QCOMPARE(r.view.panel[1], QStringLiteral("File empty.imz error"));
        QCOMPARE(r.view.files, QStringList{QStringLiteral("not written empty.imz")});
        QCOMPARE(r.view.errors, QStringList{QStringLiteral("empty.imz is empty (0 bytes): nothing was sent")});
    }

    void imageStatusWhileLoading()
    {
        Rig r;
        r.write("sys.imz", pattern(10, 1));
        r.sendImage("sys.imz", 0);
        r.pump();
        QCOMPARE(r.view.panel[1], QStringLiteral("Loading file sys.imz to External Flash..."));
        r.pump(); // start acknowledged
        r.pass(); // block sent; the unit has not answered yet
        r.pass();
        QCOMPARE(r.view.panel[6], QStringLiteral("0"));
        r.link.deliver({0xA4});
        r.pass();
        QCOMPARE(r.view.panel[6], QStringLiteral("1"));
        QCOMPARE(r.rq().state, State::ImageBlockAck);
    }

    void imageChecksumMismatch_data()
    {
        QTest::addColumn<int>("corrupt");
        QTest::newRow("first of three") << 1;
        QTest::newRow("second of three") << 2;
    }
    void imageChecksumMismatch()
    {
        QFETCH(int, corrupt);
        Rig r;
        r.write("disk1.imz", pattern(3000, 5));
        r.unit.faults().corruptAcks = {std::uint64_t(corrupt)};
        r.sendImage("disk1.imz", 1);
        const QList<int> states = r.runToIdle();
        QCOMPARE(states.back(), int(State::ImageError));
        QCOMPARE(r.view.panel[1], QStringLiteral("File disk1.imz error"));
        QCOMPARE(r.view.files, (QStringList{"start disk1.imz", "not written disk1.imz"}));
        QCOMPARE(r.link.sent.size(), std::size_t(3 + corrupt * 1026));
        QCOMPARE(r.unit.images()[1].blocks, std::uint32_t(corrupt));
        QCOMPARE(r.s.fileData.size(), 0);
    }

    // "Send" pressed again mid-upload: the abandoned file's content is let go before the next is
    // looked for, so a restart never holds two files (here the next one is not there yet).
    void restartedImageHoldsOneFile()
    {
        Rig r;
        r.write("first.imz", pattern(5000, 9));
        r.sendImage("first.imz", 1);
        while (r.rq().state != State::ImageBlockAck || r.s.filePos != 2048)
            r.pump();
        QCOMPARE(r.s.fileData.size(), 5000);
        r.sendImage("second.imz", 1);
        r.pump();
        QCOMPARE(r.rq().state, State::ImageOpen);
        QCOMPARE(r.s.fileData.size(), 0);
    }

    // A checksum the unit did not agree with is said on "mfd.session" with the block, the sum sent
    // and the sum acknowledged; nothing is said unless that category is switched on.
    void checksumMismatchIsTraced()
    {
        static QStringList said;
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &c, const QString &m) {
            if (c.category && QLatin1String(c.category) == QLatin1String("mfd.session"))
                said << m;
        });
        const QByteArray content = pattern(3000, 5);
        const QString sentSum = QStringLiteral("0x%1").arg(sum8(content.begin() + 1024, content.begin() + 2048), 2, 16, QLatin1Char('0')).toUpper().replace("0X", "0x");
        for (bool on : {false, true}) {
            said.clear();
            QLoggingCategory::setFilterRules(on ? QStringLiteral("mfd.session.debug=true") : QString());
            Rig r;
            r.write("disk1.imz", content);
            r.unit.faults().corruptAcks = {2};
            r.sendImage("disk1.imz", 1);
            r.runToIdle();
            QCOMPARE(r.view.panel[1], QStringLiteral("File disk1.imz error"));
            if (!on) {
                QCOMPARE(said, QStringList());
                continue;
            }
            QCOMPARE(said.size(), 1);
            const QRegularExpression line(QStringLiteral("^disk1\\.imz: image block 2: sent checksum %1, acknowledged 0x[0-9A-F]{2}$").arg(sentSum));
            QVERIFY2(line.match(said.first()).hasMatch(), qPrintable(said.first()));
        }
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(previous);
    }

    void imageWaitsForItsFile()
    {
        Rig r;
        r.sendImage("later.imz", 2);
        for (int i = 0; i < 3; ++i)
            r.pump();
        QCOMPARE(r.rq().state, State::ImageOpen);
        QVERIFY(r.link.sent.empty());
        r.write("later.imz", "x");
        r.runToIdle();
        QCOMPARE(r.view.panel[1], QStringLiteral("File later.imz written"));
    }

    // Throughput counts from the start acknowledgement for an image and from the start frame for
    // an SD file, across the tick counter's wrap.
    void throughputMark_data()
    {
        QTest::addColumn<bool>("image");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("shown");
        QTest::newRow("image, 4096 bytes in 1023 ticks") << true << 4096 << "4000";
        QTest::newRow("SD, 2500 bytes in 499 ticks") << false << 2500 << "5000";
    }
    void throughputMark()
    {
        QFETCH(bool, image);
        QFETCH(int, size);
        QFETCH(QString, shown);
        Rig r;
        r.clock.now = 0xFFFFFF00u;
        r.write("f.bin", pattern(size, 4));
        if (image) {
            r.sendImage("f.bin", 0);
        } else {
            r.names = {"f.bin"};
            r.loadPacket("/");
            while (r.rq().state != State::SdOpenFile)
                r.pump();
        }
        r.pump();   // the start frame: SD counts from here
        r.clock.now += 300;
        const std::uint32_t mark = r.clock.now;
        r.pump();   // the start acknowledgement: the image counts from here
        const std::uint32_t from = image ? mark : mark - 300;
        const std::uint32_t elapsed = image ? 1023 : 499;
        const State last = image ? State::ImageWritten : State::SdSendEnd;
        while (r.rq().state != last) {
            if (r.rq().state == (image ? State::ImageBlockAck : State::SdBlockAck) && r.s.filePos == size)
                r.clock.now = from + elapsed;
            r.pump();
        }
        QCOMPARE(r.view.panel[3], shown);
    }
};

QTEST_GUILESS_MAIN(TestTransferSteps)
#include "test_transfer_steps.moc"
