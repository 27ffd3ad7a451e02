// What overwrites the unit is asked about first: on a terminal the tool names the port and what
// changes and waits for "y"; without a terminal it needs --yes. Either way a "no" sends nothing,
// not even the handshake, but for a restore on a terminal, which opens the session before it asks
// so as to warn of a backup from a unit with other disks: there a "no" sends the opening alone.
// Reading never asks. Run through the real tool on a real pseudo-terminal
// against the simulated unit, with the unit's own log of the frames it got.
#include "mfd_process.h"
#include "sim_process.h"
#include "terminal_run.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace mfd::test;

namespace {

// The session's opening: the handshake and the disk-size query, which change nothing on the unit.
const QStringList Opening{QStringLiteral("A1 04 4B 6F 72 76"), QStringLiteral("A6 01 20")};
// On a terminal, write and restore read the records they would change before they ask: the
// configuration's, the extra coding's and the gearbox's reads.
const QStringList ReadGearbox{QStringLiteral("A6 01 24")};
const QStringList ReadAll{QStringLiteral("A6 01 18"), QStringLiteral("A6 01 17"), QStringLiteral("A6 01 24")};

// mfd run on a terminal, its question answered yes or no.
TerminalRun answeredOnTerminal(const QStringList &args, bool yes)
{
    TerminalOptions terminal;
    terminal.answers = {{"Proceed? [y/N] ", yes ? "y\n" : "n\n"}};
    return runMfdOnTerminal(args, terminal);
}

bool anyFrameStartsWith(const QStringList &frames, const QString &prefix)
{
    for (const QString &f : frames)
        if (f.startsWith(prefix))
            return true;
    return false;
}

} // namespace

class TestCliConfirm : public QObject {
    Q_OBJECT
    QTemporaryDir files_;

private slots:
    void initTestCase()
    {
        // A gearbox document and a backup as the tool writes them, and an image.
        SimProcess sim({QStringLiteral("--quiet")});
        QVERIFY(sim.started());
        QCOMPARE(runMfd({"--port", sim.port(), "read", "gearbox", "-o", files_.filePath("gearbox.json")}).status, 0);
        QCOMPARE(runMfd({"--port", sim.port(), "backup", files_.filePath("backup.json")}).status, 0);
        QFile image(files_.filePath("image.bin"));
        QVERIFY(image.open(QIODevice::WriteOnly));
        image.write(QByteArray(3000, '\x5A'));
    }

