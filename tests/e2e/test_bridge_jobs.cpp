// The unit behind a real bridge: ser2net on loopback in front of the simulated unit's
// pseudo-terminal (as a raw TCP accepter and as an RFC 2217 accepter), and the simulated unit
// serving TCP itself. mfd's jobs and the window's go through it: the session's opening, a record
// written and read back, an SD folder and an image that arrive byte for byte, a connection that
// drops mid-upload, one that is refused; and behind the RFC 2217 accepter, the line the link type
// asks for set on the far port.
#include "app/main_window.h"
#include "app/window_names.h"
#include "engine/base/clock.h"
#include "engine/link/port_link.h"
#include "loopback_bridge.h"
#include "process_memory.h"
#include "mfd_process.h"
#include "pages/designer_names.h"
#include "ser2net_process.h"
#include "sim_process.h"
#include "user_actions.h"
#include "window_rig.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

using namespace mfd;
using namespace mfd::test;

namespace {

enum class BridgeKind { Ser2netRaw, Ser2netRfc2217, SimListening };

// The simulated unit and the bridge in front of it, and the address mfd or the window is given.
struct Behind {
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<Ser2netProcess> bridge;
    QString address;

    // simOptions replace the default --hex, whose frames pile up in a pipe nobody reads while the
    // test waits on something else.
    Behind(BridgeKind kind, const QStringList &simOptions = {QStringLiteral("--hex")})
    {
        SimProcess::Setup setup;
        setup.listen = kind == BridgeKind::SimListening;
        setup.reportLine = kind == BridgeKind::Ser2netRfc2217;
        sim = std::make_unique<SimProcess>(simOptions + QStringList{QStringLiteral("--quiet")}, setup);
        if (!sim->started())
            return;
        if (kind == BridgeKind::SimListening) {
            address = QStringLiteral("socket://%1:%2").arg(sim->listenHost()).arg(sim->listenPort());
            return;
        }
        const bool rfc2217 = kind == BridgeKind::Ser2netRfc2217;
        bridge = std::make_unique<Ser2netProcess>(sim->port(), rfc2217 ? Ser2netProcess::Accepter::Rfc2217 : Ser2netProcess::Accepter::Raw);
        if (bridge->started())
            address = QStringLiteral("%1://%2:%3").arg(rfc2217 ? QStringLiteral("rfc2217") : QStringLiteral("socket"),
                                                        bridge->host())
                          .arg(bridge->port());
    }
    bool ready() const { return !address.isEmpty(); }
};

void addBridgeRows()
{
    QTest::addColumn<int>("bridge");
    QTest::newRow("ser2net, raw") << int(BridgeKind::Ser2netRaw);
    QTest::newRow("ser2net, RFC 2217") << int(BridgeKind::Ser2netRfc2217);
    QTest::newRow("mfd-sim --listen") << int(BridgeKind::SimListening);
}

QByteArray patterned(int size, int step)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * step + i / 251);
    return bytes;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}


} // namespace

class TestBridgeJobs : public QObject {
    Q_OBJECT
    QTemporaryDir files_;

private slots:
    void initTestCase()
    {
        QVERIFY(QDir(files_.path()).mkdir(QStringLiteral("sd")));
        QVERIFY(writeFile(files_.filePath("sd/a.bin"), patterned(7000, 7)));
        QVERIFY(writeFile(files_.filePath("sd/logo.bmp"), patterned(1234, 13)));
        QVERIFY(writeFile(files_.filePath("image.imz"), patterned(5000, 255))); // holds 0xFF bytes, doubled on telnet
        QVERIFY(writeFile(files_.filePath("gears.json"),
                          R"({"format": 1, "kind": "gearbox", "gearbox": {"gears": [100, 70, 50, 40, 30, 20]}})"));
    }

