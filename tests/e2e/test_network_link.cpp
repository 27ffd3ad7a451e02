// The network link against a bridge played on loopback: the exact telnet and COM-PORT bytes an
// RFC 2217 bridge receives, 0xFF both ways, settings the bridge will not take, purges, a
// connection that drops, commands cut anywhere by the network, and a raw socket bridge.
#include "engine/base/event_wait.h"
#include "engine/link/network_link.h"
#include "engine/link/port_link.h"
#include "loopback_bridge.h"

#include <QTcpServer>
#include <QTimer>
#include <QtTest>

using namespace mfd;
using namespace mfd::test;

namespace {

QString address(const char *scheme, quint16 port) { return QStringLiteral("%1://127.0.0.1:%2").arg(QLatin1String(scheme)).arg(port); }

QByteArray readAll(Link &link)
{
    QByteArray got(qsizetype(link.available()), Qt::Uninitialized);
    link.read(reinterpret_cast<std::uint8_t *>(got.data()), std::size_t(got.size()));
    return got;
}

// What the client sends when it opens an RFC 2217 bridge at a given baud rate: BINARY both ways and
// the COM-PORT option, then, once the bridge agrees, the far port set as SerialLink sets a local one.
QByteArray opening(quint32 baud)
{
    return bytes({0xFF, 0xFB, 0, 0xFF, 0xFD, 0, 0xFF, 0xFB, 44}) + comPort(5, bytes({8})) + comPort(5, bytes({11}))
           + comPort(1, bytes({int(baud >> 24), int(baud >> 16) & 0xFF, int(baud >> 8) & 0xFF, int(baud & 0xFF)}))
           + comPort(2, bytes({8})) + comPort(3, bytes({1})) + comPort(4, bytes({2})) + comPort(5, bytes({1}));
}

} // namespace

class TestNetworkLink : public QObject {
    Q_OBJECT
private slots:
    void opensRfc2217Bridge_data()
    {
        QTest::addColumn<int>("baud");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("uart, bluetooth: 921600") << 921600 << opening(921600);
        QTest::newRow("wifi: 230400") << 230400 << opening(230400);
        QTest::newRow("921600 on the wire") << 921600
                                            << bytes({0xFF, 0xFB, 0, 0xFF, 0xFD, 0, 0xFF, 0xFB, 44, 0xFF, 0xFA, 44, 5, 8, 0xFF,
                                                      0xF0, 0xFF, 0xFA, 44, 5, 11, 0xFF, 0xF0, 0xFF, 0xFA, 44, 1, 0x00,
                                                      0x0E, 0x10, 0x00, 0xFF, 0xF0})
                                                   + opening(921600).mid(33);
    }
    void opensRfc2217Bridge()
    {
        QFETCH(int, baud);
        QFETCH(QByteArray, expected);
        Bridge bridge;
        const quint16 port = bridge.listen();
        NetworkLink link;
        link.setPortName(address("rfc2217", port));
        link.setBaudRate(baud);
        link.open();
        QVERIFY(link.isOpen());
        // open() returned once every setting was answered: the bridge has had all of them.
        QCOMPARE(bridge.wire().toHex(' '), expected.toHex(' '));
        QCOMPARE(link.totalReceived(), 0u);
        QCOMPARE(link.takeFault(), std::nullopt);
    }

    // A bridge that offers options of its own (as ser2net does) gets an answer to each and the
    // link still opens; echo and line mode are refused, so our frames are not sent back.
    void answersTheBridgesOffers()
    {
        Bridge bridge;
        bridge.greeting = bytes({0xFF, 0xFB, 3, 0xFF, 0xFB, 1, 0xFF, 0xFD, 24, 0xFF, 0xFD, 34});
        const quint16 port = bridge.listen();
        NetworkLink link;
        link.setPortName(address("rfc2217", port));
        link.open();
        QVERIFY(link.isOpen());
        const QByteArray wire = bridge.wire();
        for (const QByteArray &answer : {bytes({0xFF, 0xFD, 3}), bytes({0xFF, 0xFE, 1}), bytes({0xFF, 0xFC, 24}),
                                         bytes({0xFF, 0xFC, 34})})
            QVERIFY2(wire.contains(answer), qPrintable(wire.toHex(' ')));
        QVERIFY(wire.contains(opening(921600).mid(9)));
    }