    void overwritingAsksFirst_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("frame"); // how the command's frame starts, in the unit's log
        QTest::addColumn<QString>("mode");  // "terminal n", "terminal y", "no terminal", "--yes"
        const QString dir = files_.path();
        struct Command {
            const char *name;
            QStringList args;
            const char *change;
            const char *frame;
        };
        const Command commands[] = {
            {"reset-service-records", {"send", "reset-service-records"}, "the service records", "A6 01 37"},
            {"wipe-system-sector", {"send", "wipe-system-sector"}, "the system sector", "A6 01 10"},
            {"reset-all-bc", {"send", "reset-all-bc"}, "the trip computer's values (Reset all BC)", "A6 01 28"},
            {"write", {"write", "gearbox", dir + "/gearbox.json"}, "the gearbox record", "A6 0D 23"},
            {"restore", {"restore", dir + "/backup.json"}, "the configuration, extra coding and gearbox records", "A6 1B 16"},
            {"gamma", {"gamma", "preset", "hx8375b"}, "the display's gamma table", "A6 0D 1E"},
            {"upload-image", {"upload-image", dir + "/image.bin", "--disk", "1"}, "flash disk 1", "A3 01 01"},
        };
        for (const Command &c : commands)
            for (const char *mode : {"terminal n", "terminal y", "no terminal", "--yes"})
                QTest::addRow("%s, %s", c.name, mode) << c.args << c.change << c.frame << mode;
    }
    void overwritingAsksFirst()
    {
        QFETCH(QStringList, command);
        QFETCH(QString, change);
        QFETCH(QString, frame);
        QFETCH(QString, mode);
#ifdef MFD_PORTABLE_PLATFORM
        if (mode.startsWith(QLatin1String("terminal")))
            QSKIP("the portable build cannot tell a terminal: it asks nothing and needs --yes");
#endif
        SimProcess sim({QStringLiteral("--hex"), QStringLiteral("--quiet")});
        QVERIFY(sim.started());
        const QStringList args = QStringList{"--port", sim.port()} + command;
        const QString said = QStringLiteral("this overwrites %1 on the unit at %2").arg(change, sim.port());
        int status = -1;
        QString shown;
        if (mode.startsWith(QLatin1String("terminal"))) {
            const TerminalRun r = answeredOnTerminal(args, mode.endsWith('y'));
            status = r.status;
            shown = QString::fromUtf8(r.screen);
            QVERIFY2(shown.contains(said + QStringLiteral(".\r\n")), qPrintable(shown));
        } else {
            const MfdRun r = runMfd(mode == QLatin1String("--yes") ? QStringList{"--yes"} + args : args);
            status = r.status;
            shown = r.err;
            if (mode == QLatin1String("no terminal"))
                QVERIFY2(shown.contains(said + QStringLiteral(": give --yes")), qPrintable(shown));
        }
        const bool go = mode == QLatin1String("terminal y") || mode == QLatin1String("--yes");
        QVERIFY2(status == (go ? 0 : 2), qPrintable(shown));
        if (go) {
            QVERIFY(sim.waitForFrames(3));
            QTRY_VERIFY2(anyFrameStartsWith(sim.frames(), frame), qPrintable(sim.frames().join('\n')));
        } else if (mode == QLatin1String("terminal n") && (command.first() == QLatin1String("restore") || command.first() == QLatin1String("write"))) {
            QVERIFY2(shown.contains(QLatin1String("nothing was written; the unit was only read")), qPrintable(shown));
            QTest::qWait(200);
            QCOMPARE(sim.frames(), Opening + (command.first() == QLatin1String("write") ? ReadGearbox : ReadAll));
        } else {
            QVERIFY2(shown.contains(QLatin1String("nothing was sent")), qPrintable(shown));
            QTest::qWait(200);
            QCOMPARE(sim.frames(), QStringList()); // the port was never opened
        }
    }

    // On a terminal, each field that would change is shown, old → new, before the question, from
    // reads of the unit; a "no" then leaves the unit as it was.
    void changesShownBeforeTheQuestion_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("write gearbox")
            << QStringList{"write", "gearbox"}
            << QByteArray(R"({"format": 1, "kind": "gearbox", "gearbox": {"gears": [100, 60, 40, 33, 28, 20]}})")
            << QStringList{"gearbox: gears: [90,60,40,33,28,24] → [100,60,40,33,28,20]"};
        // Bytes past the page's edits are shown as they are, as they will go out.
        QTest::newRow("write gearbox, bytes past the edits")
            << QStringList{"write", "gearbox"}
            << QByteArray(R"({"format": 1, "kind": "gearbox", "gearbox": {"gears": [0, 60, 40, 33, 28, 255],)"
                          R"( "bytes": "00 3C 28 21 1C FF"}})")
            << QStringList{"gearbox: gears: [90,60,40,33,28,24] → [0,60,40,33,28,255]"};
        QTest::newRow("restore, one record unchanged")
            << QStringList{"restore"}
            << QByteArray(R"({"format": 1, "kind": "gearbox", "gearbox": {"gears": [90, 60, 40, 33, 28, 24]}})")
            << QStringList{"gearbox: the unit holds these values already"};
    }
    void changesShownBeforeTheQuestion()
    {
        QFETCH(QStringList, command);
        QFETCH(QByteArray, document);
        QFETCH(QStringList, shown);
#ifdef MFD_PORTABLE_PLATFORM
        QSKIP("the portable build cannot tell a terminal: it asks nothing and needs --yes");
#endif
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("edited.json"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(document);
        f.close();
        SimProcess sim({QStringLiteral("--hex"), QStringLiteral("--quiet")});
        QVERIFY(sim.started());
        const TerminalRun r = answeredOnTerminal(QStringList{"--port", sim.port()} + command + QStringList{file}, false);
        const QString screen = QString::fromUtf8(r.screen);
        const qsizetype question = screen.indexOf(QLatin1String("Proceed?"));
        QVERIFY2(question > 0, qPrintable(screen));
        for (const QString &line : shown)
            QVERIFY2(screen.left(question).contains(QStringLiteral("mfd: ") + line + QStringLiteral("\r\n")), qPrintable(screen));
        QCOMPARE(r.status, 2);
        QTest::qWait(200);
        QCOMPARE(sim.frames(), Opening + ReadGearbox);
    }

    // A backup from a unit whose flash disks differ is likely another unit's: restore says so,
    // naming both, before its question (the records are no disk's, so it goes on when told to),
    // and in its --json report. The card's size is no unit's, and a document of one record has
    // no disks: neither is warned of.
    void restoreWarnsOfOtherDisks_data()
    {
        QTest::addColumn<QString>("backupDisks"); // the unit the document was saved from
        QTest::addColumn<QString>("unitDisks");
        QTest::addColumn<QString>("document");    // "backup", or one record: "gearbox"
        QTest::addColumn<QString>("mode");        // "terminal y", "terminal n", "--yes --json"
        QTest::addColumn<bool>("warned");
        QTest::newRow("other disks, on a terminal, yes") << "64,0,0,0" << "128,0,0,0" << "backup" << "terminal y" << true;
        QTest::newRow("other disks, on a terminal, no") << "64,0,0,0" << "128,0,0,0" << "backup" << "terminal n" << true;
        QTest::newRow("other disks, --yes --json") << "8,16,4,0" << "8,16,4,2" << "backup" << "--yes --json" << true;
        QTest::newRow("the same disks") << "8,16,4,0" << "8,16,4,0" << "backup" << "terminal y" << false;
        QTest::newRow("one record from other disks") << "64,0,0,0" << "128,0,0,0" << "gearbox" << "terminal y" << false;
    }
    void restoreWarnsOfOtherDisks()
    {
        QFETCH(QString, backupDisks);
        QFETCH(QString, unitDisks);
        QFETCH(QString, document);
        QFETCH(QString, mode);
        QFETCH(bool, warned);
#ifdef MFD_PORTABLE_PLATFORM
        if (mode.startsWith(QLatin1String("terminal")))
            QSKIP("the portable build cannot tell a terminal: it asks nothing and needs --yes");
#endif
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("saved.json"));
        {
            SimProcess from({QStringLiteral("--quiet"), QStringLiteral("--disks"), backupDisks});
            QVERIFY(from.started());
            const QStringList save = document == QLatin1String("backup") ? QStringList{"backup", file}
                                                                         : QStringList{"read", document, "-o", file};
            QCOMPARE(runMfd(QStringList{"--port", from.port()} + save).status, 0);
        }
        SimProcess sim({QStringLiteral("--hex"), QStringLiteral("--quiet"), QStringLiteral("--disks"), unitDisks});
        QVERIFY(sim.started());
        const QStringList args{"--port", sim.port(), "restore", file};
        const QString warning = QStringLiteral("the backup came from a unit with disks %1 MB; this unit has %2 MB")
                                    .arg(QString(backupDisks).replace(',', ", "), QString(unitDisks).replace(',', ", "));
        int status = -1;
        QString shown;
        if (mode.startsWith(QLatin1String("terminal"))) {
            const TerminalRun r = answeredOnTerminal(args, mode.endsWith('y'));
            status = r.status;
            shown = QString::fromUtf8(r.screen);
            const qsizetype question = shown.indexOf(QLatin1String("Proceed?"));
            QVERIFY2(question > 0, qPrintable(shown));
            QCOMPARE(shown.left(question).contains(QStringLiteral("mfd: warning: ") + warning), warned);
        } else {
            const MfdRun r = runMfd(mode.split(' ') + args);
            status = r.status;
            shown = r.err;
            QCOMPARE(shown.contains(QStringLiteral("mfd: warning: ") + warning), warned);
            const QJsonObject report = QJsonDocument::fromJson(r.out.toUtf8()).object();
            QCOMPARE(report[QStringLiteral("warnings")].toArray(), QJsonArray{warning});
            QCOMPARE(report[QStringLiteral("errors")].toArray(), QJsonArray());
        }
        QVERIFY2(!shown.contains(QLatin1String("warning:")) || warned, qPrintable(shown));
        if (mode == QLatin1String("terminal n")) {
            QCOMPARE(status, 2);
            QTest::qWait(200);
            QCOMPARE(sim.frames(), Opening + ReadAll);
        } else {
            // A warning stops nothing: the records went and were read back.
            QVERIFY2(status == 0, qPrintable(shown));
            QVERIFY(sim.waitForFrames(4));
            QTRY_VERIFY2(anyFrameStartsWith(sim.frames(), QStringLiteral("A6 0D 23")), qPrintable(sim.frames().join('\n')));
        }
    }

    // Keys typed before the question showed (a "y" and Enter while the tool started) never answer
    // it: only what is typed after it does.
    void typedAheadNeverAnswers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("status");
        QTest::newRow("no after y typed ahead") << QByteArray("n\n") << 2;
        QTest::newRow("yes after y typed ahead") << QByteArray("y\n") << 0;
    }
    void typedAheadNeverAnswers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