    // Every job of mfd through the bridge, each a session of its own.
    void mfdJobs_data() { addBridgeRows(); }
    void mfdJobs()
    {
        QFETCH(int, bridge);
        Behind b{BridgeKind(bridge)};
        QVERIFY(b.ready());
        const QStringList port{"--yes", "--port", b.address};

        const MfdRun info = runMfd(port + QStringList{"info"});
        QVERIFY2(info.status == 0, qPrintable(info.err));
        QVERIFY2(info.out.startsWith(QLatin1String("Disk 0: 8 MB\n")), qPrintable(info.out));

        const MfdRun write = runMfd(port + QStringList{"write", "gearbox", files_.filePath("gears.json")});
        QVERIFY2(write.status == 0 && write.out.contains(QLatin1String("written and read back: gearbox")), qPrintable(write.err));
        QTRY_VERIFY2(b.sim->frames().contains(QStringLiteral("A6 0D 23 64 00 46 00 32 00 28 00 1E 00 14 00")),
                     qPrintable(b.sim->frames().join(QLatin1Char('|'))));

        const MfdRun sd = runMfd(port + QStringList{"upload-sd", files_.filePath("sd"), "--to", "/3D/"});
        QVERIFY2(sd.status == 0, qPrintable(sd.err));
        QCOMPARE(b.sim->stored(QStringLiteral("sd/3D/a.bin")), patterned(7000, 7));
        QCOMPARE(b.sim->stored(QStringLiteral("sd/3D/logo.bmp")), patterned(1234, 13));

        const MfdRun image = runMfd(port + QStringList{"upload-image", files_.filePath("image.imz"), "--disk", "1"});
        QVERIFY2(image.status == 0, qPrintable(image.err));
        QCOMPARE(b.sim->stored(QStringLiteral("disks/disk1.img")).left(5000), patterned(5000, 255));
    }