    // A bridge that asks again and again (an option we refuse, or one it turns on and off) is
    // answered a bounded number of times: answers never pile up in a link it does not read.
    void repeatedOffersAreAnsweredBoundedly_data()
    {
        QTest::addColumn<QByteArray>("offer");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("most");
        QTest::newRow("DO 99") << bytes({0xFF, 0xFD, 99}) << bytes({0xFF, 0xFC, 99}) << 1;
        QTest::newRow("WILL 99") << bytes({0xFF, 0xFB, 99}) << bytes({0xFF, 0xFE, 99}) << 1;
        QTest::newRow("DONT, DO binary") << bytes({0xFF, 0xFE, 0, 0xFF, 0xFD, 0}) << bytes({0xFF, 0xFC, 0}) << 4;
    }
    void repeatedOffersAreAnsweredBoundedly()
    {
        QFETCH(QByteArray, offer);
        QFETCH(QByteArray, answer);
        QFETCH(int, most);
        Bridge bridge;
        const quint16 port = bridge.listen();
        NetworkLink link;
        link.setPortName(address("rfc2217", port));
        link.open();
        QVERIFY(link.isOpen());
        bridge.clearRecords();
        bridge.send(offer.repeated(5000) + "Z");
        // The byte after the offers has arrived: every offer before it was taken.
        QTRY_VERIFY(link.available() > 0);
        link.writeText("M");
        link.flush();
        QTRY_VERIFY(bridge.data().contains('M'));
        const QByteArray wire = bridge.wire();
        QVERIFY2(wire.count(answer) >= 1 && wire.count(answer) <= most, qPrintable(wire.toHex(' ')));
        QVERIFY2(wire.size() < 64, qPrintable(wire.toHex(' ')));
    }

    // A bridge that reads nothing more: once what waits to go out passes the bound, the link is
    // dropped and says why, instead of holding ever more.
    void bridgeThatStopsReadingIsDropped()
    {
        FloodingBridge bridge;
        const quint16 port = bridge.listen();
        QVERIFY(port != 0);
        NetworkLink link;
        link.setPortName(address("rfc2217", port));
        link.open();
        QVERIFY(link.isOpen());
        const QByteArray block(64 * 1024, 'x');
        qint64 written = 0;
        // Far more than the system's buffers on loopback hold.
        while (link.isOpen() && written < 256 * 1024 * 1024) {
            link.writeText(block);
            link.flush();
            written += block.size();
            QCoreApplication::processEvents();
        }
        QVERIFY2(!link.isOpen(), qPrintable(QStringLiteral("%1 bytes taken").arg(written)));
        const std::optional<QString> fault = link.takeFault();
        QVERIFY(fault);
        QVERIFY2(fault->startsWith(address("rfc2217", port) + QStringLiteral(": the bridge has stopped reading what is sent to it")),
                 qPrintable(*fault));
    }

