// Output that fits where it goes: on a terminal one progress line, redrawn a few times a second
// and never wider than the terminal, that no other line runs into; to a pipe, plain lines as
// they happen; a closed standard output never stops a transfer; a line that says what a command
// did; and --json one document for every command, its failures too. Run through the real tool against the paced simulated unit.
#include "mfd_process.h"
#include "sim_process.h"
#include "terminal_run.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace mfd::test;

namespace {

// Three files of 20 000 bytes: 80 data frames each.
void writeBatch(const QString &dir)
{
    for (const char *name : {"a.bin", "b.bin", "c.bin"}) {
        QFile f(dir + QLatin1Char('/') + QLatin1String(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(20000, name[0]));
    }
}

// What stands on each line of the terminal once its carriage returns and clears have acted:
// the text written after the last carriage return of each line, and every text a carriage
// return or a newline ended (each drawing of the progress line).
struct Screen {
    QStringList drawings;
    QStringList lines;
};
Screen screenOf(const QByteArray &bytes)
{
    Screen s;
    // The terminal ends each line with "\r\n".
    const QString text = QString::fromUtf8(bytes).remove(QStringLiteral("\x1b[K")).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QStringList pieces = line.split(QLatin1Char('\r'));
        for (const QString &p : pieces)
            if (!p.isEmpty())
                s.drawings << p;
        s.lines << pieces.last();
    }
    return s;
}

} // namespace

class TestCliOutput : public QObject {
    Q_OBJECT
    QTemporaryDir batch_;

private slots:
    void initTestCase() { writeBatch(batch_.path()); }

    // A narrow terminal: each drawing of the progress line fits it, says which file of the batch
    // is under way and the batch's time left, and there are few of them (240 frames are
    // acknowledged); with --trace every trace line stands at the start of a line of its own.
    void terminalGetsOneLineThatFits_data()
    {
        QTest::addColumn<bool>("trace");
        QTest::newRow("progress") << false;
        QTest::newRow("progress and trace") << true;
    }
    void terminalGetsOneLineThatFits()
    {
        QFETCH(bool, trace);
#ifdef MFD_PORTABLE_PLATFORM
        QSKIP("the portable build cannot tell a terminal: it writes plain lines");
#endif
        SimProcess sim({QStringLiteral("--quiet"), QStringLiteral("--baud"), QStringLiteral("921600")});
        QVERIFY(sim.started());
        TerminalOptions terminal;
        terminal.columns = 50;
        const TerminalRun r = runMfdOnTerminal((trace ? QStringList{"--trace"} : QStringList{})
                                               + QStringList{"--port", sim.port(), "upload-sd", batch_.path()},
                                               terminal);
        QVERIFY2(r.status == 0, r.screen.constData());
        const Screen screen = screenOf(r.screen);
        QStringList progress;
        for (const QString &d : screen.drawings)
            if (d.startsWith(QLatin1String("file ")) || d.contains(QLatin1String(" B/s ")) || d.contains(QLatin1String("% - ")))
                progress << d;
        QVERIFY2(!progress.isEmpty(), r.screen.constData());
        for (const QString &d : progress)
            QVERIFY2(d.size() < terminal.columns, qPrintable(d));
        QVERIFY2(progress.filter(QStringLiteral("file 2 of 3  b.bin")).size() > 0, qPrintable(progress.join('\n')));
        QVERIFY2(progress.filter(QStringLiteral("batch")).size() > 0 || !trace, qPrintable(progress.join('\n')));
        if (!trace)
            QVERIFY2(progress.size() < 60, qPrintable(QString::number(progress.size())));
        static const QRegularExpression traceStart(QStringLiteral("^ *[0-9]+ ms (->|<-) "));
        for (const QString &line : screen.lines)
            if (line.contains(QLatin1String(" ms -> ")) || line.contains(QLatin1String(" ms <- ")))
                QVERIFY2(traceStart.match(line).hasMatch(), qPrintable(line));
        QVERIFY2(screen.lines.filter(QRegularExpression(QStringLiteral("^3 of 3 files written, 60000 bytes in "))).size() == 1,
                 r.screen.constData());
    }