#ifdef MFD_PORTABLE_PLATFORM
        QSKIP("the portable build cannot tell a terminal: it asks nothing and needs --yes");
#endif
        SimProcess sim({QStringLiteral("--hex"), QStringLiteral("--quiet")});
        QVERIFY(sim.started());
        TerminalOptions terminal;
        terminal.typedAhead = "y\n";
        terminal.answers = {{"Proceed? [y/N] ", answer}};
        const TerminalRun r = runMfdOnTerminal({"--port", sim.port(), "send", "reset-all-bc"}, terminal);
        const QString shown = QString::fromUtf8(r.screen);
        QVERIFY2(r.status == status, qPrintable(shown));
        if (status == 0) {
            QVERIFY(sim.waitForFrames(3));
            QTRY_VERIFY2(anyFrameStartsWith(sim.frames(), QStringLiteral("A6 01 28")), qPrintable(sim.frames().join('\n')));
        } else {
            QVERIFY2(shown.contains(QLatin1String("nothing was sent")), qPrintable(shown));
            QTest::qWait(200);
            QCOMPARE(sim.frames(), QStringList());
        }
    }

    // Reading and info overwrite nothing: they never ask, on a terminal or not.
    void readingNeverAsks_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::newRow("info") << QStringList{"info"};
        QTest::newRow("read config") << QStringList{"read", "config"};
        QTest::newRow("send key-plus") << QStringList{"send", "key-plus"};
    }
    void readingNeverAsks()
    {
        QFETCH(QStringList, command);
        SimProcess sim({QStringLiteral("--quiet")});
        QVERIFY(sim.started());
        const TerminalRun r = runMfdOnTerminal(QStringList{"--port", sim.port()} + command);
        QCOMPARE(r.status, 0);
        QVERIFY2(!r.screen.contains("Proceed?"), r.screen.constData());
    }

    // The unit has no flash disk check; the name that would have reset the service records says so.
    void noFlashDiskCheck()
    {
        SimProcess sim({QStringLiteral("--hex"), QStringLiteral("--quiet")});
        QVERIFY(sim.started());
        const MfdRun r = runMfd({"--yes", "--port", sim.port(), "send", "check-flash-disk"});
        QCOMPARE(r.status, 2);
        QVERIFY2(r.err.contains(QLatin1String("the unit has no flash disk check")) &&
                     r.err.contains(QLatin1String("'mfd send reset-service-records'")),
                 qPrintable(r.err));
        QTest::qWait(200);
        QCOMPARE(sim.frames(), QStringList());
    }
};

QTEST_MAIN(TestCliConfirm)
#include "test_cli_confirm.moc"
