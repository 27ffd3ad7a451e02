// The simulated unit paced like a real 8N2 line: a reply's last byte never arrives before the
// frame and the reply could both have crossed the line, 11 bits a byte at the chosen baud.
#include "sim_process.h"

#include <QtTest>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace mfd::test;
using Clock = std::chrono::steady_clock;

class TestPacedUnit : public QObject {
    Q_OBJECT
private slots:
    void replyNeverBeforeTheLineCouldCarryIt_data();
    void replyNeverBeforeTheLineCouldCarryIt();
};

void TestPacedUnit::replyNeverBeforeTheLineCouldCarryIt_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QByteArray>("reply");
    const QByteArray handshake("\xA1\x04Korv", 6);
    QTest::newRow("handshake at 9600") << 9600 << handshake << QByteArray("\xA1\x00", 2);
    QTest::newRow("handshake at 4800") << 4800 << handshake << QByteArray("\xA1\x00", 2);
}

void TestPacedUnit::replyNeverBeforeTheLineCouldCarryIt()
{
    QFETCH(int, baud);
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, reply);
    SimProcess sim({"--baud", QString::number(baud)});
    QVERIFY(sim.started());
    const int fd = open(sim.port().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(fd >= 0);
    termios tio{};
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);

    const auto sent = Clock::now();
    QCOMPARE(write(fd, frame.constData(), size_t(frame.size())), ssize_t(frame.size()));
    QByteArray got;
    while (got.size() < reply.size()) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0)
            break;
        char buf[64];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0)
            got.append(buf, n);
    }
    const auto took = std::chrono::duration<double>(Clock::now() - sent).count();
    close(fd);

    QCOMPARE(got, reply);
    const double line = double(frame.size() + reply.size()) * 11.0 / baud;
    QVERIFY2(took >= line, qPrintable(QStringLiteral("%1 ms, the line needs %2 ms").arg(took * 1e3).arg(line * 1e3)));
}

QTEST_GUILESS_MAIN(TestPacedUnit)
#include "test_paced_unit.moc"
