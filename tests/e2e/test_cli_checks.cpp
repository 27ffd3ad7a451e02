// Checks before and after: `write` reads the record back and compares it, as `restore` does,
// unless --no-verify; --dry-run checks the command line and any document and prints the frames
// the command would send, without opening a port. Run through the real tool against the
// simulated unit, with the unit's own log of the frames it got.
#include "mfd_process.h"
#include "sim_process.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace mfd::test;

namespace {

// The frames of a dry run's output without their times: "A6 01 17 | read extra coding".
QStringList framesOf(const QString &out)
{
    static const QRegularExpression time(QStringLiteral("^ *[0-9]+ ms -> "));
    QStringList frames;
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QString frame = line;
        if (frame.contains(time))
            frames << frame.remove(time);
        else
            frames << QStringLiteral("not a frame: ") + line;
    }
    return frames;
}

} // namespace

class TestCliChecks : public QObject {
    Q_OBJECT
    QTemporaryDir files_;

    QString file(const char *name) const { return files_.filePath(QString::fromLatin1(name)); }

private slots:
    void initTestCase()
    {
        // The unit's extra coding as the tool saves it, gears the simulated unit does not hold,
        // a 3000-byte image and a document that is no document.
        SimProcess sim({QStringLiteral("--quiet")});
        QVERIFY(sim.started());
        QCOMPARE(runMfd({"--port", sim.port(), "read", "extra", "-o", file("extra.json")}).status, 0);
        const auto put = [this](const char *name, const QByteArray &bytes) {
            QFile f(file(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        put("gears.json", R"({"format": 1, "kind": "gearbox", "gearbox": {"gears": [100, 70, 50, 40, 30, 20]}})");
        put("image.bin", QByteArray(3000, '\x5A'));
        put("broken.json", "{ nope");
    }

    // What the unit got, what the tool said and its status, for a unit that keeps what it is
    // given and for one that takes the save and keeps its own record.
    void writeReadsBack_data()
    {
        QTest::addColumn<QStringList>("simOptions");
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QStringList>("frames"); // after the session's opening
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said");
        const QString gears = QStringLiteral("A6 0D 23 64 00 46 00 32 00 28 00 1E 00 14 00");
        // The first read is the record as the unit held it, kept before the save.
        QTest::newRow("gearbox, read back")
            << QStringList{} << QStringList{"write", "gearbox", file("gears.json")}
            << QStringList{"A6 01 24", gears, "A6 01 24"} << 0 << "written and read back: gearbox";
        QTest::newRow("gearbox, --no-verify")
            << QStringList{} << QStringList{"--no-verify", "write", "gearbox", file("gears.json")}
            << QStringList{"A6 01 24", gears} << 0 << "written, not read back: gearbox";
        QTest::newRow("gearbox, --no-keep")
            << QStringList{} << QStringList{"--no-keep", "write", "gearbox", file("gears.json")}
            << QStringList{gears, "A6 01 24"} << 0 << "written and read back: gearbox";
        QTest::newRow("gearbox, locked unit")
            << QStringList{"--locked"} << QStringList{"write", "gearbox", file("gears.json")}
            << QStringList{"A6 01 24", gears, "A6 01 24"} << 1
            << "read back differs from what was written: gearbox: gears: written [100,70,50,40,30,20], read back [";
        QTest::newRow("extra, read back") << QStringList{} << QStringList{"write", "extra", file("extra.json")}
                                          << QStringList{"A6 01 17", "A6 09 15", "A6 01 17"} << 0
                                          << "written and read back: extra";
    }
    void writeReadsBack()
    {
        QFETCH(QStringList, simOptions);
        QFETCH(QStringList, command);
        QFETCH(QStringList, frames);
        QFETCH(int, status);
        QFETCH(QString, said);
        SimProcess sim(simOptions + QStringList{QStringLiteral("--hex"), QStringLiteral("--quiet")});
        QVERIFY(sim.started());
        const MfdRun r = runMfd(QStringList{"--yes", "--port", sim.port()} + command);
        QVERIFY2(r.status == status, qPrintable(r.err));
        QVERIFY2((status == 0 ? r.out : r.err).contains(said), qPrintable(r.out + r.err));
        QVERIFY(sim.waitForFrames(2 + int(frames.size())));
        QTest::qWait(100);
        const QStringList got = sim.frames().mid(2);
        QCOMPARE(got.size(), frames.size());
        for (qsizetype i = 0; i < frames.size(); ++i)
            QVERIFY2(got[i].startsWith(frames[i]), qPrintable(got[i] + QStringLiteral(" / ") + frames[i]));
    }

    // A dry run prints every frame the command would send and nothing else on standard output; the
    // unit on the port named hears nothing, and nothing is asked.
    void dryRunPrintsTheFrames_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QStringList>("frames"); // after the handshake and the disk-size query
        QTest::addColumn<int>("status");
        QTest::newRow("send brightness 60") << QStringList{"send", "brightness", "60"}
                                            << QStringList{"A6 02 32 3C | brightness 60"} << 0;
        QTest::newRow("wipe, without --yes or a terminal")
            << QStringList{"send", "wipe-system-sector"} << QStringList{"A6 01 10 | wipe system sector"} << 0;
        QTest::newRow("write gearbox")
            << QStringList{"write", "gearbox", file("gears.json")}
            << QStringList{"A6 0D 23 64 00 46 00 32 00 28 00 1E 00 14 00 | save gearbox", "A6 01 24 | read gearbox"} << 0;
        QTest::newRow("write gearbox --no-verify")
            << QStringList{"--no-verify", "write", "gearbox", file("gears.json")}
            << QStringList{"A6 0D 23 64 00 46 00 32 00 28 00 1E 00 14 00 | save gearbox"} << 0;
        QTest::newRow("write extra: read first, then read back")
            << QStringList{"write", "extra", file("extra.json")}
            << QStringList{"A6 01 17 | read extra coding", "save extra coding", "A6 01 17 | read extra coding"} << 0;
        QTest::newRow("upload-image")
            << QStringList{"upload-image", file("image.bin"), "--disk", "1"}
            << QStringList{"A3 01 01 | image start, disk 1", "image block 1", "image block 2", "image block 3"} << 0;
        QTest::newRow("a broken document") << QStringList{"write", "gearbox", file("broken.json")} << QStringList{} << 2;
        QTest::newRow("an argument out of range") << QStringList{"send", "brightness", "101"} << QStringList{} << 2;
    }
    void dryRunPrintsTheFrames()
    {
        QFETCH(QStringList, command);
        QFETCH(QStringList, frames);
        QFETCH(int, status);
        SimProcess sim({QStringLiteral("--hex"), QStringLiteral("--quiet")});
        QVERIFY(sim.started());
        const MfdRun r = runMfd(QStringList{"--dry-run", "--port", sim.port()} + command);
        QVERIFY2(r.status == status, qPrintable(r.err));
        QVERIFY2(!r.err.contains(QLatin1String("Proceed?")), qPrintable(r.err));
        const QStringList got = framesOf(r.out);
        if (status != 0) {
            QCOMPARE(got, QStringList());
        } else {
            QVERIFY2(r.err.contains(QLatin1String("dry run: no port was opened and nothing was sent")), qPrintable(r.err));
            QCOMPARE(got.size(), frames.size() + 2);
            QCOMPARE(got[0], QStringLiteral("A1 04 4B 6F 72 76 | handshake"));
            QCOMPARE(got[1], QStringLiteral("A6 01 20 | disk-size query"));
            for (qsizetype i = 0; i < frames.size(); ++i)
                QVERIFY2(got[i + 2] == frames[i] || got[i + 2].endsWith(QStringLiteral("| ") + frames[i]),
                         qPrintable(got[i + 2] + QStringLiteral(" / ") + frames[i]));
        }
        QTest::qWait(200);
        QCOMPARE(sim.frames(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestCliChecks)
#include "test_cli_checks.moc"
