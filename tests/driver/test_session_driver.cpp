// The session driver on a fake link, a fake clock and a fake window: no sleeps, no timing.
#include "fakes.h"
#include "engine/arith.h"
#include "fake_link.h"
#include "test_bytes.h"

#include <QtTest>

using namespace mfd;
using namespace mfd::test;

namespace {

struct Rig : DriverRig {
    Rig() { link.opens = 0; }
    // Runs the session opening up to the disk-size reply.
    void openSession()
    {
        rq().state = State::SessionOpening;
        driver.pass(s);
        driver.pass(s);
    }
};

} // namespace

class TestSessionDriver : public QObject {
    Q_OBJECT
private slots:
    void sessionOpeningByteForByte()
    {
        Rig r;
        r.rq().state = State::SessionOpening;
        r.driver.pass(r.s);
        QCOMPARE(r.link.sentBytes(), bytes({0xA1, 0x04, 0x4B, 0x6F, 0x72, 0x76}));
        QCOMPARE(r.link.ops.first(), QStringLiteral("clearBuffers"));
        QCOMPARE(r.link.ops.size(), 7); // one writeByte per byte
        QCOMPARE(r.rq().state, State::DiskQuery);
        QVERIFY(r.view.opened);
        QCOMPARE(r.view.panel[4], QStringLiteral("999"));

        // The unit's answer to the handshake is purged, and the query waits 500 ms first.
        r.link.deliver({0x55, 0x66});
        r.link.clearRecord();
        const std::uint32_t mark = r.s.PauseMark;
        r.driver.pass(r.s);
        QCOMPARE(r.clock.pauses.back(), 500u);
        QVERIFY(since(r.clock.now, mark) >= 500);
        QCOMPARE(r.link.ops, QStringList({"clearInput", "char A6", "char 01", "char 20"}));
        QCOMPARE(r.s.RxMark, 2u);
        QCOMPARE(r.rq().state, State::DiskReply);
        QCOMPARE(r.view.panel[4], QStringLiteral("0"));
        QCOMPARE(r.view.panel[5], QStringLiteral("2"));

        // Five bytes leave it waiting; the sixth completes the reply in that same pass.
        r.link.deliver({0x20, 8, 16, 4, 0});
        r.driver.pass(r.s);
        QCOMPARE(r.rq().state, State::DiskReply);
        QCOMPARE(r.link.available(), 5u);
        r.link.deliver({2});
        r.driver.pass(r.s);
        QCOMPARE(r.rq().state, State::Idle);
        QVERIFY(r.view.disks);
        QCOMPARE(r.view.disks->diskMb, (std::array<std::uint8_t, 4>{8, 16, 4, 0}));
        QCOMPARE(r.view.disks->sdMb(), 32);
        QCOMPARE(r.s.DiskMb, r.view.disks->diskMb);
    }

    void pageActionAbandonsDiskReply()
    {
        Rig r;
        r.openSession();
        r.link.deliver({0x20, 1, 2});
        r.rq().request(State::Command, code::Reboot);
        r.link.clearRecord();
        r.driver.pass(r.s);
        // No step 50 is registered here: the request only replaces the wait.
        QCOMPARE(r.rq().state, State::Command);
        r.link.deliver({3, 4, 5});
        r.driver.pass(r.s);
        QVERIFY(!r.view.disks);
    }

    void connectLoopRetries()
    {
        Rig r;
        r.link.close();
        r.link.failOpens = 3;
        r.link.clearRecord();
        r.link.openError = QStringLiteral("/dev/ttyUSB0: permission denied");
        QStringList seenPanel0;
        r.view.onEvents = [&](FakeView &v) {
            if (!r.link.isOpen())
                seenPanel0 << v.panel[0];
            if (r.rq().state == State::Idle || r.rq().state == State::DiskReply)
                r.driver.requestExit();
        };
        const std::uint32_t start = r.clock.now;
        r.driver.connect();
        QCOMPARE(seenPanel0, QStringList({"try connect 1", "try connect 2", "try connect 3"}));
        QCOMPARE(r.view.panel[0], QStringLiteral("try connect 3")); // nothing clears it
        QCOMPARE(std::vector<std::uint32_t>(r.clock.pauses.begin(), r.clock.pauses.begin() + 3),
                 (std::vector<std::uint32_t>{50, 50, 50}));
        QVERIFY(since(r.clock.now, start) >= 150);
        QCOMPARE(r.link.opens, 1);
        QCOMPARE(r.view.panelTip[0], QString()); // the reason goes once the port opens
        QVERIFY(r.view.pictureVisible);
        QVERIFY(!r.link.isOpen());
        QCOMPARE(r.link.ops.mid(0, 4), QStringList({"baud 921600", "open", "baud 921600", "open"}));
    }

    void openFailureReasonShown()
    {
        Rig r;
        r.link.close();
        r.link.failOpens = -1;
        r.link.openError = QStringLiteral("/dev/ttyUSB0: busy, already open");
        r.view.onEvents = [&](FakeView &v) {
            if (v.panel[0] == QStringLiteral("try connect 2"))
                r.driver.requestExit();
        };
        r.driver.connect();
        QCOMPARE(r.view.panelTip[0], QStringLiteral("/dev/ttyUSB0: busy, already open"));
    }

    void baudByLinkType_data()
    {
        QTest::addColumn<int>("linkType");
        QTest::addColumn<QString>("baud");
        QTest::newRow("UART") << 0 << "baud 921600";
        QTest::newRow("Bluetooth") << 1 << "baud 921600";
        QTest::newRow("WiFi") << 2 << "baud 230400";
    }
    void baudByLinkType()
    {
        QFETCH(int, linkType);
        QFETCH(QString, baud);
        Rig r;
        r.view.link = linkType;
        QVERIFY(r.driver.tryOpen());
        QCOMPARE(r.link.ops, QStringList({"close", baud, "open", "clearBuffers"}));
    }

