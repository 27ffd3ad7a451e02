// The simulated unit paced like a real 8N2 line: a reply's last byte never arrives before the
// frame and the reply could both have crossed the line, 11 bits a byte at the chosen baud. A unit
// that stays awake paces the same, and goes back to sleep once frames stop coming.
#include "sim_process.h"

#include <QtTest>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace mfd::test;
using Clock = std::chrono::steady_clock;

namespace {

// Processor time a process has used so far, in seconds.
double cpuSecondsOf(qint64 pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Fields after the command's closing parenthesis: state is the 3rd field, utime the 14th.
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int i = 3; i < 14; ++i)
        rest >> field;
    unsigned long long utime = 0, stime = 0;
    rest >> utime >> stime;
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

} // namespace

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
    QTest::addColumn<bool>("awake");
    const QByteArray handshake("\xA1\x04Korv", 6);
    QTest::newRow("handshake at 9600") << 9600 << handshake << QByteArray("\xA1\x00", 2) << false;
    QTest::newRow("handshake at 4800") << 4800 << handshake << QByteArray("\xA1\x00", 2) << false;
    QTest::newRow("handshake at 9600, unit awake") << 9600 << handshake << QByteArray("\xA1\x00", 2) << true;
}

void TestPacedUnit::replyNeverBeforeTheLineCouldCarryIt()
{
    QFETCH(int, baud);
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, reply);
    QFETCH(bool, awake);
    QStringList options{"--baud", QString::number(baud)};
    if (awake)
        options << "--stay-awake";
    SimProcess sim(options);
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

    QCOMPARE(got, reply);
    const double line = double(frame.size() + reply.size()) * 11.0 / baud;
    QVERIFY2(took >= line, qPrintable(QStringLiteral("%1 ms, the line needs %2 ms").arg(took * 1e3).arg(line * 1e3)));

    if (awake) {
        // Polling stops a second after the last byte received: a quiet unit takes no processor.
        std::this_thread::sleep_for(std::chrono::milliseconds(1300));
        const double before = cpuSecondsOf(sim.pid());
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const double used = cpuSecondsOf(sim.pid()) - before;
        QVERIFY2(used < 0.1, qPrintable(QStringLiteral("%1 s of processor in 0.5 s of quiet").arg(used)));
    }
    close(fd);
}

QTEST_GUILESS_MAIN(TestPacedUnit)
#include "test_paced_unit.moc"