    // Behind the RFC 2217 accepter the far port runs at the link type's speed, 8 data bits, no
    // parity, 2 stop bits, whatever ser2net was started with.
    void rfc2217SetsTheFarLine_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("line");
        QTest::newRow("uart") << "uart" << "921600 8N2";
        QTest::newRow("wifi") << "wifi" << "230400 8N2";
    }
    void rfc2217SetsTheFarLine()
    {
        QFETCH(QString, link);
        QFETCH(QString, line);
        SimProcess::Setup setup;
        setup.reportLine = true;
        SimProcess sim({QStringLiteral("--quiet")}, setup);
        QVERIFY(sim.started());
        Ser2netProcess bridge(sim.port(), Ser2netProcess::Accepter::Rfc2217, QStringLiteral("9600n81"));
        QVERIFY(bridge.started());
        const MfdRun r = runMfd({"--link", link, "--port", QStringLiteral("rfc2217://127.0.0.1:%1").arg(bridge.port()), "info"});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QVERIFY2(sim.waitForLineSettings(line), qPrintable(sim.lineSettings().join(QLatin1Char('|'))));
    }

    // The bridge goes away during an upload: the tool says so at once, with what the unit got.
    void droppedConnection()
    {
        Behind b(BridgeKind::Ser2netRaw, {QStringLiteral("--baud"), QStringLiteral("230400")});
        QVERIFY(b.ready());
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("big.bin"), patterned(60000, 3)));
        QProcess mfd;
        mfd.setReadChannel(QProcess::StandardError); // progress goes there, as it happens
        mfd.start(QStringLiteral(MFD_CLI_BINARY), {"--port", b.address, "upload-sd", dir.path()});
        QByteArray err;
        while (!err.contains("big.bin 20% ") && mfd.waitForReadyRead(10000))
            err += mfd.readAllStandardError();
        QVERIFY2(err.contains("big.bin 20% "), err.constData());
        QVERIFY(b.bridge->kill());
        QVERIFY(mfd.waitForFinished(10000));
        err += mfd.readAllStandardError();
        QVERIFY2(mfd.exitCode() == 6, err.constData());
        QVERIFY2(err.contains("mfd: " + b.address.toUtf8() + ": the bridge closed the connection\n"), err.constData());
        QVERIFY2(err.contains("the connection to " + b.address.toUtf8()
                              + " ended during the session: check the network, the bridge and the unit's power"),
                 err.constData());
        QVERIFY2(err.contains("mfd: big.bin: the unit acknowledged "), err.constData());
    }

    // Nobody listens at the address: nothing is opened, and the network's answer is said.
    void refusedConnection()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 closed = probe.serverPort();
        probe.close();
        const MfdRun r = runMfd({"--port", QStringLiteral("socket://127.0.0.1:%1").arg(closed), "info"});
        QCOMPARE(r.status, 3);
        QVERIFY2(r.err.contains(QLatin1String("refused")), qPrintable(r.err));
    }

    // The window through the bridge: its session opens on the address, "Read Config" reads the
    // unit behind it and a disk row's "Send" puts an image on its flash disk byte for byte.
    void windowThroughTheBridge_data() { addBridgeRows(); }
    void windowThroughTheBridge()
    {
        QFETCH(int, bridge);
        Behind b{BridgeKind(bridge)};
        QVERIFY(b.ready());
        PortLink link;
        SteadyClock clock;
        MainWindow w(link, clock);
        User user(w);
        QStringList errors;
        w.setErrorReporter([&](const QString &e) { errors << e; });
        w.show();
        w.portChosen(b.address);
        QVERIFY(w.session().driver().tryOpen());
        QVERIFY(link.overNetwork());
        Session s;
        w.session().driver().pending().state = State::SessionOpening;
        const auto untilIdle = [&] { return passUntilIdle(w, s); };
        QVERIFY(untilIdle());
        user.click(QString::fromLatin1(names::config::Read));
        QVERIFY(untilIdle());
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        QVERIFY2(b.sim->frames().contains(QStringLiteral("A6 01 18")), qPrintable(b.sim->frames().join('|')));

        // An image with 0xFF bytes, picked in its disk row and sent from there.
        user.pickFile(QString::fromLatin1(DiskRows[1].picker), files_.filePath("image.imz"));
        user.clickAnswering(QString::fromLatin1(DiskRows[1].send), QMessageBox::Yes);
        QVERIFY(untilIdle());
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        QCOMPARE(b.sim->stored(QStringLiteral("disks/disk1.img")).left(5000), patterned(5000, 255));
        link.finishWriting(1000);
        link.close();
    }

    // The bridge dies during the window's image upload: the session ends by itself, with one
    // error report naming the address, what the network did and how far the image got; the link
    // closed, the image not called written, "Send" off until a file is picked again.
    void windowLosesTheBridge()
    {
        Behind b(BridgeKind::Ser2netRaw, {QStringLiteral("--baud"), QStringLiteral("230400")});
        QVERIFY(b.ready());
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("big.imz"), patterned(300 * 1024, 5)));
        PortLink link;
        SteadyClock clock;
        MainWindow w(link, clock);
        QStringList errors;
        w.setErrorReporter([&](const QString &e) { errors << e; });
        w.show();
        w.portChosen(b.address);
        User user(w);

        enum class Phase { Opening, Sending, Killed, Done } phase = Phase::Opening;
        qint64 sentWhenKilled = 0;
        QElapsedTimer wall;
        wall.start();
        QTimer watch;
        watch.setInterval(10);
        QObject::connect(&watch, &QTimer::timeout, &w, [&] {
            const bool idle = w.session().driver().pending().state == State::Idle;
            if (phase == Phase::Opening && idle && link.isOpen()) {
                phase = Phase::Sending;
                user.pickFile(QString::fromLatin1(DiskRows[1].picker), dir.filePath("big.imz"));
                user.clickAnswering(QString::fromLatin1(DiskRows[1].send), QMessageBox::Yes);
            } else if (phase == Phase::Sending && w.statusPanel(2)->text().toLongLong() >= 64 * 1024) {
                phase = Phase::Killed;
                sentWhenKilled = w.statusPanel(2)->text().toLongLong();
                b.bridge->kill();
            } else if (wall.elapsed() > 20000) {
                phase = Phase::Done; // given up: the session did not end by itself
                w.exitClicked();
            }
        });
        watch.start();
        w.findChild<QPushButton *>(QString::fromLatin1(names::window::Connect))->click();
        QVERIFY2(phase == Phase::Killed, qPrintable(errors.join('\n')));
        QCOMPARE(w.session().running(), 0);
        QVERIFY(!link.isOpen());
        QCOMPARE(errors.size(), 1);
        for (const QString &said : {b.address + QStringLiteral(": the bridge closed the connection"),
                                    QStringLiteral("the connection to %1 ended during the session").arg(b.address),
                                    QStringLiteral("big.imz: the unit acknowledged "),
                                    QStringLiteral("disk 1 holds part of the image")})
            QVERIFY2(errors.first().contains(said), qPrintable(errors.first()));
        QVERIFY2(w.statusPanel(1)->text().startsWith(QStringLiteral("Upload stopped: big.imz: the unit acknowledged")),
                 qPrintable(w.statusPanel(1)->text()));
        QVERIFY(!w.findChild<QPushButton *>(QString::fromLatin1(DiskRows[1].send))->isEnabled());
        QVERIFY(sentWhenKilled < 300 * 1024);
        QVERIFY2(b.sim->stored(QStringLiteral("disks/disk1.img")).size() < 300 * 1024, "the whole image arrived");
    }

    // Behind a bridge that takes the settings, then floods IAC DO 99 and reads nothing, the
    // window goes on taking clicks: a page tab brings its page to the front while the flood runs,
    // and Exit ends the session. Nothing piles up meanwhile: the refusal went out once.
    void windowBehindAFloodingBridge()
    {
        FloodingBridge bridge;
        const quint16 port = bridge.listen();
        QVERIFY(port != 0);
        PortLink link;
        SteadyClock clock;
        MainWindow w(link, clock);
        w.setErrorReporter([](const QString &) {});
        w.show();
        w.portChosen(QStringLiteral("rfc2217://127.0.0.1:%1").arg(port));
        User user(w);
        QTabBar *tabs = w.pageControl()->tabBar();
        const int otherPage = w.pageControl()->currentIndex() == 1 ? 2 : 1;

        enum class Phase { Opening, Flooding, TabClicked, ExitClicked } phase = Phase::Opening;
        qint64 floodAtExit = 0, residentAtOpen = 0, residentAtExit = 0;
        QTimer watch;
        watch.setInterval(10);
        QObject::connect(&watch, &QTimer::timeout, &w, [&] {
            if (phase == Phase::Opening && link.isOpen()) {
                residentAtOpen = residentKb(QCoreApplication::applicationPid());
                phase = Phase::Flooding;
            } else if (phase == Phase::Flooding && bridge.flooded() > 48 * 1024 * 1024) {
                QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(otherPage).center());
                phase = Phase::TabClicked;
            } else if (phase == Phase::TabClicked && w.pageControl()->currentIndex() == otherPage) {
                phase = Phase::ExitClicked;
                floodAtExit = bridge.flooded();
                residentAtExit = residentKb(QCoreApplication::applicationPid());
                user.click(QString::fromLatin1(names::window::Exit));
            }
        });
        watch.start();
        w.findChild<QPushButton *>(QString::fromLatin1(names::window::Connect))->click();
        QCOMPARE(phase, Phase::ExitClicked);
        QCOMPARE(w.session().running(), 0);
        QVERIFY(!link.isOpen());
        QVERIFY(floodAtExit > 48 * 1024 * 1024);
        // An answer to each offer would have been 48 MB waiting to go out.
        QVERIFY2(!MemoryMeasured || residentAtExit - residentAtOpen < 16 * 1024,
                 qPrintable(QStringLiteral("%1 kB, then %2 kB").arg(residentAtOpen).arg(residentAtExit)));
    }
};

QTEST_MAIN(TestBridgeJobs)
#include "test_bridge_jobs.moc"