    void exitWhileConnecting()
    {
        Rig r;
        r.link.close();
        r.link.failOpens = -1;
        r.view.panel[4] = QStringLiteral("old");
        r.rq().state = State::Idle;
        r.view.onEvents = [&](FakeView &) { r.driver.requestExit(); };
        r.driver.connect();
        QCOMPARE(r.view.panel[0], QStringLiteral("try connect 1"));
        QVERIFY(r.view.pictureVisible);
        QCOMPARE(r.rq().state, State::SessionOpening);
        QCOMPARE(r.view.panel[4], QStringLiteral("old")); // no pass ran
        QVERIFY(!r.view.opened);
        QVERIFY(!r.link.isOpen());
        QCOMPARE(r.driver.running(), 0);
    }

    void nestedConnect()
    {
        Rig r;
        r.link.close();
        int outerIdle = 0;
        r.view.onEvents = [&](FakeView &) {
            if (r.rq().state == State::DiskReply && r.link.available() == 0)
                r.link.deliver({0x20, 1, 1, 1, 1, 1});
            if (r.rq().state != State::Idle)
                return;
            if (r.driver.running() == 1 && ++outerIdle == 1) {
                r.view.link = 2; // the nested run opens at the link type chosen now
                r.driver.connect();
            } else if (r.driver.running() == 2) {
                r.driver.requestExit();
            }
        };
        r.driver.connect();
        QCOMPARE(r.link.opens, 2);
        QCOMPARE(r.link.ops.filter("baud"), QStringList({"baud 921600", "baud 230400"}));
        QVERIFY(!r.link.isOpen());
        QCOMPARE(r.driver.running(), 0);
        QCOMPARE(outerIdle, 1); // one "Exit" ended both runs
        QCOMPARE(r.link.sent.size(), size_t(18)); // two openings: handshake and query each
    }

    void idleLoopWaitsForEvents()
    {
        Rig r;
        r.link.close();
        int passesAtIdle = 0;
        r.view.onEvents = [&](FakeView &v) {
            if (r.rq().state == State::DiskReply && r.link.available() == 0)
                r.link.deliver({0x20, 1, 1, 1, 1, 1});
            if (r.rq().state == State::Idle && ++passesAtIdle == 5)
                r.driver.requestExit();
            Q_UNUSED(v);
        };
        r.driver.connect();
        // Every pass in idle was followed by a wait for an event, never by another pass at once.
        QVERIFY(r.view.waits >= 2);
        QVERIFY(r.view.eventCalls < 20);
    }

    void stepFailureEndsSessionWithPortOpen()
    {
        Rig r;
        r.link.close();
        r.driver.registerStep(State{77}, [](Session &) { throw std::runtime_error("File C:\\x.imz cannot be read"); });
        r.view.onEvents = [&](FakeView &) {
            if (r.rq().state == State::DiskReply)
                r.rq().state = State{77};
        };
        r.driver.connect();
        QCOMPARE(r.view.errors, QStringList({"File C:\\x.imz cannot be read"}));
        QVERIFY(r.link.isOpen());
        QCOMPARE(r.rq().state, State{77});
        QCOMPARE(r.driver.running(), 0);
    }

    void linkFaultReportedOnceAndPollingGoesOn()
    {
        Rig r;
        r.openSession();
        r.link.injectFault(QStringLiteral("/dev/pts/7: device vanished"));
        r.driver.pass(r.s);
        r.driver.pass(r.s);
        QCOMPARE(r.view.errors, QStringList({"/dev/pts/7: device vanished"}));
        QCOMPARE(r.rq().state, State::DiskReply);
        QVERIFY(!r.link.isOpen());
    }

    void wrappingArithmetic_data()
    {
        QTest::addColumn<quint32>("now");
        QTest::addColumn<quint32>("mark");
        QTest::addColumn<quint32>("elapsed");
        QTest::newRow("plain") << 1500u << 1000u << 500u;
        QTest::newRow("across the wrap") << 0x000001F3u << 0xFFFFFFFFu << 500u;
        QTest::newRow("mark after now") << 0u << 1u << 0xFFFFFFFFu;
    }
    void wrappingArithmetic()
    {
        QFETCH(quint32, now);
        QFETCH(quint32, mark);
        QFETCH(quint32, elapsed);
        QCOMPARE(since(now, mark), elapsed);
    }

    void replyCountedAcrossTotalWrap()
    {
        Rig r;
        r.openSession();
        r.link.setTotalReceived(0xFFFFFFFEu);
        r.s.RxMark = 0xFFFFFFFCu; // 2 bytes before the wrap were counted already
        r.link.deliver({0x20, 1, 2, 3}); // total wraps to 2
        r.driver.pass(r.s);
        QCOMPARE(r.rq().state, State::DiskReply); // 6 counted, but 4 wait unread
        r.link.deliver({4, 5});
        r.driver.pass(r.s);
        QCOMPARE(r.rq().state, State::Idle);
    }

    void markFromAnotherPortIsNotAReply()
    {
        Rig r;
        r.openSession();
        r.s.RxMark = 40; // taken on the old port; the new one counts from 0
        r.link.close();
        r.link.open();
        r.driver.pass(r.s); // the wrapped difference is huge, but nothing is there to read
        QCOMPARE(r.rq().state, State::DiskReply);
        QVERIFY(r.view.errors.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSessionDriver)
#include "test_session_driver.moc"
