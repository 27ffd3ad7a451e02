// The serial link on a real pseudo-terminal: what the steps send in one pass leaves together when
// control returns to the event loop, in the order it was sent, and nothing sent before a purge,
// a change of speed, a close or the link's end is lost to it.
#include "engine/link/serial_link.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

using namespace mfd;

namespace {

// The far end of a pseudo-terminal, read without blocking.
struct FarEnd {
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    QString port;

    FarEnd()
    {
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0)
            port = QString::fromLocal8Bit(ptsname(master));
    }
    ~FarEnd()
    {
        if (master >= 0)
            close(master);
    }
    QByteArray take()
    {
        QByteArray got;
        char buf[256];
        ssize_t n;
        while ((n = read(master, buf, sizeof buf)) > 0)
            got.append(buf, n);
        return got;
    }
};

} // namespace

class TestSerialLink : public QObject {
    Q_OBJECT
private slots:
    void sendsOfOnePassLeaveTogether();
    void nothingSentIsLostBeforeWhatFollows_data();
    void nothingSentIsLostBeforeWhatFollows();
    void unreadBytesAreBounded();
};

void TestSerialLink::sendsOfOnePassLeaveTogether()
{
    FarEnd far;
    QVERIFY(!far.port.isEmpty());
    SerialLink link;
    link.setPortName(far.port);
    link.setBaudRate(921600);
    link.open();
    QVERIFY(link.isOpen());
    QSignalSpy wrote(&link, &SerialLink::wrote);

    // A frame built byte by byte, as the command and file start frames are.
    link.writeByte(0xA1);
    const std::uint8_t body[] = {0x04, 0x00, 0xFF};
    link.write(body, sizeof body);
    link.writeText("Korv");
    QCOMPARE(far.take(), QByteArray());

    QCoreApplication::processEvents();
    QCOMPARE(wrote.size(), 1);
    QCOMPARE(far.take(), QByteArray("\xA1\x04\x00\xFF" "Korv", 8));

    // The driver's flush at the end of a step hands the frame over at once, in one write; the
    // posted write after it finds nothing left.
    link.writeByte(0xA4);
    link.write(body, sizeof body);
    link.flush();
    QCOMPARE(wrote.size(), 2);
    QCOMPARE(far.take(), QByteArray("\xA4\x04\x00\xFF", 4));
    QCoreApplication::processEvents();
    QCOMPARE(wrote.size(), 2);
    QCOMPARE(far.take(), QByteArray());
}

// Each row sends a byte, does something that does not return to the event loop, and sends
// another: the far end must see both, in order.
void TestSerialLink::nothingSentIsLostBeforeWhatFollows_data()
{
    QTest::addColumn<QString>("between");
    QTest::newRow("input purged") << "clearInput";
    QTest::newRow("speed changed") << "SetBaudRate";
    QTest::newRow("closed") << "close";
    QTest::newRow("link destroyed") << "destroy";
}

void TestSerialLink::nothingSentIsLostBeforeWhatFollows()
{
    QFETCH(QString, between);
    FarEnd far;
    QVERIFY(!far.port.isEmpty());
    auto link = std::make_unique<SerialLink>();
    link->setPortName(far.port);
    link->open();
    QVERIFY(link->isOpen());

    link->writeByte(0x31);
    if (between == "clearInput")
        link->clearInput();
    else if (between == "SetBaudRate")
        link->setBaudRate(230400);
    else if (between == "close")
        link->close();
    else
        link.reset();
    QCOMPARE(far.take(), QByteArray("1"));

    if (link && link->isOpen()) {
        link->writeByte(0x32);
        QCoreApplication::processEvents();
        QCOMPARE(far.take(), QByteArray("2"));
    }
}

QTEST_GUILESS_MAIN(TestSerialLink)
#include "test_serial_link.moc"

// A unit that chatters while nothing is read: the link holds the first UnreadMax bytes, in order,
// drops the rest (counted as received, never read), and takes more once some have been read.
void TestSerialLink::unreadBytesAreBounded()
{
    FarEnd far;
    QVERIFY(!far.port.isEmpty());
    SerialLink link;
    link.setPortName(far.port);
    link.open();
    QVERIFY(link.isOpen());

    QByteArray chatter(3 * SerialLink::UnreadMax, Qt::Uninitialized);
    for (int i = 0; i < chatter.size(); ++i)
        chatter[i] = char(i * 7 + i / 256);
    qsizetype sent = 0;
    QElapsedTimer t;
    t.start();
    while (sent < chatter.size() && t.elapsed() < 10000) {
        const ssize_t n = write(far.master, chatter.constData() + sent, size_t(chatter.size() - sent));
        if (n > 0)
            sent += n;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QCOMPARE(sent, chatter.size());
    QTRY_COMPARE(link.totalReceived(), std::uint32_t(chatter.size()));
    QCOMPARE(link.available(), std::size_t(SerialLink::UnreadMax));

    std::uint8_t head[100];
    link.read(head, sizeof head);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(head), sizeof head), chatter.left(sizeof head));
    QCOMPARE(write(far.master, "\xA6\x01", 2), ssize_t(2));
    QTRY_COMPARE(link.totalReceived(), std::uint32_t(chatter.size() + 2));
    QCOMPARE(link.available(), std::size_t(SerialLink::UnreadMax - 100 + 2));
}
