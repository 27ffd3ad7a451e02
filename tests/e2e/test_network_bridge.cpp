// The simulated unit reached over TCP on loopback, as the shell reaches a unit behind its WiFi
// bridge: through ser2net in front of the unit's pseudo-terminal (raw TCP, and telnet with the
// COM port option, where the client sets the line) and through the unit's own listener.

#include "ser2net_process.h"
#include "sim_process.h"

#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QtTest>

#include <initializer_list>
#include <memory>

using namespace mfd::test;

namespace {

const QByteArray Handshake = QByteArray::fromHex("A1044B6F7276");
const QByteArray DiskSizeQuery = QByteArray::fromHex("A60120");
// Its reply with the unit's default disks: 8, 16, 4 and 0 MB, and an SD card of 2 x 16 MB.
const QByteArray DiskSizeReply = QByteArray::fromHex("200810040002");

// Reads until n bytes came, the peer closed or ms passed.
QByteArray readBytes(QTcpSocket &s, qsizetype n, int ms = 5000)
{
    QByteArray got;
    QDeadlineTimer deadline(ms);
    while (got.size() < n && !deadline.hasExpired()) {
        if (!s.bytesAvailable() && !s.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        got += s.read(n - got.size());
    }
    return got;
}

// The two frames every session opens with, and the unit's answer to the second.
void openSession(QTcpSocket &s)
{
    QCOMPARE(s.write(Handshake), Handshake.size());
    QCOMPARE(readBytes(s, 2).size(), 2);
    QCOMPARE(s.write(DiskSizeQuery), DiskSizeQuery.size());
    QCOMPARE(readBytes(s, DiskSizeReply.size()).toHex(' '), DiskSizeReply.toHex(' '));
}

// Telnet with RFC 2217's COM port option (44).
namespace telnet {
constexpr char Iac = char(0xFF), Will = char(0xFB), Sb = char(0xFA), Se = char(0xF0);
constexpr char ComPortOption = 44, SetBaudrate = 1, SetStopSize = 4;
QByteArray bytes(std::initializer_list<char> b) { return QByteArray(b.begin(), qsizetype(b.size())); }
QByteArray subnegotiation(char command, const QByteArray &value)
{
    return bytes({Iac, Sb, ComPortOption, command}) + value + bytes({Iac, Se});
}
} // namespace telnet

SimProcess::Setup listening(bool listen = true)
{
    SimProcess::Setup setup;
    setup.listen = listen;
    return setup;
}

SimProcess::Setup reportingLine()
{
    SimProcess::Setup setup;
    setup.reportLine = true;
    return setup;
}

} // namespace

class NetworkBridge : public QObject {
    Q_OBJECT
private slots:
    void sessionOverTcp_data();
    void sessionOverTcp();
    void listenerServesOneClientAtATime();
    void listenerWithoutHostIsLoopback();
    void rfc2217ClientSetsTheLine();
};

void NetworkBridge::sessionOverTcp_data()
{
    QTest::addColumn<bool>("throughSer2net");
    QTest::newRow("ser2net raw in front of the pty") << true;
    QTest::newRow("mfd-sim --listen") << false;
}

void NetworkBridge::sessionOverTcp()
{
    QFETCH(bool, throughSer2net);
    SimProcess sim({QStringLiteral("--hex"), QStringLiteral("--baud"), QStringLiteral("921600")},
                   listening(!throughSer2net));
    QVERIFY(sim.started());
    std::unique_ptr<Ser2netProcess> bridge;
    QString host = sim.listenHost();
    quint16 port = sim.listenPort();
    if (throughSer2net) {
        bridge = std::make_unique<Ser2netProcess>(sim.port(), Ser2netProcess::Accepter::Raw);
        QVERIFY2(bridge->started(), bridge->log().constData());
        host = bridge->host();
        port = bridge->port();
    }
    QTcpSocket s;
    s.connectToHost(host, port);
    QVERIFY2(s.waitForConnected(5000), qPrintable(s.errorString()));
    openSession(s);
    QVERIFY(sim.waitForFrames(2));
    QCOMPARE(sim.frames(), (QStringList{QStringLiteral("A1 04 4B 6F 72 76"), QStringLiteral("A6 01 20")}));
}

// "--listen :PORT" binds loopback alone: a unit nobody asked to share is not on the network.
void NetworkBridge::listenerWithoutHostIsLoopback()
{
    SimProcess::Setup setup = listening();
    setup.listenOn = QStringLiteral(":0");
    SimProcess sim({}, setup);
    QVERIFY(sim.started());
    QString host = sim.listenHost();
    if (host.startsWith(QLatin1Char('[')))
        host = host.mid(1, host.size() - 2);
    QVERIFY2(QHostAddress(host).isLoopback() && sim.listenPort() != 0, qPrintable(sim.listenAddress()));
}

void NetworkBridge::listenerServesOneClientAtATime()
{
    SimProcess sim({QStringLiteral("--hex")}, listening());
    QVERIFY(sim.started());
    QVERIFY2(sim.listenHost() == QLatin1String("127.0.0.1") && sim.listenPort() != 0,
             qPrintable(sim.listenAddress()));

    auto first = std::make_unique<QTcpSocket>();
    first->connectToHost(sim.listenHost(), sim.listenPort());
    QVERIFY(first->waitForConnected(5000));
    openSession(*first);

    // The second is closed at once; the first keeps the unit.
    QTcpSocket second;
    second.connectToHost(sim.listenHost(), sim.listenPort());
    QVERIFY(second.waitForConnected(5000));
    second.write(DiskSizeQuery);
    QVERIFY(second.state() == QAbstractSocket::UnconnectedState || second.waitForDisconnected(5000));
    QCOMPARE(first->write(DiskSizeQuery), DiskSizeQuery.size());
    QCOMPARE(readBytes(*first, DiskSizeReply.size()).toHex(' '), DiskSizeReply.toHex(' '));

    // The first goes; the unit, still powered, answers the next one.
    // Until the unit has seen the first go, a newcomer is still the second and closed at once:
    // it tries again, as a user would.
    first->disconnectFromHost();
    first.reset();
    QByteArray answer;
    for (int attempt = 0; attempt < 50 && answer.isEmpty(); ++attempt) {
        QTcpSocket third;
        third.connectToHost(sim.listenHost(), sim.listenPort());
        QVERIFY(third.waitForConnected(5000));
        QCOMPARE(third.write(DiskSizeQuery), DiskSizeQuery.size());
        answer = readBytes(third, DiskSizeReply.size());
        if (answer.isEmpty())
            QTest::qWait(20);
    }
    QCOMPARE(answer.toHex(' '), DiskSizeReply.toHex(' '));
    QVERIFY(sim.waitForFrames(4));
    QCOMPARE(sim.frames().size(), 4); // the refused client's query never reached the unit
}

void NetworkBridge::rfc2217ClientSetsTheLine()
{
    SimProcess sim({}, reportingLine());
    QVERIFY(sim.started());
    // The bridge opens the port at 9600 8N1, so only the client's request can make it 921600 8N2.
    Ser2netProcess bridge(sim.port(), Ser2netProcess::Accepter::Rfc2217, QStringLiteral("9600n81"));
    QVERIFY2(bridge.started(), bridge.log().constData());

    QTcpSocket s;
    s.connectToHost(bridge.host(), bridge.port());
    QVERIFY(s.waitForConnected(5000));
    QVERIFY2(sim.waitForLineSettings(QStringLiteral("9600 8N1")), qPrintable(sim.lineSettings().join(u'|')));

    using namespace telnet;
    s.write(bytes({Iac, Will, ComPortOption}));
    s.write(subnegotiation(SetBaudrate, QByteArray::fromHex("000E1000"))); // 921600, big-endian
    s.write(subnegotiation(SetStopSize, QByteArray(1, char(2))));
    QVERIFY(s.waitForBytesWritten(5000));
    QVERIFY2(sim.waitForLineSettings(QStringLiteral("921600 8N2")), qPrintable(sim.lineSettings().join(u'|')));
}

QTEST_GUILESS_MAIN(NetworkBridge)
#include "test_network_bridge.moc"