    void refusedSettingFailsOpen_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("message");
        QTest::newRow("baud rate") << 1 << bytes({0, 1, 0xC2, 0}) << "the bridge refused 921600 baud (it answered 115200 baud)";
        QTest::newRow("data size") << 2 << bytes({7}) << "the bridge refused 8 data bits (it answered 7 data bits)";
        QTest::newRow("parity") << 3 << bytes({2}) << "the bridge refused no parity (it answered parity 2)";
        QTest::newRow("stop bits") << 4 << bytes({1}) << "the bridge refused 2 stop bits (it answered 1 stop bits)";
        QTest::newRow("flow control") << 5 << bytes({3}) << "the bridge refused no flow control (it answered control 3)";
    }
    void refusedSettingFailsOpen()
    {
        QFETCH(int, command);
        QFETCH(QByteArray, answer);
        QFETCH(QString, message);
        Bridge bridge;
        bridge.answerInstead[command] = answer;
        const quint16 port = bridge.listen();
        NetworkLink link;
        link.setPortName(address("rfc2217", port));
        try {
            link.open();
            QFAIL("opened");
        } catch (const LinkError &e) {
            QCOMPARE(QString::fromUtf8(e.what()), address("rfc2217", port) + QStringLiteral(": ") + message);
        }
        QVERIFY(!link.isOpen());
    }

    // A setting the bridge leaves unanswered fails the open, named; the modem lines alone do not,
    // as ser2net in front of a port without them (a pseudo-terminal) leaves them so, and the
    // serial link goes on where a port has none.
    void unansweredSetting_data()
    {
        QTest::addColumn<QList<QByteArray>>("unanswered");
        QTest::addColumn<QString>("message");
        QTest::newRow("stop bits") << QList<QByteArray>{bytes({4, 2})}
                                   << "the bridge did not answer the setting 2 stop bits within 300 ms";
        QTest::newRow("no flow control") << QList<QByteArray>{bytes({5, 1})}
                                         << "the bridge did not answer the setting no flow control within 300 ms";
        QTest::newRow("DTR and RTS") << QList<QByteArray>{bytes({5, 8}), bytes({5, 11})} << QString();
    }
    void unansweredSetting()
    {
        QFETCH(QList<QByteArray>, unanswered);
        QFETCH(QString, message);
        Bridge bridge;
        bridge.unanswered.insert(unanswered.begin(), unanswered.end());
        const quint16 port = bridge.listen();
        NetworkLink link;
        link.setConnectTimeout(300);
        link.setPortName(address("rfc2217", port));
        try {
            link.open();
            QVERIFY2(message.isEmpty(), "opened");
        } catch (const LinkError &e) {
            QCOMPARE(QString::fromUtf8(e.what()), address("rfc2217", port) + QStringLiteral(": ") + message);
        }
        QCOMPARE(link.isOpen(), message.isEmpty());
    }

    // Options the bridge will not take, and a bridge that says nothing: open() fails, in time.
    void refusedOptionFailsOpen_data()
    {
        QTest::addColumn<int>("verb");
        QTest::addColumn<int>("option");
        QTest::addColumn<QString>("message");
        QTest::newRow("COM-PORT") << int(std::uint8_t(Will)) << 44 << "refused the COM-PORT option (RFC 2217): one that passes bytes as they are takes socket://";
        QTest::newRow("binary from us") << int(std::uint8_t(Will)) << 0 << "refused to take binary data";
        QTest::newRow("binary to us") << int(std::uint8_t(Do)) << 0 << "refused to send binary data";
        QTest::newRow("silent bridge") << 0 << 0 << "no answer to the COM-PORT option (RFC 2217) within 300 ms";
    }
    void refusedOptionFailsOpen()
    {
        QFETCH(int, verb);
        QFETCH(int, option);
        QFETCH(QString, message);
        Bridge bridge;
        if (verb)
            bridge.refusedOptions.insert({char(verb), option});
        else
            bridge.silent = true;
        const quint16 port = bridge.listen();
        NetworkLink link;
        link.setConnectTimeout(300);
        link.setPortName(address("rfc2217", port));
        QElapsedTimer took;
        took.start();
        try {
            link.open();
            QFAIL("opened");
        } catch (const LinkError &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(message), e.what());
        }
        QVERIFY(took.elapsed() < 2000);
        QVERIFY(!link.isOpen());
    }

    // 0xFF in the unit's data is sent twice to the bridge and taken once from it.
    void iacDoubledBothWays()
    {
        Bridge bridge;
        bridge.echo = true;
        const quint16 port = bridge.listen();
        NetworkLink link;
        link.setPortName(address("rfc2217", port));
        link.open();
        bridge.clearRecords();
        const QByteArray frame = bytes({0x01, 0xFF, 0x02, 0xFF, 0xFF, 0x7F});
        link.writeText(frame.left(2));
        link.write(reinterpret_cast<const std::uint8_t *>(frame.constData() + 2), 3);
        link.writeByte(0x17F); // the low 8 bits
        link.flush();
        QTRY_COMPARE(bridge.wire().toHex(' '), bytes({0x01, 0xFF, 0xFF, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}).toHex(' '));
        QCOMPARE(bridge.data(), frame);
        QTRY_COMPARE(link.available(), std::size_t(frame.size()));
        QCOMPARE(readAll(link), frame);
        QCOMPARE(link.totalReceived(), std::uint32_t(frame.size()));
    }

    // The bridge's telnet commands never reach the driver as data, wherever the network cuts them.
    void commandsCutAnywhere_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("doubled 0xFF cut") << QList<QByteArray>{bytes({0x01, 0xFF}), bytes({0xFF, 0x02})} << bytes({0x01, 0xFF, 0x02});
        QTest::newRow("modem state notice cut")
            << QList<QByteArray>{bytes({0x01, 0xFF, 0xFA, 44}), bytes({107, 0x30, 0xFF}), bytes({0xF0, 0x02})} << bytes({0x01, 0x02});
        QTest::newRow("line state with 0xFF cut")
            << QList<QByteArray>{bytes({0x03, 0xFF, 0xFA, 44, 106, 0xFF}), bytes({0xFF, 0xFF}), bytes({0xF0, 0x04})} << bytes({0x03, 0x04});
        QTest::newRow("option cut after IAC")
            << QList<QByteArray>{bytes({0x05, 0xFF}), bytes({0xFB}), bytes({3, 0x06})} << bytes({0x05, 0x06});
        QTest::newRow("no-operation and go-ahead") << QList<QByteArray>{bytes({0x08, 0xFF, 0xF1, 0x09, 0xFF}), bytes({0xF9, 0x0A})}
                                                   << bytes({0x08, 0x09, 0x0A});
        QTest::newRow("purge answer between frames")
            << QList<QByteArray>{bytes({0x0B}), comPort(112, bytes({3})).left(5), comPort(112, bytes({3})).mid(5) + bytes({0x0C})}
            << bytes({0x0B, 0x0C});
    }
    void commandsCutAnywhere()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QByteArray, data);
        Bridge bridge;
        const quint16 port = bridge.listen();
        NetworkLink link;
        link.setPortName(address("rfc2217", port));
        link.open();
        for (const QByteArray &chunk : chunks) {
            bridge.send(chunk);
            QTest::qWait(30); // each piece in a read of its own
        }
        QTRY_COMPARE(link.totalReceived(), std::uint32_t(data.size()));
        QCOMPARE(readAll(link).toHex(' '), data.toHex(' '));
        QVERIFY(link.isOpen());
    }

    void purgesWhereTheSerialLinkPurges_data()
    {
        QTest::addColumn<bool>("both");
        QTest::addColumn<QByteArray>("purge");
        QTest::newRow("clearBuffers: both directions") << true << comPort(12, bytes({3}));
        QTest::newRow("clearInput: received data") << false << comPort(12, bytes({1}));
    }
    void purgesWhereTheSerialLinkPurges()
    {
        QFETCH(bool, both);
        QFETCH(QByteArray, purge);
        Bridge bridge;
        const quint16 port = bridge.listen();
        NetworkLink link;
        link.setPortName(address("rfc2217", port));
        link.open();
        bridge.send(bytes({0x55, 0x66}));
        QTRY_COMPARE(link.available(), std::size_t(2));
        bridge.clearRecords();
        link.writeByte(0x42); // sent before the purge: it goes first
        both ? link.clearBuffers() : link.clearInput();
        QCOMPARE(link.available(), std::size_t(0));
        QCOMPARE(link.totalReceived(), 2u);
        QTRY_COMPARE(bridge.wire().toHex(' '), (bytes({0x42}) + purge).toHex(' '));
        // The bridge's answer to the purge is no data.
        QTest::qWait(50);
        QCOMPARE(link.available(), std::size_t(0));
        QCOMPARE(link.totalReceived(), 2u);
    }

    // As a serial device that vanishes: reported once, the link closed, nothing held unread.
    void droppedConnectionIsAFault_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::newRow("socket") << "socket";
        QTest::newRow("rfc2217") << "rfc2217";
    }
    void droppedConnectionIsAFault()
    {
        QFETCH(QString, scheme);
        Bridge bridge;
        bridge.telnet = scheme == "rfc2217";
        const quint16 port = bridge.listen();
        PortLink link; // as both front ends hold it
        const QString name = address(qPrintable(scheme), port);
        link.setPortName(name);
        link.open();
        bridge.send(bytes({0x10, 0x20}));
        bridge.hangUp();
        QTRY_VERIFY(!link.isOpen());
        QCOMPARE(link.takeFault(), std::optional<QString>(name + QStringLiteral(": the bridge closed the connection")));
        QCOMPARE(link.takeFault(), std::nullopt);
        QCOMPARE(link.available(), std::size_t(0));
        link.writeByte(0x01); // nothing to send on: no throw
        link.flush();
    }

    // The driver sleeps in runEvents until something happens: a byte from the bridge must wake it.
    void receivedByteWakesTheDriver_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::newRow("socket") << "socket";
        QTest::newRow("rfc2217") << "rfc2217";
    }
    void receivedByteWakesTheDriver()
    {
        QFETCH(QString, scheme);
        Bridge bridge;
        bridge.telnet = scheme == "rfc2217";
        const quint16 port = bridge.listen();
        NetworkLink link;
        link.setPortName(address(qPrintable(scheme), port));
        link.open();
        QTimer watchdog; // wakes the wait should nothing else: far later than a byte takes
        watchdog.setSingleShot(true);
        QElapsedTimer took;
        took.start();
        bridge.post(bytes({0x5A}));
        while (link.available() == 0 && took.elapsed() < 5000)
            runEvents(true, 5000, watchdog);
        QCOMPARE(link.available(), std::size_t(1));
        QVERIFY2(took.elapsed() < 1000, qPrintable(QString::number(took.elapsed())));
    }

    // A raw bridge: bytes as they are, each pass's frame in one write.
    void socketPassesBytesAsTheyAre()
    {
        Bridge bridge;
        bridge.telnet = false;
        bridge.echo = true;
        const quint16 port = bridge.listen();
        PortLink link;
        link.setPortName(address("socket", port));
        link.open();
        QVERIFY(link.isOpen());
        QByteArray all;
        for (int i = 0; i < 256; ++i)
            all.append(char(i));
        for (char c : all)
            link.writeByte(std::uint8_t(c));
        link.flush();
        QTRY_COMPARE(link.available(), std::size_t(all.size()));
        QCOMPARE(readAll(link), all);
        QCOMPARE(bridge.wire(), all);
        QCOMPARE(link.totalReceived(), 256u);
    }

    // One write for what a pass sent, at the flush, as on the serial link.
    // A frame is one write; over telnet the purge each frame starts with goes in the same one.
    void sendsOfOnePassLeaveTogether_data()
    {
        QTest::addColumn<bool>("telnet");
        QTest::newRow("socket://") << false;
        QTest::newRow("rfc2217://, the frame's purge ahead of it") << true;
    }
    void sendsOfOnePassLeaveTogether()
    {
        QFETCH(bool, telnet);
        Bridge bridge;
        bridge.telnet = telnet;
        const quint16 port = bridge.listen();
        NetworkLink link;
        link.setPortName(address(telnet ? "rfc2217" : "socket", port));
        link.open();
        bridge.clearRecords();
        QSignalSpy wrote(&link, &NetworkLink::wrote);
        link.clearInput();
        for (int b : {0x70, 0x01, 0x02, 0x73})
            link.writeByte(b);
        QCOMPARE(wrote.count(), 0);
        link.flush();
        QCOMPARE(wrote.count(), 1);
        QTRY_COMPARE(bridge.wire(), (telnet ? comPort(12, bytes({1})) : QByteArray()) + bytes({0x70, 0x01, 0x02, 0x73}));
        QTest::qWait(20);
        QCOMPARE(wrote.count(), 1);
    }

    // A bridge whose queue of connections is full drops the request: nothing answers, and open()
    // gives up after the connect time-out, saying so.
    // While a bridge takes its time, the rest of the application runs: the window paints and
    // takes clicks, the tool sees its signals.
    void slowBridgeLeavesEventsRunning()
    {
        Bridge bridge;
        bridge.silent = true;
        const quint16 port = bridge.listen();
        NetworkLink link;
        link.setConnectTimeout(300);
        link.setPortName(address("rfc2217", port));
        bool opening = false, ranDuringOpen = false;
        QTimer::singleShot(50, [&] { ranDuringOpen = opening; });
        opening = true;
        QVERIFY_THROWS_EXCEPTION(LinkError, link.open());
        opening = false;
        QVERIFY(ranDuringOpen);
    }

    void noAnswerWithinTheConnectTimeOut()
    {
        QTcpServer full;
        full.setListenBacklogSize(0);
        QVERIFY(full.listen(QHostAddress::LocalHost, 0));
        full.pauseAccepting(); // the link's wait runs this thread's events, the server's too
        NetworkLink link;
        link.setConnectTimeout(300);
        link.setPortName(address("socket", full.serverPort()));
        // Connections the bridge never takes until the system queues no more of them.
        QString message;
        for (int i = 0; i < 8 && message.isEmpty(); ++i) {
            try {
                link.open();
                link.close();
            } catch (const LinkError &e) {
                message = QString::fromUtf8(e.what());
            }
        }
        QCOMPARE(message, address("socket", full.serverPort())
                              + QStringLiteral(": no answer from 127.0.0.1 on port %1 within 300 ms").arg(full.serverPort()));
        QVERIFY(!link.isOpen());
    }

    void openFailuresSayWhatTheNetworkSaid_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        // A port nobody listens on: taken, then given back.
        quint16 closed = 0;
        {
            QTcpServer s;
            QVERIFY(s.listen(QHostAddress::LocalHost, 0));
            closed = s.serverPort();
        }
        const QString refused = address("socket", closed);
        QTest::newRow("connection refused") << refused
                                            << refused + QStringLiteral(": connection refused by 127.0.0.1 on port %1: is the "
                                                                        "bridge running and listening there?")
                                                             .arg(closed);
        QTest::newRow("connection refused, rfc2217") << address("rfc2217", closed) << "connection refused by 127.0.0.1";
        // A label longer than 63 characters is turned down by the resolver itself: no query
        // leaves this machine.
        const QString longName = QString(70, QLatin1Char('a')) + QStringLiteral(".invalid");
        QTest::newRow("host not found") << QStringLiteral("socket://%1:2000").arg(longName)
                                        << QStringLiteral("socket://%1:2000: host %1 not found").arg(longName);
        QTest::newRow("malformed address") << "socket://127.0.0.1" << "'socket://127.0.0.1' is no network address: no port after the host";
        QTest::newRow("unknown scheme") << "tcp://127.0.0.1:2000" << "not tcp://";
        QTest::newRow("address shown plain") << "socket://h\x1b]0;x\x07:1" << "'socket://h\\x1B]0;x\\x07:1'";
    }
    void openFailuresSayWhatTheNetworkSaid()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        PortLink link;
        link.setPortName(name);
        try {
            link.open();
            QFAIL("opened");
        } catch (const LinkError &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(message), e.what());
        }
        QVERIFY(!link.isOpen());
    }
};

QTEST_GUILESS_MAIN(TestNetworkLink)
#include "test_network_link.moc"
