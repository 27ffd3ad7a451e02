// The wire trace's one formatter: what a frame the shell sent is, what bytes a step took are, and
// the line each becomes; and the link that notes them for a traced pass.
#include "engine/unit/command_table.h"
#include "engine/unit/states.h"
#include "engine/link/trace_link.h"
#include "engine/unit/trace.h"
#include "fake_link.h"
#include "test_bytes.h"

#include <QtTest>

using namespace mfd;
using mfd::test::bytes;

namespace {

std::span<const std::uint8_t> spanOf(const QByteArray &b)
{
    // Views the array's own storage as unsigned bytes without copying, so the span is valid only
    // while b lives and is unchanged.
    return {reinterpret_cast<const std::uint8_t *>(b.constData()), std::size_t(b.size())};
}

// n bytes counting up from first, wrapping.
QByteArray counting(int n, int first = 0)
{
    // Left uninitialised because the loop below writes every byte.
    QByteArray b(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        b[i] = char((first + i) & 0xFF);
    return b;
}

} // namespace

// QtTest runs each slot in turn, and each foo_data slot fills the rows that foo then fetches by
// column name.
class TestTrace : public QObject {
    Q_OBJECT
private slots:
    // The command table is the one vocabulary: each name of mfd send finds its own row, and a
    // code sent from two controls reads the same in the trace whichever sent it.
    void commandTableNamesEachCommandOnce()
    {
        // Every row must carry a non-empty trace name; its CLI name is the message shown if it
        // does not.
        for (const UnitCommand &c : UnitCommands) {
            QVERIFY2(c.traceName && *c.traceName, c.cliName);
            // Rows without a CLI name cannot be looked up by name, but are still checked by code
            // below.
            if (c.cliName)
                QCOMPARE(commandNamed(QString::fromLatin1(c.cliName)), &c);
            // Looking a code up must reach a row that reads the same, so two rows sharing a code
            // must share a trace name.
            QCOMPARE(QString::fromLatin1(commandOf(c.code)->traceName), QString::fromLatin1(c.traceName));
            QCOMPARE(requestName(c.code, {}), QString::fromLatin1(c.traceName));
        }
        QCOMPARE(commandNamed(u"self-destruct"), nullptr);
        // An unlisted code falls back to "command 0x" and two upper-case hex digits, as the
        // a-code-the-shell-never-sends row below also expects.
        QCOMPARE(requestName(0x99, {}), QStringLiteral("command 0x99"));
    }

