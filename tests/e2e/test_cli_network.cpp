// The command-line tool reaching the unit through a WiFi-to-serial bridge on loopback: the
// simulated unit behind a bridge played in this process, and addresses mistyped on the command line.
#include "loopback_bridge.h"
#include "process_memory.h"
#include "mfd_process.h"

#include "engine/unit.h" // the simulated unit's engine

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <csignal>

using namespace mfd::test;


class TestCliNetwork : public QObject {
    Q_OBJECT
private slots:
    // A mistyped address is a bad command line, told before anything opens, from --port or MFD_PORT.
    void malformedAddressIsABadCommandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QString>("message");
        QTest::newRow("--port, no port") << QStringList{"--port", "socket://127.0.0.1", "info"} << QStringList{}
                                         << "mfd: 'socket://127.0.0.1' is no network address: no port after the host: write "
                                            "it as socket://HOST:PORT or rfc2217://HOST:PORT\nTry 'mfd --help'.\n";
        QTest::newRow("MFD_PORT, port 0") << QStringList{"info"} << QStringList{"MFD_PORT=rfc2217://h:0"}
                                          << "mfd: 'rfc2217://h:0' is no network address: the port must be a number "
                                             "1..65535, not 0\nTry 'mfd --help'.\n";
        QTest::newRow("unknown scheme, before the question") << QStringList{"--port", "tcp://127.0.0.1:2000", "send", "wipe-system-sector"}
                                                              << QStringList{} << "not tcp://";
        QTest::newRow("shown plain") << QStringList{"--port", "socket://\x1b[31m:1", "info"} << QStringList{}
                                     << "'socket://\\x1B[31m:1' is no network address";
    }
    void malformedAddressIsABadCommandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, environment);
        QFETCH(QString, message);
        const MfdRun r = runMfd(args, 60000, environment);
        QCOMPARE(r.status, 2);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY2(!r.err.contains(QLatin1String("refused")) && !r.err.contains(QLatin1String("not found")), qPrintable(r.err));
    }

    // The whole session over the network: the unit's replies come back through the bridge, the
    // far port is set at the baud rate of the link type, and what the unit received is whole.
    void sessionThroughABridge_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("link");
        QTest::addColumn<int>("baud");
        QTest::newRow("socket") << "socket" << "uart" << 0;
        QTest::newRow("rfc2217, uart") << "rfc2217" << "uart" << 921600;
        QTest::newRow("rfc2217, wifi") << "rfc2217" << "wifi" << 230400;
    }
    void sessionThroughABridge()
    {
        QFETCH(QString, scheme);
        QFETCH(QString, link);
        QFETCH(int, baud);
        mfd::sim::Unit unit;
        QByteArray reached;
        Bridge bridge;
        bridge.telnet = scheme == "rfc2217";
        bridge.device = [&](const QByteArray &data) {
            reached += data;
            const std::vector<std::uint8_t> reply = unit.feed(reinterpret_cast<const std::uint8_t *>(data.constData()),
                                                              std::size_t(data.size()));
            return QByteArray(reinterpret_cast<const char *>(reply.data()), qsizetype(reply.size()));
        };
        const quint16 port = bridge.listen();
        const QString address = QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(port);
        const MfdRun r = runMfd({"--port", address, "--link", link, "--json", "read", "config"}, 60000);
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(QLatin1String("\"bytes\"")), qPrintable(r.out));
        QVERIFY(!reached.isEmpty());
        if (baud) {
            const QByteArray setBaud = comPort(1, bytes({baud >> 24, (baud >> 16) & 0xFF, (baud >> 8) & 0xFF, baud & 0xFF}));
            QVERIFY2(bridge.wire().contains(setBaud), qPrintable(bridge.wire().toHex(' ')));
        }
    }

    // A hostile bridge takes the settings, then floods IAC DO 99 and reads nothing. mfd refuses
    // the option once, says the unit did not answer and ends; with a long time-out a signal ends
    // it at once. Its memory stays small throughout.
    void floodingBridgeNeverHoldsMfd_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("signal"); // sent once the flood runs; 0: none
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said");
        QTest::newRow("time-out") << QStringList{} << 0 << 4 << "did not answer within 3000 ms";
        QTest::newRow("SIGTERM") << QStringList{"--timeout", "600000"} << int(SIGTERM) << 128 + SIGTERM << "interrupted by SIGTERM";
        QTest::newRow("SIGINT") << QStringList{"--timeout", "600000"} << int(SIGINT) << 128 + SIGINT << "interrupted by SIGINT";
    }
    void floodingBridgeNeverHoldsMfd()
    {
        QFETCH(QStringList, options);
        QFETCH(int, signal);
        QFETCH(int, status);
        QFETCH(QString, said);
        FloodingBridge bridge;
        const quint16 port = bridge.listen();
        QVERIFY(port != 0);
        QProcess mfd;
        mfd.start(QStringLiteral(MFD_CLI_BINARY),
                  options + QStringList{"--port", QStringLiteral("rfc2217://127.0.0.1:%1").arg(port), "info"});
        QVERIFY(mfd.waitForStarted());
        qint64 peakKb = 0;
        bool signalled = false;
        QElapsedTimer wall;
        wall.start();
        // Far longer than a session that ends should take; a held mfd is killed here.
        while (mfd.state() != QProcess::NotRunning && wall.elapsed() < 30000) {
            peakKb = std::max(peakKb, residentKb(mfd.processId()));
            if (signal && !signalled && bridge.flooded() > 4 * 1024 * 1024) {
                ::kill(pid_t(mfd.processId()), signal);
                signalled = true;
            }
            mfd.waitForFinished(50);
        }
        const bool ended = mfd.state() == QProcess::NotRunning;
        if (!ended) {
            mfd.kill();
            mfd.waitForFinished();
        }
        const QString err = QString::fromUtf8(mfd.readAllStandardError());
        QVERIFY2(ended, qPrintable(QStringLiteral("held for 30 s, %1 kB: ").arg(peakKb) + err));
        QVERIFY2(signal == 0 || signalled, "the flood never reached mfd");
        QCOMPARE(mfd.exitStatus(), QProcess::NormalExit);
        QVERIFY2(mfd.exitCode() == status, qPrintable(err));
        QVERIFY2(err.contains(said), qPrintable(err));
        QVERIFY2(!MemoryMeasured || peakKb < 100 * 1024, qPrintable(QStringLiteral("%1 kB").arg(peakKb)));
    }
};

QTEST_GUILESS_MAIN(TestCliNetwork)
#include "test_cli_network.moc"