    // Each drawing of the progress line fits the terminal and shows the file's percentage however
    // long its name, which is cut in its middle to the room left; the batch's time left is never
    // less than the file's. Two files of 20 000 bytes at 230400 baud: about a second each.
    void progressLineKeepsThePercentage_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("name"); // each file's name, before its number and ".bin"
        QTest::addColumn<bool>("cut");     // the name cannot show whole
        QTest::newRow("40 columns, long names") << 40 << "logo-for-the-instrument-cluster-screen-" << true;
        QTest::newRow("80 columns, short names") << 80 << "" << false;
    }
    void progressLineKeepsThePercentage()
    {
        QFETCH(int, columns);
        QFETCH(QString, name);
        QFETCH(bool, cut);
#ifdef MFD_PORTABLE_PLATFORM
        QSKIP("the portable build cannot tell a terminal: it writes plain lines");
#endif
        QTemporaryDir folder;
        for (const char *n : {"1", "2"}) {
            QFile f(folder.filePath(name + QLatin1String(n) + QStringLiteral(".bin")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(20000, n[0]));
        }
        SimProcess sim({QStringLiteral("--quiet"), QStringLiteral("--baud"), QStringLiteral("230400")});
        QVERIFY(sim.started());
        TerminalOptions terminal;
        terminal.columns = columns;
        const TerminalRun r = runMfdOnTerminal({"--port", sim.port(), "upload-sd", folder.path()}, terminal);
        QVERIFY2(r.status == 0, r.screen.constData());
        static const QRegularExpression percent(QStringLiteral("  [0-9]{1,3}%(  | - |$)"));
        static const QRegularExpression fileLeft(QStringLiteral("% - ([0-9]+):([0-9]{2}) left"));
        static const QRegularExpression batchLeft(QStringLiteral("batch ([0-9]+):([0-9]{2}) left"));
        const auto seconds = [](const QRegularExpressionMatch &m) { return m.captured(1).toInt() * 60 + m.captured(2).toInt(); };
        int drawings = 0, compared = 0;
        for (const QString &d : screenOf(r.screen).drawings) {
            if (!d.startsWith(QLatin1String("file ")))
                continue; // a line of its own, not the progress line
            ++drawings;
            QVERIFY2(d.size() < columns, qPrintable(d));
            QVERIFY2(percent.match(d).hasMatch(), qPrintable(d));
            QVERIFY2(d.contains(QStringLiteral(".bin  ")), qPrintable(d));
            QCOMPARE(d.contains(QChar(0x2026)), cut);
            const QRegularExpressionMatch file = fileLeft.match(d), batch = batchLeft.match(d);
            if (file.hasMatch() && batch.hasMatch()) {
                ++compared;
                QVERIFY2(seconds(batch) >= seconds(file), qPrintable(d));
            }
        }
        QVERIFY2(drawings > 2, r.screen.constData());
        QVERIFY2(cut || compared > 0, r.screen.constData());
    }

    // A command that sends or saves and says nothing else says in a line what it did, as its
    // result; with --json its report says it instead.
    void successSaysWhatWasDone_data()
    {
        QTest::addColumn<QStringList>("command"); // %1: a folder to save in
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("field"); // of the --json report, as "key=value"
        QTest::newRow("send with an argument") << QStringList{"send", "brightness", "60"} << "sent: brightness 60\n"
                                               << "sent=brightness";
        QTest::newRow("send") << QStringList{"send", "kl15-on"} << "sent: kl15-on\n" << "sent=kl15-on";
        QTest::newRow("gamma") << QStringList{"gamma", "preset", "ili9481"} << "gamma table sent\n" << "sent=gamma table";
        QTest::newRow("backup") << QStringList{"backup", "%1/car.json"} << "backed up to %1/car.json\n"
                                << "savedTo=%1/car.json";
    }
    void successSaysWhatWasDone()
    {
        QFETCH(QStringList, command);
        QFETCH(QString, said);
        QFETCH(QString, field);
        QTemporaryDir dir;
        for (QString &word : command)
            word.replace(QLatin1String("%1"), dir.path());
        said.replace(QLatin1String("%1"), dir.path());
        field.replace(QLatin1String("%1"), dir.path());
        SimProcess sim({QStringLiteral("--quiet")});
        QVERIFY(sim.started());
        const MfdRun words = runMfd(QStringList{"--yes", "--port", sim.port()} + command);
        QVERIFY2(words.status == 0, qPrintable(words.err));
        QCOMPARE(words.out, said);
        QVERIFY2(!words.err.contains(said), qPrintable(words.err));
        const MfdRun json = runMfd(QStringList{"--json", "--yes", "--port", sim.port()} + command);
        QVERIFY2(json.status == 0, qPrintable(json.err));
        const QJsonObject report = QJsonDocument::fromJson(json.out.toUtf8()).object();
        QCOMPARE(report[field.section('=', 0, 0)].toString(), field.section('=', 1));
        QCOMPARE(report[QStringLiteral("status")].toInt(-1), 0);
    }

    // Standard output to a pipe (`mfd ... > log`): the terminal still shows the progress, the pipe
    // gets the summary alone.
    void resultsToAPipeProgressToTheTerminal()
    {
#ifdef MFD_PORTABLE_PLATFORM
        QSKIP("the portable build cannot tell a terminal: it writes plain lines");
#endif
        SimProcess sim({QStringLiteral("--quiet")});
        QVERIFY(sim.started());
        TerminalOptions terminal;
        terminal.outputToPipe = true;
        const TerminalRun r = runMfdOnTerminal({"--port", sim.port(), "upload-sd", batch_.path()}, terminal);
        QCOMPARE(r.status, 0);
        QVERIFY2(r.screen.contains("c.bin  100%"), r.screen.constData());
        QVERIFY2(r.piped.startsWith("3 of 3 files written, 60000 bytes in ") && r.piped.count('\n') == 1, r.piped.constData());
    }

    // A reader that has gone (`mfd ... | head -0`) stops nothing: every file arrives whole.
    void closedOutputStopsNothing()
    {
        SimProcess sim({QStringLiteral("--quiet")});
        QVERIFY(sim.started());
        TerminalOptions terminal;
        terminal.outputToPipe = true;
        terminal.closedPipe = true;
        const TerminalRun r = runMfdOnTerminal({"--port", sim.port(), "upload-sd", batch_.path()}, terminal);
        QVERIFY2(r.status == 0, qPrintable(QStringLiteral("status %1, signal %2").arg(r.status).arg(r.signal)));
        for (const char *name : {"a.bin", "b.bin", "c.bin"})
            QCOMPARE(sim.stored(QStringLiteral("sd/") + QLatin1String(name)), QByteArray(20000, name[0]));
    }

    // No terminal: standard error gets a plain line per tenth of each file, as it happens (the
    // first comes while the tool still runs), and no carriage return.
    void plainLinesAsTheyHappen()
    {
        SimProcess sim({QStringLiteral("--quiet"), QStringLiteral("--baud"), QStringLiteral("921600")});
        QVERIFY(sim.started());
        QProcess p;
        p.start(QStringLiteral(MFD_CLI_BINARY), {"--port", sim.port(), "upload-sd", batch_.path()});
        QByteArray err;
        while (!err.contains("a.bin 10% ") && p.waitForReadyRead(10000))
            err += p.readAllStandardError();
        QVERIFY2(err.contains("a.bin 10% 2000 of 20000 bytes"), err.constData());
        QCOMPARE(p.state(), QProcess::Running);
        QVERIFY(p.waitForFinished(60000));
        err += p.readAllStandardError();
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(!err.contains('\r'));
        QCOMPARE(err.count(" of 20000 bytes "), 33); // 0%, 10% ... 100% of each file
    }

    // --json: one document on standard output for every command, however it ended.
    void jsonForEveryCommand_data()
    {
        QTest::addColumn<QStringList>("simOptions");
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("field"); // that the document holds, as "key=value" for a text
        QTest::newRow("send") << QStringList{} << QStringList{"send", "brightness", "60"} << 0 << "sent=brightness";
        QTest::newRow("upload, a file refused") << QStringList{"--corrupt-ack", "1"} << QStringList{"upload-sd", batch_.path()} << 5
                                                << "files";
        QTest::newRow("gamma preset") << QStringList{} << QStringList{"gamma", "preset", "hx8375b"} << 0
                                                << "command=gamma";
        QTest::newRow("silent unit") << QStringList{"--silent"} << QStringList{"info"} << 4 << "errors";
        QTest::newRow("unknown command") << QStringList{} << QStringList{"frobnicate"} << 2 << "errors";
        QTest::newRow("info") << QStringList{} << QStringList{"info"} << 0 << "disk1";
        QTest::newRow("ports") << QStringList{} << QStringList{"ports"} << 0 << "ports";
        QTest::newRow("a command given too little") << QStringList{} << QStringList{"backup"} << 2 << "errors";
        QTest::newRow("an argument out of range") << QStringList{} << QStringList{"send", "brightness", "101"} << 2 << "errors";
    }
    void jsonForEveryCommand()
    {
        QFETCH(QStringList, simOptions);
        QFETCH(QStringList, command);
        QFETCH(int, status);
        QFETCH(QString, field);
        SimProcess sim(simOptions + QStringList{QStringLiteral("--quiet")});
        QVERIFY(sim.started());
        const MfdRun r = runMfd(QStringList{"--json", "--yes", "--timeout", "500", "--port", sim.port()} + command);
        QCOMPARE(r.status, status);
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(r.out.toUtf8(), &error);
        QVERIFY2(error.error == QJsonParseError::NoError && doc.isObject(), qPrintable(r.out));
        const QJsonObject o = doc.object();
        QCOMPARE(o[QStringLiteral("status")].toInt(-1), status);
        if (field.contains(QLatin1Char('=')))
            QCOMPARE(o[field.section('=', 0, 0)].toString(), field.section('=', 1));
        else
            QVERIFY2(o.contains(field), qPrintable(r.out));
        if (status != 0)
            QVERIFY2(!o[QStringLiteral("errors")].toArray().isEmpty(), qPrintable(r.out));
        // The errors as said, without the usage and the help the terminal is shown besides.
        for (const QJsonValue &e : o[QStringLiteral("errors")].toArray())
            QVERIFY2(!e.toString().contains(QLatin1String("Usage")) && !e.toString().contains(QLatin1String("Try '"))
                         && !e.toString().contains(QLatin1Char('\n')),
                     qPrintable(r.out));
        if (field == QLatin1String("files")) {
            // Each file with its outcome; the refused one with the unit's disagreement.
            const QJsonArray files = o[field].toArray();
            QCOMPARE(files.size(), 3);
            QCOMPARE(files[0].toObject()[QStringLiteral("outcome")].toString(), QStringLiteral("failed"));
            QVERIFY(files[0].toObject()[QStringLiteral("reason")].toString().contains(QLatin1String("checksum")));
            QCOMPARE(files[1].toObject()[QStringLiteral("outcome")].toString(), QStringLiteral("written"));
        }
    }
};

QTEST_GUILESS_MAIN(TestCliOutput)
#include "test_cli_output.moc"