    // What one pass sent: one line per frame, each named from its own bytes.
    void sentLines_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<qint64>("filePos");
        QTest::addColumn<QStringList>("lines");
        // Each line starts with the milliseconds right-aligned in eight places, then the arrow for
        // the direction.
        const QString p = QStringLiteral("      12 ms -> ");
        QTest::newRow("handshake") << bytes({0xA1, 0x04, 0x4B, 0x6F, 0x72, 0x76}) << 0ll
                                   << QStringList{p + "A1 04 4B 6F 72 76 | handshake"};
        QTest::newRow("disk-size query") << bytes({0xA6, 0x01, 0x20}) << 0ll << QStringList{p + "A6 01 20 | disk-size query"};
        QTest::newRow("read config") << bytes({0xA6, 0x01, 0x18}) << 0ll << QStringList{p + "A6 01 18 | read config"};
        QTest::newRow("read gearbox") << bytes({0xA6, 0x01, 0x24}) << 0ll << QStringList{p + "A6 01 24 | read gearbox"};
        QTest::newRow("reboot") << bytes({0xA6, 0x01, 0x19}) << 0ll << QStringList{p + "A6 01 19 | reboot"};
        QTest::newRow("reset all BC") << bytes({0xA6, 0x01, 0x28}) << 0ll << QStringList{p + "A6 01 28 | reset all BC"};
        QTest::newRow("sleep in") << bytes({0xA6, 0x01, 0x65}) << 0ll << QStringList{p + "A6 01 65 | sleep in"};
        // The value byte is printed in decimal: 0x28 is 40.
        QTest::newRow("brightness says its value") << bytes({0xA6, 0x02, 0x32, 0x28}) << 0ll
                                                   << QStringList{p + "A6 02 32 28 | brightness 40"};
        QTest::newRow("doors says its value") << bytes({0xA6, 0x02, 0x14, 0x04}) << 0ll
                                              << QStringList{p + "A6 02 14 04 | doors 4"};
        QTest::newRow("a code the shell never sends") << bytes({0xA6, 0x01, 0x63}) << 0ll
                                                      << QStringList{p + "A6 01 63 | command 0x63"};
        // The length byte counts what follows it, so 0x1B (27) plus the two lead bytes gives 29
        // shown in full.
        QTest::newRow("save config: 29 bytes shown whole")
            << bytes({0xA6, 0x1B, 0x16}) + counting(26) << 0ll
            << QStringList{p + "A6 1B 16 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 | save config"};
        QTest::newRow("set gamma: 37 bytes shown whole")
            << bytes({0xA6, 0x23, 0x1E}) + QByteArray(34, '\x11') << 0ll
            << QStringList{p + "A6 23 1E" + QString(" 11").repeated(34) + " | set gamma"};
        QTest::newRow("SD start: the path as the card reads it")
            << bytes({0xAA, 0x0F}) + QByteArray("/str/\xCF\xF0\xE8\xE2\xE5\xF2.txt") << 0ll
            << QStringList{p + "AA 0F 2F 73 74 72 2F CF F0 E8 E2 E5 F2 2E 74 78 74 | SD start \"/str/" + QString::fromUtf8("Привет") + ".txt\""};
        QTest::newRow("SD start: control bytes and quotes escaped")
            << bytes({0xAA, 0x05, '/', 0x1B, '"', 'a', '\\'}) << 0ll
            << QStringList{p + "AA 05 2F 1B 22 61 5C | SD start \"/\\x1B\\x22a\\x5C\""};
        // The frame number comes from filePos, not from the bytes: these rows expect 500 with 250
        // bytes to be frame 2, 251 with 1 byte frame 2, and 0 with 0 bytes frame 1. A long frame
        // shows its first 16 bytes, an ellipsis and its full size.
        QTest::newRow("SD data frame 2: the head of 252 bytes")
            << bytes({0xAB, 0xFA}) + counting(250, 0x40) << 500ll
            << QStringList{p + "AB FA 40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D \u2026 (252 bytes) | SD data frame 2, 250 bytes"};
        QTest::newRow("last SD data frame, part full") << bytes({0xAB, 0x01, 0x7E}) << 251ll
                                                       << QStringList{p + "AB 01 7E | SD data frame 2, 1 byte"};
        QTest::newRow("empty file's SD data frame") << bytes({0xAB, 0x00}) << 0ll
                                                    << QStringList{p + "AB 00 | SD data frame 1, 0 bytes"};
        QTest::newRow("SD end") << bytes({0xAC, 0x00}) << 0ll << QStringList{p + "AC 00 | SD end"};
        QTest::newRow("image start") << bytes({0xA3, 0x01, 0x02}) << 0ll << QStringList{p + "A3 01 02 | image start, disk 2"};
        // Image blocks number from filePos the same way: 3000 is block 3, and 0 is block 1.
        QTest::newRow("image block 3 of a file") << bytes({0xA4, 0x00}) + counting(1024, 0x80) << 3000ll
                                                 << QStringList{p + "A4 00 80 81 82 83 84 85 86 87 88 89 8A 8B 8C 8D \u2026 (1026 bytes) | image block 3"};
        QTest::newRow("image block 1 of an empty file") << bytes({0xA4, 0x00}) + QByteArray(1024, 0) << 0ll
                                                        << QStringList{p + "A4 00" + QString(" 00").repeated(14) + " \u2026 (1026 bytes) | image block 1"};
        QTest::newRow("two frames in one pass")
            << bytes({0xA6, 0x01, 0x18, 0xA6, 0x02, 0x32, 0x00}) << 0ll
            << QStringList{p + "A6 01 18 | read config", p + "A6 02 32 00 | brightness 0"};
        // A length byte that claims more than was sent still yields one line with the bytes
        // present, named from its code.
        QTest::newRow("a frame cut short") << bytes({0xA6, 0x05, 0x16}) << 0ll << QStringList{p + "A6 05 16 | save config"};
        // An unknown lead byte gives no length to split on, so all the remaining bytes share one
        // line.
        QTest::newRow("a lead byte the shell never sends") << bytes({0x55, 0x66, 0x77}) << 0ll
                                                           << QStringList{p + "55 66 77 | unknown frame"};
        QTest::newRow("nothing sent") << QByteArray() << 0ll << QStringList();
    }
    void sentLines()
    {
        QFETCH(QByteArray, sent);
        QFETCH(qint64, filePos);
        QFETCH(QStringList, lines);
        // Fields are state, file position and block checksum in that order; sent frames read only
        // the position.
        const TraceContext context{State::Idle, filePos, 0};
        QCOMPARE(traceLines(12, Direction::ToUnit, spanOf(sent), context), lines);
    }

