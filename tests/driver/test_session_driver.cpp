// The session driver on a fake link, a fake clock and a fake window: no sleeps, no timing.
#include "fakes.h"
#include "engine/base/arith.h"
#include "engine/session/requests.h"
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

// The driver with the request steps, resting in idle with the link's record empty.
struct RequestRig : Rig {
    RequestRig()
    {
        registerRequestSteps(driver);
        rq().state = State::Idle;
        driver.pass(s);
        link.clearRecord();
    }
    // Leaves a request and runs the pass that sends its frame.
    void request(State st, std::uint8_t code)
    {
        rq().request(st, code);
        driver.pass(s);
    }
};

QByteArray frame(int code, const QByteArray &payload = {})
{
    return bytes({0xA6, 1 + int(payload.size()), code}) + payload;
}

// What a save of the extra coding holds as it is asked for: the page's values, and in bytes 5
// and 6 whatever the shared buffer held (here a configuration's).
const QByteArray PageExtra = bytes({0x81, 0x6E, 0x42, 0x0C, 0x14, 0x7B, 0xAA, 0x82});
// The unit's record, as the read made for the save brings it after two leading bytes.
const QByteArray UnitReply = bytes({0xEE, 0xDD, 0x01, 0x5A, 0x02, 0x18, 0x18, 0x33, 0x44, 0x40});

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
        const std::uint32_t mark = r.s.pauseFromMs;
        r.driver.pass(r.s);
        QCOMPARE(r.clock.pauses.back(), 500u);
        QVERIFY(since(r.clock.now, mark) >= 500);
        QCOMPARE(r.link.ops, QStringList({"clearInput", "char A6", "char 01", "char 20"}));
        QCOMPARE(r.s.receivedAtFrame, 2u);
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
        QCOMPARE(r.s.diskMb, r.view.disks->diskMb);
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
        r.view.link = LinkType(linkType);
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
                r.view.link = LinkType::WiFi; // the nested run opens at the link type chosen now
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

    // A port that goes away ends the session as "Exit" does, told once, with what to check; the
    // wait for the disk sizes is not left to be told as a unit that does not answer.
    void linkFaultEndsTheSession()
    {
        Rig r;
        r.link.setPortName(QStringLiteral("/dev/pts/7"));
        r.openSession();
        r.link.injectFault(QStringLiteral("/dev/pts/7: device vanished"));
        r.driver.pass(r.s);
        r.driver.pass(r.s);
        QCOMPARE(r.view.errors, QStringList({"/dev/pts/7: device vanished\n/dev/pts/7 went away during the session: check "
                                             "the cable, the adapter and the unit's power"}));
        QCOMPARE(r.rq().state, State::Idle);
        QVERIFY(r.rq().exitRequested);
        QVERIFY(!r.link.isOpen());
        QVERIFY(r.view.stopped.isEmpty());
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
        r.s.receivedAtFrame = 0xFFFFFFFCu; // 2 bytes before the wrap were counted already
        r.link.deliver({0x20, 1, 2, 3}); // total wraps to 2
        r.driver.pass(r.s);
        QCOMPARE(r.rq().state, State::DiskReply); // 6 counted, but 4 wait unread
        r.link.deliver({4, 5});
        r.driver.pass(r.s);
        QCOMPARE(r.rq().state, State::Idle);
    }

    // A request waiting for its reply past the notice time is told once, with what it awaits
    // and how much of it came; the state and the wait go on.
    void noAnswerTold_data()
    {
        QTest::addColumn<int>("state"); // the request's state
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("waiting"); // the state it then waits in
        QTest::addColumn<QByteArray>("arrived");
        QTest::addColumn<quint32>("waitedMs");
        QTest::addColumn<QStringList>("told");
        const auto s = [](State st) { return int(st); };
        QTest::newRow("extra coding, 1 ms short") << s(State::ReadExtraCoding) << 0x17 << s(State::ExtraCodingReply)
                                                  << QByteArray() << 2999u << QStringList{};
        QTest::newRow("extra coding, 3 of 10 bytes")
            << s(State::ReadExtraCoding) << 0x17 << s(State::ExtraCodingReply) << bytes({0xEE, 0xDD, 0x01}) << 3000u
            << QStringList{"awaiting the extra coding record, 3 of 10 bytes arrived"};
        QTest::newRow("configuration") << s(State::ConfigCommand) << 0x18 << s(State::ConfigReply) << QByteArray()
                                       << 60000u << QStringList{"awaiting the configuration record, 0 of 28 bytes arrived"};
        QTest::newRow("gearbox") << s(State::ReadGearbox) << 0x24 << s(State::GearboxReply) << bytes({1, 2, 3, 4, 5, 6, 7})
                                 << 3001u << QStringList{"awaiting the gearbox record, 7 of 8 bytes arrived"};
        QTest::newRow("disk sizes") << s(State::DiskQuery) << 0x20 << s(State::DiskReply) << QByteArray() << 3000u
                                    << QStringList{"awaiting the disk sizes, 0 of 6 bytes arrived"};
        QTest::newRow("a command awaits nothing") << s(State::Command) << 0x01 << s(State::Idle) << QByteArray()
                                                  << 10000u << QStringList{};
    }
    void noAnswerTold()
    {
        QFETCH(int, state);
        QFETCH(int, code);
        QFETCH(int, waiting);
        QFETCH(QByteArray, arrived);
        QFETCH(quint32, waitedMs);
        RequestRig r;
        r.request(State(state), std::uint8_t(code));
        QCOMPARE(r.rq().state, State(waiting));
        r.link.deliver(arrived);
        r.clock.now += waitedMs;
        r.driver.pass(r.s);
        r.driver.pass(r.s);
        QTEST(r.view.noAnswers, "told");
        QCOMPARE(r.rq().state, State(waiting));
        QCOMPARE(r.view.panel[4], QString::number(waiting));
    }

    // A wait that was told ends with its reply or with another request, and the view hears so;
    // more of the reply arriving is told as it comes.
    void noAnswerEnds_data()
    {
        QTest::addColumn<QString>("then");
        QTest::addColumn<QStringList>("told");
        QTest::addColumn<int>("state");
        const QString first = QStringLiteral("awaiting the extra coding record, 0 of 10 bytes arrived");
        QTest::newRow("the reply arrives") << "reply" << QStringList{first, ""} << int(State::Idle);
        QTest::newRow("another request") << "request" << QStringList{first, ""} << int(State::ConfigReply);
        QTest::newRow("part of the reply")
            << "part" << QStringList{first, "awaiting the extra coding record, 4 of 10 bytes arrived"}
            << int(State::ExtraCodingReply);
    }
    void noAnswerEnds()
    {
        QFETCH(QString, then);
        RequestRig r;
        r.request(State::ReadExtraCoding, 0x17);
        r.clock.now += 3000;
        r.driver.pass(r.s);
        if (then == "reply")
            r.link.deliver(UnitReply);
        else if (then == "part")
            r.link.deliver(UnitReply.left(4));
        else
            r.rq().request(State::ConfigCommand, 0x18);
        r.driver.pass(r.s);
        r.driver.pass(r.s);
        QTEST(r.view.noAnswers, "told");
        QTEST(int(r.rq().state), "state");
    }

    // Nothing else happening, the loop between passes sleeps until the notice is due, not for
    // ever and not in a spin.
    void noAnswerWakesAnIdleLoop()
    {
        Rig r;
        registerRequestSteps(r.driver);
        r.link.close();
        std::uint32_t slept = 0;
        r.view.onEvents = [&](FakeView &v) {
            if (r.rq().state == State::DiskReply && r.link.available() == 0)
                r.link.deliver({0x20, 1, 1, 1, 1, 1});
            else if (r.rq().state == State::Idle)
                r.rq().request(State::ReadExtraCoding, 0x17);
            else if (r.rq().state == State::ExtraCodingReply && v.lastMaxWaitMs > 0) {
                r.clock.now += std::uint32_t(v.lastMaxWaitMs); // the timer the loop set runs out
                slept += std::uint32_t(v.lastMaxWaitMs);
            }
            if (!v.noAnswers.isEmpty() || v.eventCalls > 50)
                r.driver.requestExit();
        };
        r.driver.connect();
        QCOMPARE(r.view.noAnswers, QStringList{"awaiting the extra coding record, 0 of 10 bytes arrived"});
        QCOMPARE(slept, 3000u);
        QVERIFY(r.view.eventCalls < 20);
    }

    // A save of the extra coding sends the unit's own bytes 5 and 6: read first when this
    // session has not read them, and nothing saved when the unit does not send them in time.
    void extraSaveReadsFirst_data()
    {
        QTest::addColumn<bool>("readBefore"); // the record read earlier in the session
        QTest::addColumn<QByteArray>("reply"); // what the unit sends to the save's read
        QTest::addColumn<quint32>("afterMs");  // when
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QStringList>("abandoned");
        const QByteArray unitsOwn = frame(0x15, bytes({0x81, 0x6E, 0x42, 0x0C, 0x14, 0x33, 0x44, 0x82}));
        QTest::newRow("answered") << false << UnitReply << 0u << frame(0x17) + unitsOwn << QStringList{};
        QTest::newRow("answered just in time") << false << UnitReply << 2999u << frame(0x17) + unitsOwn << QStringList{};
        QTest::newRow("read earlier: no second read") << true << QByteArray() << 0u << unitsOwn << QStringList{};
        QTest::newRow("silent") << false << QByteArray() << 3000u << frame(0x17)
                                << QStringList{"awaiting the extra coding record, 0 of 10 bytes arrived"};
        QTest::newRow("9 bytes of 10") << false << UnitReply.left(9) << 3000u << frame(0x17)
                                       << QStringList{"awaiting the extra coding record, 9 of 10 bytes arrived"};
    }
    void extraSaveReadsFirst()
    {
        QFETCH(bool, readBefore);
        QFETCH(QByteArray, reply);
        QFETCH(quint32, afterMs);
        RequestRig r;
        if (readBefore) {
            r.request(State::ReadExtraCoding, 0x17);
            r.link.deliver(UnitReply);
            r.driver.pass(r.s);
            r.link.clearRecord();
        }
        std::copy(PageExtra.begin(), PageExtra.end(), r.rq().xferBuf.begin());
        r.rq().request(State::SaveExtraCoding, 0x15);
        for (int i = 0; i < 3; ++i)
            r.driver.pass(r.s);
        r.clock.now += afterMs;
        r.link.deliver(reply);
        for (int i = 0; i < 3; ++i)
            r.driver.pass(r.s);
        QTEST(r.link.sentBytes(), "sent");
        QTEST(r.view.abandoned, "abandoned");
        QCOMPARE(r.rq().state, State::Idle);
        QCOMPARE(r.view.errors, QStringList());
    }

    // A request left while the unit still owes the reply to the last frame goes out only once
    // the reply has come or the answer time-out has passed, and only the newest of those left
    // meanwhile: the late reply is never read as the new request's.
    void noFrameWhileAnAnswerIsDue_data()
    {
        QTest::addColumn<int>("replyBytes"); // of the configuration's 28
        QTest::addColumn<quint32>("waitedMs");
        QTest::addColumn<QList<int>>("clicks"); // codes left while the reply is due
        QTest::addColumn<bool>("goes");         // the newest goes out by then
        QTest::newRow("reply whole") << 28 << 0u << QList<int>{code::Reboot} << true;
        QTest::newRow("reply short, before the time-out") << 27 << 2999u << QList<int>{code::Reboot} << false;
        QTest::newRow("reply short, at the time-out") << 27 << 3000u << QList<int>{code::Reboot} << true;
        QTest::newRow("silent, at the time-out") << 0 << 3000u << QList<int>{code::Reboot} << true;
        QTest::newRow("two clicks, the newest goes") << 28 << 0u << QList<int>{code::Reboot, code::KeyPlus} << true;
    }
    void noFrameWhileAnAnswerIsDue()
    {
        QFETCH(int, replyBytes);
        QFETCH(quint32, waitedMs);
        QFETCH(QList<int>, clicks);
        QFETCH(bool, goes);
        RequestRig r;
        r.request(State::ConfigCommand, code::ReadConfig);
        for (int code : clicks)
            r.driver.submit([code](PendingRequest &rq) { rq.request(State::Command, std::uint8_t(code)); });
        r.driver.pass(r.s);
        QCOMPARE(r.link.sentBytes(), frame(code::ReadConfig));
        r.link.deliver(QByteArray(replyBytes, '\x11'));
        r.clock.now += waitedMs;
        for (int i = 0; i < 3; ++i)
            r.driver.pass(r.s);
        QCOMPARE(r.link.sentBytes(), frame(code::ReadConfig) + (goes ? frame(clicks.last()) : QByteArray()));
        // A reply that came whole was read as the one it answers; what was late is purged.
        QCOMPARE(r.s.lastRead[recordIndex(Record::Config)].has_value(), replyBytes == 28);
        QVERIFY(r.view.errors.isEmpty());
    }

    // A configuration save sends the page's values with the unit's own byte 19: read first when
    // this session has not read the record, and nothing saved when the unit does not send it.
    void configSaveReadsFirst_data()
    {
        QTest::addColumn<bool>("readBefore");
        QTest::addColumn<bool>("answered");
        QTest::newRow("not read, answered") << false << true;
        QTest::newRow("read earlier: no second read") << true << true;
        QTest::newRow("not read, silent") << false << false;
    }
    void configSaveReadsFirst()
    {
        QFETCH(bool, readBefore);
        QFETCH(bool, answered);
        QByteArray unitRecord(26, '\x00');
        unitRecord[19] = '\x5A';
        QByteArray page(26, '\x07');
        page[19] = '\x00';
        RequestRig r;
        if (readBefore) {
            r.request(State::ConfigCommand, code::ReadConfig);
            r.link.deliver(bytes({0xA6, 0x18}) + unitRecord);
            r.driver.pass(r.s);
            r.link.clearRecord();
        }
        std::copy(page.begin(), page.end(), r.rq().xferBuf.begin());
        r.rq().request(State::SaveConfig, code::SaveConfig);
        for (int i = 0; i < 2; ++i)
            r.driver.pass(r.s);
        if (answered)
            r.link.deliver(bytes({0xA6, 0x18}) + unitRecord);
        else
            r.clock.now += 3000;
        for (int i = 0; i < 3; ++i)
            r.driver.pass(r.s);
        // After a read the front end built the record on the unit's (configRecord): it goes as given.
        QByteArray saved = page;
        if (!readBefore)
            saved[19] = '\x5A';
        const QByteArray read = readBefore ? QByteArray() : frame(code::ReadConfig);
        QCOMPARE(r.link.sentBytes(), answered ? read + frame(code::SaveConfig, saved) : read);
        QCOMPARE(r.view.abandoned,
                 answered ? QStringList() : QStringList{"awaiting the configuration record, 0 of 28 bytes arrived"});
        QCOMPARE(r.rq().state, State::Idle);
    }

    void markFromAnotherPortIsNotAReply()
    {
        Rig r;
        r.openSession();
        r.s.receivedAtFrame = 40; // taken on the old port; the new one counts from 0
        r.link.close();
        r.link.open();
        r.driver.pass(r.s); // the wrapped difference is huge, but nothing is there to read
        QCOMPARE(r.rq().state, State::DiskReply);
        QVERIFY(r.view.errors.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSessionDriver)
#include "test_session_driver.moc"
