// The wire trace from the driver's passes: with "mfd.trace" on, every frame sent and every reply
// taken is one line, stamped from the session's start; with it off, nothing is said. Either way the
// link sees the same operations.
#include "fakes.h"
#include "engine/base/arith.h"
#include "engine/unit/trace.h"
#include "engine/session/unit_steps.h"
#include "test_bytes.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QtTest>

using namespace mfd;
using namespace mfd::test;

namespace {

// What "mfd.trace" says while it lives, switched on or left off.
class TraceCapture {
public:
    explicit TraceCapture(bool on)
    {
        lines().clear();
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &c, const QString &m) {
            if (c.category && QLatin1String(c.category) == QLatin1String("mfd.trace"))
                lines() << m;
        });
        QLoggingCategory::setFilterRules(on ? QStringLiteral("mfd.trace.debug=true") : QString());
    }
    ~TraceCapture()
    {
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(previous_);
    }
    static QStringList &lines()
    {
        static QStringList said;
        return said;
    }

private:
    QtMessageHandler previous_ = nullptr;
};

struct Run {
    QStringList lines;
    QStringList ops;
    QByteArray sent;
    bool linkPutBack = true;
    std::uint8_t blockSum = 0;
};

// A session opening, a configuration read and a one-block image with its acknowledgement, the
// unit's answers delivered by hand, the clock moved between passes.
Run openReadAndUpload(bool traced)
{
    TraceCapture capture(traced);
    DriverRig r;
    registerUnitSteps(r.driver);
    QTemporaryDir dir;
    const QString image = QDir(dir.path()).filePath("disk1.imz");
    QFile f(image);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    const QByteArray content = QByteArray("MFD image block!") + QByteArray(600, '\x05');
    f.write(content);
    f.close();

    Run run;
    const auto pass = [&](std::uint32_t msLater) {
        r.clock.now += msLater;
        r.driver.pass(r.s);
        run.linkPutBack = run.linkPutBack && &r.driver.link() == &r.link;
    };
    r.rq().state = State::SessionOpening;
    pass(0);                                  // handshake
    r.link.deliver({0x55, 0x66});             // the unit's answer to it, purged unseen
    pass(0);                                  // disk-size query after a 500 ms pause
    r.link.deliver({0x20, 8, 16, 4, 0, 2});
    pass(3);                                  // disk sizes
    r.rq().request(State::ConfigCommand, code::ReadConfig);
    pass(1000);
    QByteArray record = bytes({0x18, 0x00});
    for (int i = 0; i < 26; ++i)
        record.append(char(i));
    r.link.deliver(record);
    pass(20);                                 // config record
    pass(5);                                  // idle: nothing on the wire
    r.rq().fileName = image;
    r.rq().disk = 1;
    r.rq().state = State::ImageOpen;
    pass(2000);                               // image start
    r.link.deliver({0xA3, 0x00});
    pass(4);                                  // its acknowledgement
    pass(0);                                  // the block
    // The block is the file and zeros after it, so its sum is the file's.
    run.blockSum = sum8(content.begin(), content.end());
    r.link.deliver({0xA4, run.blockSum});
    pass(12);                                 // the block's acknowledgement
    pass(0);                                  // written
    if (r.rq().state != State::Idle || r.view.panel[1] != QStringLiteral("File disk1.imz written"))
        return {};
    run.lines = TraceCapture::lines();
    run.ops = r.link.ops;
    run.sent = r.link.sentBytes();
    return run;
}

} // namespace

class TestTraceLines : public QObject {
    Q_OBJECT
private slots:
    void everyFrameBothWays()
    {
        const Run run = openReadAndUpload(true);
        const QString sumHex = QString::asprintf("%02X", run.blockSum);
        const QString sum = "0x" + sumHex;
        QCOMPARE(run.lines, QStringList({
            "       0 ms -> A1 04 4B 6F 72 76 | handshake",
            "     500 ms -> A6 01 20 | disk-size query",
            "     503 ms <- 20 08 10 04 00 02 | disk sizes",
            "    1503 ms -> A6 01 18 | read config",
            "    1523 ms <- 18 00 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 | config record",
            "    3528 ms -> A3 01 01 | image start, disk 1",
            "    3532 ms <- A3 | acknowledgement 0xA3",
            "    3532 ms -> A4 00 4D 46 44 20 69 6D 61 67 65 20 62 6C 6F 63 \u2026 (1026 bytes) | image block 1",
            "    3544 ms <- A4 " + sumHex + " | acknowledgement 0xA4 checksum " + sum + " (block sum " + sum + ")",
        }));
        QVERIFY(run.linkPutBack);
    }

    // Off, the trace says nothing; on or off, the unit gets the same bytes through the same calls.
    void offSaysNothingAndWireIsTheSame()
    {
        const Run off = openReadAndUpload(false);
        const Run on = openReadAndUpload(true);
        QCOMPARE(off.lines, QStringList());
        QVERIFY(!off.ops.isEmpty());
        QCOMPARE(on.ops, off.ops);
        QCOMPARE(on.sent, off.sent);
        QCOMPARE(on.sent.size(), 6 + 3 + 3 + 3 + 1026);
    }
};

QTEST_GUILESS_MAIN(TestTraceLines)
#include "test_trace_lines.moc"