    // What one pass took: one line, named from the state that took it.
    void takenLines_data()
    {
        QTest::addColumn<State>("state");
        QTest::addColumn<QByteArray>("taken");
        QTest::addColumn<int>("blockSum");
        QTest::addColumn<QString>("line");
        const QString p = QStringLiteral("     512 ms <- ");
        // Replies are named from the state awaiting them, not from the bytes, so every row sets
        // the state.
        QTest::newRow("disk sizes") << State::DiskReply << bytes({0x20, 8, 16, 4, 0, 2}) << 0
                                    << p + "20 08 10 04 00 02 | disk sizes";
        QTest::newRow("config record") << State::ConfigReply << bytes({0x18, 0x00}) + counting(26, 0xE0) << 0
                                       << p + "18 00 E0 E1 E2 E3 E4 E5 E6 E7 E8 E9 EA EB EC ED EE EF F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 | config record";
        QTest::newRow("extra coding record") << State::ExtraCodingReply << bytes({0x17, 0, 1, 2, 3, 4, 5, 6, 7, 8}) << 0
                                             << p + "17 00 01 02 03 04 05 06 07 08 | extra coding record";
        QTest::newRow("gearbox record") << State::GearboxReply << bytes({0x24, 0, 1, 2, 3, 4, 5, 6}) << 0
                                        << p + "24 00 01 02 03 04 05 06 | gearbox record";
        QTest::newRow("image start acknowledged") << State::ImageStartAck << bytes({0xA3}) << 0
                                                  << p + "A3 | acknowledgement 0xA3";
        QTest::newRow("SD start acknowledged") << State::SdStartAck << bytes({0xAA}) << 0 << p + "AA | acknowledgement 0xAA";
        QTest::newRow("SD end acknowledged") << State::SdEndAck << bytes({0xAC}) << 0 << p + "AC | acknowledgement 0xAC";
        // A byte other than the awaited acknowledgement is reported with the byte that was
        // expected.
        QTest::newRow("noise before an acknowledgement") << State::SdStartAck << bytes({0x55}) << 0
                                                         << p + "55 | unexpected byte, awaiting acknowledgement 0xAA";
        // For block acknowledgements the second byte is shown beside the sum noted for the block,
        // whether they agree or differ.
        QTest::newRow("image block, sums agree") << State::ImageBlockAck << bytes({0xA4, 0x3A}) << 0x3A
                                                 << p + "A4 3A | acknowledgement 0xA4 checksum 0x3A (block sum 0x3A)";
        QTest::newRow("SD data frame, sums differ") << State::SdBlockAck << bytes({0xAB, 0x10}) << 0x11
                                                    << p + "AB 10 | acknowledgement 0xAB checksum 0x10 (block sum 0x11)";
        QTest::newRow("noise before a block's acknowledgement") << State::ImageBlockAck << bytes({0xAB}) << 0x3A
                                                               << p + "AB | unexpected byte, awaiting acknowledgement 0xA4";
        // A state with nothing to await falls back to a generic line naming the state.
        QTest::newRow("a state that awaits nothing") << State::Idle << bytes({0x01}) << 0
                                                     << p + "01 | bytes taken in state 1000";
    }
    void takenLines()
    {
        QFETCH(State, state);
        QFETCH(QByteArray, taken);
        QFETCH(int, blockSum);
        QFETCH(QString, line);
        // The column is an int, so it is narrowed to the one-byte sum the context holds.
        const TraceContext context{state, 0, std::uint8_t(blockSum)};
        QCOMPARE(traceLines(512, Direction::FromUnit, spanOf(taken), context), QStringList{line});
        // An empty take yields no lines at all, even in a state that would name a reply.
        QCOMPARE(traceLines(512, Direction::FromUnit, {}, context), QStringList());
    }

    // The time stamp is right-aligned in eight places and grows past them rather than being cut.
    void timeStamps_data()
    {
        QTest::addColumn<uint>("ms");
        QTest::addColumn<QString>("line");
        QTest::newRow("start") << 0u << "       0 ms -> AC 00 | SD end";
        QTest::newRow("eight digits") << 12345678u << "12345678 ms -> AC 00 | SD end";
        // Nine digits overflow the eight places and push the arrow right; 123456789 ms is over 34
        // hours, past the 86,400,000 ms of a day.
        QTest::newRow("past a day") << 123456789u << "123456789 ms -> AC 00 | SD end";
    }
    void timeStamps()
    {
        QFETCH(uint, ms);
        QFETCH(QString, line);
        const QByteArray end = bytes({0xAC, 0x00});
        // A default context is enough here, since SD end takes nothing from it.
        QCOMPARE(traceLines(ms, Direction::ToUnit, spanOf(end), {}), QStringList{line});
    }

    // The noting link: every call reaches the link it wraps unchanged; what was sent and taken is
    // noted in order, one run per change of direction; a closed link sends, and notes, nothing.
    void traceLinkNotesRuns()
    {
        FakeLink inner;
        inner.open();
        // Clears what open recorded, so the operation list checked below starts with the wrapper's
        // own calls.
        inner.clearRecord();
        TraceLink link(inner);
        // begin starts an empty set of runs; the second call below shows it drops those already
        // noted.
        link.begin();
        link.clearInput();
        // A value above a byte: both the inner link and the noted run are expected to see only its
        // low byte 0xA6.
        link.writeByte(0x1A6);
        link.writeByte(0x01);
        const std::uint8_t body[] = {0x18, 0x19};
        link.write(body, 2);
        link.writeText(QByteArray("ab"));
        link.flush();
        // Delivered bytes are noted only as they are read; available and totalReceived note
        // nothing.
        inner.deliver({0x18, 0x00, 0x42});
        QCOMPARE(link.available(), std::size_t(3));
        QCOMPARE(link.totalReceived(), 3u);
        QCOMPARE(link.readByte(), std::uint8_t(0x18));
        std::uint8_t two[2] = {};
        // Reads one byte at a time or in a block, and both extend the same run while the direction
        // stays the same.
        link.read(two, 2);
        // Sending after reading changes direction and so opens the third run.
        link.writeByte(0xAC);
        // Flush, available and the reads are absent here, so the comparison is of the recorded
        // writes and clears only, in order.
        QCOMPARE(inner.ops, QStringList({"clearInput", "char A6", "char 01", "data 2", "string 2", "char AC"}));
        QCOMPARE(inner.written, std::size_t(6));

        QCOMPARE(link.runs().size(), std::size_t(3));
        QCOMPARE(link.runs()[0].direction, Direction::ToUnit);
        QCOMPARE(link.runs()[0].bytes, (std::vector<std::uint8_t>{0xA6, 0x01, 0x18, 0x19, 'a', 'b'}));
        QCOMPARE(link.runs()[1].direction, Direction::FromUnit);
        QCOMPARE(link.runs()[1].bytes, (std::vector<std::uint8_t>{0x18, 0x00, 0x42}));
        QCOMPARE(link.runs()[2].direction, Direction::ToUnit);
        QCOMPARE(link.runs()[2].bytes, (std::vector<std::uint8_t>{0xAC}));

        // A read of bytes that have not arrived fails as the link's own does, and notes nothing.
        link.begin();
        // Nothing is waiting, so the read throws LinkError, as the inner link's own read does, and
        // no run is opened.
        QVERIFY_THROWS_EXCEPTION(LinkError, link.readByte());
        QVERIFY(link.runs().empty());

        // After close, writes reach neither the inner link nor the runs: its sent count stays at
        // the seven bytes already sent.
        link.close();
        link.writeByte(0xA6);
        link.write(body, 2);
        link.writeText(QByteArray("x"));
        QVERIFY(inner.sent.size() == 7 && !inner.isOpen());
        QVERIFY(link.runs().empty());
    }
};

// Builds main without a GUI application; the moc include is needed because the Q_OBJECT class is
// declared in this file.
QTEST_GUILESS_MAIN(TestTrace)
#include "test_trace.moc"
