// The command-line tool as a user runs it: a process against the simulated unit on a real
// pseudo-terminal, its output, its exit status and what reached the unit.
#include "mfd_process.h"
#include "sim_process.h"
#include "terminal_run.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QtTest>
#include <memory>

using namespace mfd::test;

namespace {

using Run = MfdRun;

// Parses text as a JSON document and returns its top-level object. Text that is not JSON, or whose
// top level is an array, yields an empty object, so lookups in it give undefined values and the
// comparisons that use them fail instead of crashing.
QJsonObject json(const QString &text) { return QJsonDocument::fromJson(text.toUtf8()).object(); }

// What the shell completion offers for line, the word being completed last, as bash sets it up
// for a Tab there: the completion file sourced, mfd found first in binDir, run in workDir.
QStringList completionOf(const QString &line, const QString &binDir, const QString &workDir = QString())
{
    // Splitting on single spaces keeps an empty last word when the line ends in a space. For
    // example "mfd write " gives "mfd", "write" and "", so the word being completed is the empty
    // one and COMP_CWORD below comes out as 2.
    const QStringList words = line.split(QLatin1Char(' '));
    QString quoted;
    // Each word is wrapped in single quotes after a space, so the array COMP_WORDS gets exactly
    // the words split above and bash does not split or expand them again.
    for (const QString &w : words)
        quoted += QStringLiteral(" '%1'").arg(w);
    // The script puts binDir first on PATH so the completion's calls to mfd reach the binary
    // meant, sources the completion file and sets the COMP_ variables as bash would for a cursor
    // at the end of the line. It then calls _mfd directly and prints each COMPREPLY entry on a
    // line of its own.
    const QString script = QStringLiteral("PATH='%1':$PATH; source '%2'; COMP_WORDS=(%3); COMP_CWORD=%4; COMP_LINE='%5'; "
                                          "COMP_POINT=${#COMP_LINE}; _mfd; printf '%s\\n' \"${COMPREPLY[@]}\"")
                               .arg(binDir, QStringLiteral(MFD_BASH_COMPLETION), quoted)
                               .arg(words.size() - 1)
                               .arg(line);
    QProcess bash;
    // An empty workDir leaves bash in the test's own working directory.
    bash.setWorkingDirectory(workDir);
    bash.start(QStringLiteral("bash"), {QStringLiteral("-c"), script});
    // Thirty seconds bound the run. A bash that hangs gives a one-entry list that no expected row
    // holds, so the comparison fails and shows why.
    if (!bash.waitForFinished(30000))
        return {QStringLiteral("<bash did not finish>")};
    // Empty lines are dropped, so an empty COMPREPLY gives an empty list, as the row expecting no
    // offer needs.
    return QString::fromUtf8(bash.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Returns the file's top-level JSON object. A file that cannot be opened, or that does not hold a
// JSON object, gives an empty object, so later lookups simply find nothing.
QJsonObject readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

// Creates or replaces the file at path with content. The checks record a failure when the file
// cannot be opened for writing or when fewer bytes were written than given.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(content), content.size());
}

// The three records' bytes of a backup.
QStringList recordBytes(const QJsonObject &backup)
{
    // Always three entries, in the order config, extra, gearbox. A kind missing from the backup
    // gives an empty string in its place, so two backups compare record by record.
    QStringList bytes;
    for (const char *kind : {"config", "extra", "gearbox"})
        bytes << backup[QLatin1String(kind)].toObject()[QStringLiteral("bytes")].toString();
    return bytes;
}

} // namespace

// Each slot runs the mfd binary as a separate process through runMfd, and checks its exit status,
// standard output and standard error. Most slots run it against a SimProcess reached by its port
// and also check the frames that unit recorded. A slot ending in _data supplies the rows for the
// slot of the same name.
class TestCli : public QObject {
    Q_OBJECT
private slots:
    // Only the standard output of --help is checked. Each command must appear with its argument
    // placeholder, so a command dropped from the help, or listed with another placeholder, fails
    // with that command named in the message.
    void helpListsEveryCommand()
    {
        const Run r = runMfd({QStringLiteral("--help")});
        QCOMPARE(r.status, 0);
        for (const char *command : {"ports", "info", "read config", "write config", "backup FILE", "restore FILE",
                                    "gamma preset", "gamma write", "send COMMAND", "upload-sd FOLDER",
                                    "upload-image FILE", "brightness N", "wipe-system-sector"})
            QVERIFY2(r.out.contains(QLatin1String(command)), command);
    }

    // A mistyped word is named with the nearest known one; a command given too little says what it
    // takes; help is there for each command, every way a user asks for it.
    void helpThatHelps_data()
    {
        // out and err are matched as substrings, so an empty string in either column asserts
        // nothing about that stream.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("help backup") << QStringList{"help", "backup"} << 0 << "Usage: mfd [options] backup FILE\n" << "";
        QTest::newRow("backup --help") << QStringList{"backup", "--help"} << 0 << "Usage: mfd [options] backup FILE\n" << "";
        QTest::newRow("send --help lists the service commands")
            << QStringList{"send", "--help"} << 0 << "\n  brightness N            Screen Setup: brightness 0..100\n" << "";
        // The version output only has to start with "mfd " and a space; what follows is not
        // checked.
        QTest::newRow("-V") << QStringList{"-V"} << 0 << "mfd " << "";
        // Every mistyped or incomplete command line here is expected to end with status 2, while a
        // help request ends with 0.
        QTest::newRow("mistyped command") << QStringList{"hlep"} << 2 << ""
                                          << "'hlep' is not a command of mfd; the nearest is 'help'\nTry 'mfd --help'.";
        // When no known word is close enough, the message stops right after the word, with no "the
        // nearest" part; the newline in the expected text pins that down.
        QTest::newRow("nothing near") << QStringList{"frobnicate"} << 2 << "" << "'frobnicate' is not a command of mfd\n";
        QTest::newRow("mistyped record kind")
            << QStringList{"read", "conifg"} << 2 << ""
            << "'conifg' is not a record kind (config, extra, gearbox); the nearest is 'config'\nTry 'mfd help read'.";
        QTest::newRow("mistyped service command")
            << QStringList{"send", "brigtness", "5"} << 2 << ""
            << "'brigtness' is not a service command; the nearest is 'brightness'";
        // help accepts either a command or a record kind, so its message names both, and the
        // nearest word is found across the two lists.
        QTest::newRow("help of no command") << QStringList{"help", "bakup"} << 2 << ""
                                            << "'bakup' is not a command of mfd or a record's kind; the nearest is 'backup'";
        QTest::newRow("help of a mistyped record kind")
            << QStringList{"help", "extar"} << 2 << "" << "the nearest is 'extra'";
        // A gearbox field's line gives the count of numbers and their range, in the same form that
        // helpListsWhatWriteChecks parses below.
        QTest::newRow("help gearbox: its numbers' range") << QStringList{"help", "gearbox"} << 0
                                                          << "\n  gears           6 numbers, each 1..200\n" << "";
        // The entries of a list sit on lines of their own, indented further and in double quotes,
        // so they can be copied into a document as written.
        QTest::newRow("help extra: a list's every entry, in quotes to copy")
            << QStringList{"help", "extra"} << 0
            << "\n  theme           one entry of \"Colour theme\":\n                    \"Navy (VW)\"\n"
               "                    \"Red (Audi)\"\n                    \"Yellow (Seat)\"\n                    \"Green (Skoda)\"\n"
            << "";
        // After the complaint come the command's usage line and a pointer to that command's help.
        QTest::newRow("backup without a file")
            << QStringList{"backup"} << 2 << "" << "backup needs FILE\nUsage: mfd [options] backup FILE\nTry 'mfd help backup'.";
        // A negative value after brightness is refused as a number outside the range, not read as
        // an option.
        QTest::newRow("negative number") << QStringList{"send", "brightness", "-5"} << 2 << ""
                                         << "brightness takes a number 0..100, not '-5'";
        // A word beyond what info takes is refused, and that word is named.
        QTest::newRow("one word too many") << QStringList{"info", "now"} << 2 << "" << "info does not take 'now'";
    }
    void helpThatHelps()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        // Status must match exactly. The two streams must contain the row's text, and on failure
        // the stream itself is printed.
        const Run r = runMfd(args);
        QCOMPARE(r.status, status);
        QVERIFY2(r.out.contains(out), qPrintable(r.out));
        QVERIFY2(r.err.contains(err), qPrintable(r.err));
    }

    // `mfd help KIND` lists every field of the document `mfd read KIND -o` saves, and what it
    // says is what `mfd write` checks: a number one past the range listed is refused naming that
    // range, and what the unit's record shows in a list is one of the entries listed.
    void helpListsWhatWriteChecks_data()
    {
        // One row per record kind, and each row starts a simulated unit of its own.
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"config", "extra", "gearbox"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }
    void helpListsWhatWriteChecks()
    {
        QFETCH(QString, kind);
        SimProcess sim({QStringLiteral("--quiet")});
        QVERIFY(sim.started());
        QTemporaryDir dir;
        const QString read = dir.filePath(QStringLiteral("read.json"));
        // The document that mfd read saves is the reference for which keys a record has and which
        // values the unit holds.
        QCOMPARE(runMfd({QStringLiteral("--port"), sim.port(), QStringLiteral("read"), kind, QStringLiteral("-o"), read}).status, 0);
        QJsonObject doc = readFile(read);
        const QJsonObject record = doc[kind].toObject();
        const Run help = runMfd({QStringLiteral("help"), kind});
        QCOMPARE(help.status, 0);

        // "  key             what it takes", then a list's entries, one a line, further in.
        static const QRegularExpression fieldLine(QStringLiteral("^  ([A-Za-z]+) +(\\S.*)$"));
        // Entry lines start with twenty spaces. The field pattern above cannot match them, because
        // it needs a letter right after the first two spaces.
        const QString entryIndent(20, QLatin1Char(' '));
        QStringList keys;
        QHash<QString, QString> takes;
        QHash<QString, QStringList> entries;
        // Each entry line is attached to the nearest field line above it. Lines before the first
        // field line are skipped because keys is still empty.
        for (const QString &line : help.out.split(QLatin1Char('\n'))) {
            if (const QRegularExpressionMatch m = fieldLine.match(line); m.hasMatch()) {
                keys << m.captured(1);
                takes[keys.last()] = m.captured(2);
            } else if (line.startsWith(entryIndent) && !keys.isEmpty()) {
                // Wrapping the quoted entry in brackets lets the JSON parser undo its quotes and
                // escapes. For example, a line holding "A (B)" in quotes parses as a one-element
                // array whose element is A (B).
                entries[keys.last()] << QJsonDocument::fromJson("[" + line.trimmed().toUtf8() + "]").array().at(0).toString();
            }
        }
        // Both lists are sorted, so the comparison checks the same set of keys, not their order. A
        // field that the document saves but help leaves out, or the reverse, fails here.
        QStringList documentKeys = record.keys();
        QStringList listedKeys = keys;
        documentKeys.sort();
        listedKeys.sort();
        QCOMPARE(listedKeys, documentKeys);

        // Only the two numeric forms are range-tested: "a number, 0..100" and "6 numbers, each
        // 1..200", with the bounds captured as groups 1 and 2. Fields described any other way are
        // skipped by the continue below.
        static const QRegularExpression range(QStringLiteral("^(?:a number,|\\d+ numbers, each) (\\d+)\\.\\.(\\d+)$"));
        for (const QString &key : keys) {
            const QJsonValue value = record[key];
            // For a field with listed entries, every value the unit shows must be one of them. An
            // array is checked element by element, a single value as a one-element array, and null
            // values are skipped.
            if (entries.contains(key)) {
                for (const QJsonValue shown : value.isArray() ? value.toArray() : QJsonArray{value})
                    if (!shown.isNull())
                        QVERIFY2(entries[key].contains(shown.toString().trimmed()), qPrintable(key + ": " + shown.toString()));
            }
            const QRegularExpressionMatch m = range.match(takes[key]);
            if (!m.hasMatch())
                continue;
            // One past the upper bound; for "6 numbers, each 1..200" this is 201.
            const int past = m.captured(2).toInt() + 1;
            // Each field is edited in a fresh copy of the record as read, so every written
            // document has exactly one value out of range.
            QJsonObject edited = record;
            // Removing "bytes" leaves the named fields as the record's only source, so the range
            // is the only thing that can be refused. Bytes that disagree with the fields get a
            // different message, as badDocumentsSendNothing shows.
            edited.remove(QStringLiteral("bytes"));
            QString field = key;
            // For an array only the first number is pushed out of range, and the message must name
            // it with its index, as in gears[0].
            if (value.isArray()) {
                QJsonArray numbers = value.toArray();
                numbers[0] = past;
                edited[key] = numbers;
                field += QStringLiteral("[0]");
            } else {
                edited[key] = past;
            }
            // doc keeps its format and kind; only the record under the kind's key is replaced.
            doc[kind] = edited;
            const QString file = dir.filePath(key + QStringLiteral(".json"));
            writeFile(file, QJsonDocument(doc).toJson());
            // The run has --dry-run and no --port, so the document must be refused before any unit
            // is needed. Status 2 is the refusal.
            const Run wrote = runMfd({QStringLiteral("--dry-run"), QStringLiteral("write"), kind, file});
            QCOMPARE(wrote.status, 2);
            // For gears the expected text is "gears[0]: 201 is outside 1..200".
            const QString said = QStringLiteral("%1: %2 is outside %3..%4").arg(field).arg(past).arg(m.captured(1), m.captured(2));
            QVERIFY2(wrote.err.contains(said), qPrintable(said + " / " + wrote.err));
        }
    }

    // Every option the help text names is one mfd takes.
    void everyOptionInTheHelpWorks()
    {
        const Run help = runMfd({QStringLiteral("--help")});
        QCOMPARE(help.status, 0);
        // The lines of the options' list: "  -p, --port <PORT>  ...".
        static const QRegularExpression option(QStringLiteral("^ +(?:-[a-zA-Z], )?(--[a-z-]+)( <[A-Z]+>)?"),
                                               QRegularExpression::MultilineOption);
        // Each long option is tried once, even if the pattern meets it again further down the
        // help.
        QStringList seen;
        for (auto m = option.globalMatch(help.out); m.hasNext();) {
            const QRegularExpressionMatch o = m.next();
            if (seen.contains(o.captured(1)))
                continue;
            seen << o.captured(1);
            // An option shown with a <VALUE> placeholder gets a value: wifi for --link, since it
            // takes a link type, and 1 for any other.
            QStringList args{o.captured(1)};
            if (!o.captured(2).isEmpty())
                args << (o.captured(1) == QLatin1String("--link") ? QStringLiteral("wifi") : QStringLiteral("1"));
            // "help info" follows, so the run needs no unit or port and shows only whether the
            // option is accepted. A refused option fails with its name and mfd's error.
            const Run r = runMfd(args + QStringList{QStringLiteral("help"), QStringLiteral("info")});
            QVERIFY2(r.status == 0, qPrintable(args.join(QLatin1Char(' ')) + QLatin1String(": ") + r.err));
        }
        // If the pattern matched no line, the loop would pass with nothing tried; requiring
        // --timeout among the options seen catches that.
        QVERIFY2(seen.contains(QLatin1String("--timeout")), qPrintable(help.out));
    }

    // The shell completion offers what mfd knows, asked of the mfd it completes for.
    void completion_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("offered");
        QTest::newRow("command") << "mfd up" << "upload-image upload-sd";
        QTest::newRow("service command") << "mfd send bri" << "brightness";
        // Options and their values before the command are stepped over, so the word being
        // completed is still taken as a service command.
        QTest::newRow("after options") << "mfd --port /dev/x --link wifi send reset-s" << "reset-service-records";
        QTest::newRow("record kind") << "mfd write " << "config extra gearbox";
        // The line ends in a space, so the empty word after write is completed to every record
        // kind.
        QTest::newRow("preset") << "mfd gamma preset i" << "ili9481";
        QTest::newRow("option") << "mfd --ti" << "--timeout";
        QTest::newRow("link type") << "mfd --link b" << "bluetooth";
        QTest::newRow("help") << "mfd help re" << "read restore";
        QTest::newRow("help of a record kind") << "mfd help ex" << "extra";
    }
    void completion()
    {
        QFETCH(QString, line);
        QFETCH(QString, offered);
        // binDir is the folder of the built mfd, so the completion asks that binary and not
        // another mfd found on PATH. The offers are compared in the order printed.
        QCOMPARE(completionOf(line, QFileInfo(QStringLiteral(MFD_CLI_BINARY)).absolutePath()),
                 offered.split(QLatin1Char(' ')));
    }

    // Names in mfd's lists come from ports, adapters and the system: the completion offers them as
    // they are listed, quoted as the shell reads them back, and nothing in them is run or expanded,
    // neither while completing nor once on the command line. The stand-in mfd lists the same
    // hostile names as ports, record kinds and presets.
    void completionTakesNamesAsListed_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("offered");
        // Every name the script lists as a port starts with "/", so all five are offered. Each
        // character that the shell would otherwise read specially is escaped by a backslash.
        QTest::newRow("every port") << "mfd --port /"
                                    << QStringList{"/\\$\\(touch\\$\\{IFS\\}X\\)", "/\\$\\(\\(1+1\\)\\)", "/\\{a\\,b\\}",
                                                   "/~root", "/dev/ttyUSB0"};
        QTest::newRow("ports by prefix, as listed")
            << "mfd -p /$" << QStringList{"/\\$\\(touch\\$\\{IFS\\}X\\)", "/\\$\\(\\(1+1\\)\\)"};
        // A typed prefix that is already escaped matches the names by what they read as, not by
        // their escaped spelling.
        QTest::newRow("ports by prefix, quoted") << "mfd -p /\\$\\(\\(" << QStringList{"/\\$\\(\\(1+1\\)\\)"};
        QTest::newRow("a plain port") << "mfd --port /d" << QStringList{"/dev/ttyUSB0"};
        // The * in the typed prefix matches nothing: names are compared as plain text, not as
        // patterns.
        QTest::newRow("a prefix that is a pattern") << "mfd --port /*" << QStringList{};
        // Kinds are taken from the |-separated list of the usage line, in the order listed. A ~ is
        // escaped only at a word's start, so /~root stays as it is among the ports while ~root
        // becomes \~root here.
        QTest::newRow("record kinds") << "mfd read "
                                      << QStringList{"\\$\\(touch\\$\\{IFS\\}X\\)", "\\{c\\,d\\}", "\\~root", "config"};
        // Presets are taken from the comma-separated list after "Presets: ".
        QTest::newRow("presets") << "mfd gamma preset "
                                 << QStringList{"\\$\\(touch\\$\\{IFS\\}X\\)", "\\$\\(\\(2+2\\)\\)", "ili9481"};
    }
    void completionTakesNamesAsListed()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, offered);
        QTemporaryDir dir;
        // bin holds the script that answers as mfd; work is the directory the completion runs in,
        // and it must stay empty.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("bin")) && QDir(dir.path()).mkpath(QStringLiteral("work")));
        // The quoted 'END' delimiter makes sh print the lines as they stand, with no $(...),
        // $((...)) or ${...} expanded. The script prints the same text whatever arguments it is
        // given, so one text serves the ports listing and both help requests.
        const QString standIn = dir.filePath(QStringLiteral("bin/mfd"));
        // The lines of `mfd ports`, `mfd help read` and `mfd help gamma` the completion reads.
        writeFile(standIn, "#!/bin/sh\n"
                           "cat <<'END'\n"
                           "# port  kind  usb-id  description  manufacturer  serial-number  by-id\n"
                           "/$(touch${IFS}X)  other  -  -  -  -  -\n"
                           "/$((1+1))  other  -  -  -  -  -\n"
                           "/{a,b}  other  -  -  -  -  -\n"
                           "/~root  other  -  -  -  -  -\n"
                           "/dev/ttyUSB0  unit's kind  -  -  -  -  -\n"
                           "Usage: mfd [options] read $(touch${IFS}X)|{c,d}|~root|config\n"
                           "Presets: $(touch${IFS}X), $((2+2)), ili9481\n"
                           "END\n");
        // Owner read, write and execute, so PATH lookup can run it.
        QVERIFY(QFile::setPermissions(standIn, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString work = dir.filePath(QStringLiteral("work"));
        // bin goes first on PATH, so the completion runs this script as mfd.
        QCOMPARE(completionOf(line, dir.filePath(QStringLiteral("bin")), work), offered);
        // $(touch${IFS}X) would create a file named X in work if any name were run or expanded, so
        // the folder must hold no entry at all, hidden ones included.
        QCOMPARE(QDir(work).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), QStringList());
    }

    // Tab on a terminal, in an interactive bash that has sourced the completion, with the real mfd
    // listing two announced simulated units: ports are listed and put in whole, wherever bash cuts
    // the line (':' and '=' are among its word breaks); file names are quoted and folders marked.
    void completionOnTheCommandLine_data()
    {
        QTest::addColumn<QString>("typed"); // %1: the two units' ports' common start; %2: a folder
        QTest::addColumn<QStringList>("listed"); // a line of the listing, the candidates in order
        QTest::addColumn<QString>("line");  // what the command line then shows
        // Two Tabs: the first completes the common start, which is already typed, and the second
        // lists both ports.
        QTest::newRow("ports, listed whole") << "mfd --port %1\t\t" << QStringList{"%3", "%4"} << "mfd --port %1";
        // bash splits the word at '=', and the completion must still put in the whole port, not a
        // piece of it.
        QTest::newRow("ports after --port=") << "mfd --port=%1\t\t" << QStringList{"%3", "%4"} << "mfd --port=%1";
        // A bridge scheme is completed to its full prefix without a listing.
        QTest::newRow("a bridge's scheme") << "mfd -p rfc\t" << QStringList{} << "mfd -p rfc2217://";
        QTest::newRow("a scheme after its colon") << "mfd -p socket:\t" << QStringList{} << "mfd -p socket://";
        // The folder's blank is escaped and a trailing slash marks it as a folder. Only the tail
        // of the line is matched, since the folder's path comes first.
        QTest::newRow("a file with a blank") << "mfd read config -o %2/my\t" << QStringList{} << "-o %2/my\\ records/";
    }
    void completionOnTheCommandLine()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, listed);
        QFETCH(QString, line);
        QTemporaryDir dir;
        const QString runtime = dir.filePath(QStringLiteral("runtime"));
        // Only the owner may use the runtime folder the two units announce themselves in, set the
        // same way in portChoice and the other tests here.
        QVERIFY(QDir().mkpath(runtime) && QDir().mkpath(dir.filePath(QStringLiteral("files/my records"))));
        QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        SimProcess::Setup setup;
        setup.announce = true;
        setup.runtimeDir = runtime;
        // Both units share one runtime folder and both announce, so the listing has two ports.
        SimProcess first({QStringLiteral("--quiet")}, setup), second({QStringLiteral("--quiet")}, setup);
        QVERIFY(first.started() && second.started());
        QStringList ports{first.port(), second.port()};
        // Sorted so that %3 and %4 stand in the order the listing line is expected to show.
        ports.sort();
        // common counts the leading characters the two ports share. For ports abc1 and abc2 it is
        // 3, and %1 becomes abc, so two candidates remain for the second Tab to list.
        qsizetype common = 0;
        while (common < ports[0].size() && common < ports[1].size() && ports[0][common] == ports[1][common])
            ++common;
        const QString rc = dir.filePath(QStringLiteral("rc"));
        // The rc file puts the built mfd first on PATH, sources the completion and sets a fixed
        // prompt that the terminal run waits for before typing.
        writeFile(rc, QStringLiteral("PATH='%1':$PATH\nsource '%2'\nPS1='ready> '\n")
                          .arg(QFileInfo(QStringLiteral(MFD_CLI_BINARY)).absolutePath(), QStringLiteral(MFD_BASH_COMPLETION))
                          .toUtf8());
        // Fills a row's placeholders: %1 is the ports' common start, %2 the folder holding "my
        // records", and %3 and %4 are the two ports in sorted order.
        const auto filled = [&](QString text) {
            return text.replace(QLatin1String("%1"), ports[0].left(common))
                .replace(QLatin1String("%2"), dir.filePath(QStringLiteral("files")))
                .replace(QLatin1String("%3"), ports[0])
                .replace(QLatin1String("%4"), ports[1]);
        };
        TerminalOptions terminal;
        // Two hundred columns keep both ports of a listing on one screen line, which the listing
        // check below relies on.
        terminal.columns = 200;
        // XDG_RUNTIME_DIR points mfd at the folder the units announced in. INPUTRC=/dev/null keeps
        // personal readline settings from changing how Tab behaves.
        terminal.environment = {QStringLiteral("XDG_RUNTIME_DIR=") + runtime, QStringLiteral("INPUTRC=/dev/null"),
                                QStringLiteral("TERM=dumb")};
        // The line is thrown away (^U) once completed, and the shell left.
        terminal.answers = {{"ready> ", filled(typed).toUtf8() + "\x15" "exit\n"}};
        // The typed keys include 0x15, the ^U that clears the line. Thirty seconds bound the whole
        // session.
        terminal.timeoutMs = 30000;
        // --noprofile and --rcfile keep the user's startup files out, and -i makes bash
        // interactive, so it reads rc and handles Tab.
        const TerminalRun r = runOnTerminal(QStringLiteral("bash"), {"--noprofile", "--rcfile", rc, "-i"}, terminal);
        // Status 0 comes from the typed exit; on failure the whole screen is shown.
        QVERIFY2(r.status == 0, r.screen.constData());
        const QString screen = QString::fromUtf8(r.screen);
        // The completed line is looked for anywhere on the screen, which holds the prompt and
        // every echo.
        QVERIFY2(screen.contains(filled(line)), r.screen.constData());
        if (!listed.isEmpty()) {
            QStringList want;
            for (const QString &l : listed)
                want << filled(l);
            // Terminal lines end in CR LF. A listing line matches when its blank-separated words
            // are exactly the ports in order, however many spaces bash puts between them.
            const QStringList lines = screen.split(QStringLiteral("\r\n"));
            bool seen = false;
            for (const QString &l : lines)
                seen = seen || l.split(QLatin1Char(' '), Qt::SkipEmptyParts) == want;
            QVERIFY2(seen, r.screen.constData());
        }
    }

    // What went wrong is said once, in the words other commands use for it, with the status they
    // give it.
    void toldOnceAsElsewhere_data()
    {
        QTest::addColumn<QString>("port"); // empty: the simulated unit's
        QTest::addColumn<QStringList>("args"); // %1: a folder holding empty.bin and small.bin
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said"); // exactly once on standard error
        QTest::addColumn<QString>("notSaid");
        // An empty image gives status 5, the status a failed upload ends with in
        // failedFileFailsTheRun.
        QTest::newRow("an empty image") << "" << QStringList{"upload-image", "%1/empty.bin", "--disk", "1"} << 5
                                        << "empty.bin is empty (0 bytes): nothing was sent" << "";
        // small.bin has 3000 bytes, and the message must say it is larger than disk 3.
        QTest::newRow("an image larger than its disk")
            << "" << QStringList{"upload-image", "%1/small.bin", "--disk", "3"} << 5 << "larger than disk 3" << "";
        // A missing file ends with status 1 and names its full path. notSaid keeps the word
        // "regular" out of the message.
        QTest::newRow("a missing image") << "" << QStringList{"upload-image", "%1/missing.bin", "--disk", "1"} << 1
                                         << "cannot read %1/missing.bin: no such file" << "regular";
        QTest::newRow("a missing document") << "" << QStringList{"write", "gearbox", "%1/missing.json"} << 1
                                            << "cannot read %1/missing.json: no such file" << "regular";
        // A host and port given without a scheme is looked for as a device and fails with status
        // 3. The message offers both bridge forms of the same address.
        QTest::newRow("host:port without a scheme")
            << "127.0.0.1:42000" << QStringList{"info"} << 3
            << "127.0.0.1:42000: no such device; for a network bridge, write socket://127.0.0.1:42000 or "
               "rfc2217://127.0.0.1:42000"
            << "";
        // A host name works like an address here: both bridge forms are suggested.
        QTest::newRow("a name and a port") << "bridge.local:2000" << QStringList{"info"} << 3
                                           << "write socket://bridge.local:2000 or rfc2217://bridge.local:2000" << "";
        QTest::newRow("a missing device") << "/dev/nonexistent-mfd-port" << QStringList{"info"} << 3
                                          << "/dev/nonexistent-mfd-port: no such device" << "socket://";
    }
    void toldOnceAsElsewhere()
    {
        QFETCH(QString, port);
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, said);
        QFETCH(QString, notSaid);
        // The simulated unit runs for every row, though rows that name their own port never reach
        // it.
        SimProcess sim({QStringLiteral("--quiet")});
        QVERIFY(sim.started());
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("empty.bin")), QByteArray());
        writeFile(dir.filePath(QStringLiteral("small.bin")), QByteArray(3000, 's'));
        // %1 is replaced in both the arguments and the expected message, so messages naming a file
        // are checked against its real path.
        for (QString &a : args)
            a.replace(QLatin1String("%1"), dir.path());
        said.replace(QLatin1String("%1"), dir.path());
        // --yes is always given. The port is the row's own, or the simulated unit's when the row
        // leaves it empty.
        const Run r = runMfd(QStringList{"--yes", "--port", port.isEmpty() ? sim.port() : port} + args);
        QVERIFY2(r.status == status, qPrintable(r.err));
        // The count must be exactly 1, so the message appears once and is not repeated as the
        // error passes up.
        QVERIFY2(r.err.count(said) == 1, qPrintable(r.err));
        QVERIFY2(notSaid.isEmpty() || !r.err.contains(notSaid), qPrintable(r.err));
    }

    void badCommandLines_data()
    {
        // Every row is a command line that mfd must refuse with status 2 before anything reaches
        // the unit.
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no command") << QStringList{};
        QTest::newRow("unknown command") << QStringList{"frobnicate"};
        QTest::newRow("unknown option") << QStringList{"--nope", "info"};
        QTest::newRow("bad link") << QStringList{"--link", "can", "info"};
        QTest::newRow("read what") << QStringList{"read", "everything"};
        QTest::newRow("send unknown") << QStringList{"send", "self-destruct"};
        QTest::newRow("brightness out of range") << QStringList{"send", "brightness", "101"};
        QTest::newRow("reboot with argument") << QStringList{"send", "reboot", "1"};
        // upload-image requires --disk.
        QTest::newRow("image without disk") << QStringList{"upload-image", "/etc/hostname"};
        // Disk 4 is refused, while this file's disk 0 through 3 appear elsewhere in the tests.
        QTest::newRow("image disk 4") << QStringList{"upload-image", "/etc/hostname", "--disk", "4"};
        // /dev/zero exists but is not a regular file, and it is refused as an image.
        QTest::newRow("image not a file") << QStringList{"upload-image", "/dev/zero", "--disk", "0"};
        // upload-sd takes a folder, so a path to a file is refused.
        QTest::newRow("sd not a folder") << QStringList{"upload-sd", "/etc/hostname"};
        QTest::newRow("unknown preset") << QStringList{"gamma", "preset", "nope"};
    }
    void badCommandLines()
    {
        QFETCH(QStringList, args);
        // --hex has the unit record frames as hex text, read back through frames().
        SimProcess sim({QStringLiteral("--hex"), QStringLiteral("--quiet")});
        QVERIFY(sim.started());
        const Run r = runMfd(QStringList{QStringLiteral("--yes"), QStringLiteral("--port"), sim.port()} + args);
        // Refusal is status 2, and something must be said on standard error.
        QCOMPARE(r.status, 2);
        QVERIFY(!r.err.isEmpty());
        QCOMPARE(sim.frames(), QStringList()); // nothing reached the unit
    }

    // Without --port: MFD_PORT, else the one unit's port there is, named; never a guess among
    // several, never a built-in UART. Each row has a private folder of its own for announcements.
    void portChoice_data()
    {
        QTest::addColumn<int>("announcedUnits");
        QTest::addColumn<bool>("portFromEnvironment");
        QTest::addColumn<QString>("link");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said");
        // %1 is filled with the unit's port below: the note names the port that was taken.
        QTest::newRow("one unit announced") << 1 << false << "" << 0 << "using %1, the only USB, ACM, Bluetooth or simulated unit's port";
        // MFD_PORT names the unit directly, so no announcement is needed.
        QTest::newRow("MFD_PORT") << 0 << true << "" << 0 << "";
        QTest::newRow("MFD_PORT and MFD_LINK") << 0 << true << "wifi" << 0 << "";
        // A bad MFD_LINK is refused with status 2, and the unit receives nothing.
        QTest::newRow("bad MFD_LINK") << 0 << true << "can" << 2 << "MFD_LINK takes uart, bluetooth or wifi, not 'can'";
        // With two announced units and no port named, mfd refuses to choose.
        QTest::newRow("two units announced") << 2 << false << "" << 2 << "several ports, name one with --port or MFD_PORT";
        QTest::newRow("no unit's port") << 0 << false << "" << 2 << "no USB, ACM, Bluetooth or simulated unit's port found";
    }
    void portChoice()
    {
        QFETCH(int, announcedUnits);
        QFETCH(bool, portFromEnvironment);
        QFETCH(QString, link);
        QFETCH(int, status);
        QFETCH(QString, said);
        // A fresh runtime folder per row keeps units announced by other rows or tests out of the
        // choice.
        QTemporaryDir runtime;
        QVERIFY(QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        SimProcess::Setup setup;
        // The unit announces itself only in rows that want units found. Otherwise it is reachable
        // only through MFD_PORT.
        setup.announce = announcedUnits > 0;
        setup.runtimeDir = runtime.path();
        SimProcess unit({QStringLiteral("--hex"), QStringLiteral("--quiet")}, setup);
        QVERIFY(unit.started());
        // The second unit lives until the row ends, so it is still announced while mfd looks.
        std::unique_ptr<SimProcess> second;
        if (announcedUnits > 1) {
            second = std::make_unique<SimProcess>(QStringList{QStringLiteral("--quiet")}, setup);
            QVERIFY(second->started());
        }
        // MFD_LINK and MFD_PORT are always set, empty where the row gives none, so values from the
        // test's own environment cannot leak in. For these rows to pass, an empty value must act
        // as none.
        QStringList env{QStringLiteral("XDG_RUNTIME_DIR=") + runtime.path(), QStringLiteral("MFD_LINK=") + link,
                        QStringLiteral("MFD_PORT=") + (portFromEnvironment ? unit.port() : QString())};
        // No --port is given, so the port must come from MFD_PORT or from the announcements.
        const Run r = runMfd({QStringLiteral("info")}, 60000, env);
        QCOMPARE(r.status, status);
        // said.arg fills %1 with the first unit's port; a row whose said is empty checks nothing
        // here.
        QVERIFY2(r.err.contains(said.arg(unit.port())), qPrintable(r.err));
        if (status == 0) {
            // On success, info prints the first disk first, and the unit received the two opening
            // frames, the handshake and the disk-size query shown in infoAndPorts.
            QVERIFY(r.out.startsWith(QLatin1String("Disk 0:")));
            QVERIFY(unit.waitForFrames(2));
        } else {
            // On refusal the first unit received no frame at all.
            QCOMPARE(unit.frames(), QStringList());
        }
    }

    // `ports` gives every port the same fields, a simulated unit's too, in words and as JSON.
    void portsHaveTheSameFields()
    {
        QTemporaryDir runtime;
        QVERIFY(QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        SimProcess::Setup setup;
        setup.announce = true;
        setup.runtimeDir = runtime.path();
        SimProcess unit({QStringLiteral("--quiet")}, setup);
        QVERIFY(unit.started());
        const QStringList env{QStringLiteral("XDG_RUNTIME_DIR=") + runtime.path()};
        // Only the announced unit is known to be present; other ports the machine has are checked
        // the same way.
        const Run j = runMfd({QStringLiteral("ports"), QStringLiteral("--json")}, 60000, env);
        QCOMPARE(j.status, 0);
        const QJsonArray ports = json(j.out)[QStringLiteral("ports")].toArray();
        QVERIFY(!ports.isEmpty());
        // QJsonObject::keys() returns keys in sorted order, so this alphabetical list checks that
        // every port has exactly these fields.
        const QStringList fields{"byId", "description", "kind", "manufacturer", "port", "serialNumber", "usbId"};
        bool sawUnit = false;
        for (const QJsonValue &v : ports) {
            QCOMPARE(v.toObject().keys(), fields);
            // The simulated unit must be among the ports, with its kind given as simulated unit.
            if (v[QStringLiteral("port")].toString() == unit.port()) {
                sawUnit = true;
                QCOMPARE(v[QStringLiteral("kind")].toString(), QStringLiteral("simulated unit"));
            }
        }
        QVERIFY(sawUnit);
        const Run t = runMfd({QStringLiteral("ports")}, 60000, env);
        const QStringList lines = t.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The text form starts with a header naming the columns, then gives each port one line,
        // with fields separated by two spaces and "-" where a field has no value.
        QCOMPARE(lines.value(0), QStringLiteral("# port  kind  usb-id  description  manufacturer  serial-number  by-id"));
        QVERIFY2(lines.contains(unit.port() + QStringLiteral("  simulated unit  -  -  -  -  -")), qPrintable(t.out));
    }

    // -q: errors only. The upload's progress and the note of the port taken are left out; what
    // the upload did is still said.
    void quietLeavesOutProgressAndNotes_data()
    {
        QTest::addColumn<bool>("quiet");
        QTest::newRow("plain") << false;
        QTest::newRow("-q") << true;
    }
    void quietLeavesOutProgressAndNotes()
    {
        QFETCH(bool, quiet);
        QTemporaryDir runtime, folder;
        QVERIFY(QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // a.bin holds 5000 bytes of 'a'.
        QFile f(folder.filePath(QStringLiteral("a.bin")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(5000, 'a'));
        f.close();
        SimProcess::Setup setup;
        setup.announce = true;
        setup.runtimeDir = runtime.path();
        // The unit is announced, so mfd chooses the port itself and, without -q, notes which one
        // it took.
        SimProcess unit({QStringLiteral("--quiet")}, setup);
        QVERIFY(unit.started());
        // -q goes before the command; the plain row passes no option at all.
        const Run r = runMfd((quiet ? QStringList{QStringLiteral("-q")} : QStringList{}) + QStringList{"upload-sd", folder.path()},
                             60000, {QStringLiteral("XDG_RUNTIME_DIR=") + runtime.path()});
        QCOMPARE(r.status, 0);
        QCOMPARE(unit.stored(QStringLiteral("sd/a.bin")), QByteArray(5000, 'a'));
        // Both the progress line and the "using" note must be there exactly when -q is absent.
        QCOMPARE(r.err.contains(QLatin1String("a.bin 100% 5000 of 5000 bytes")), !quiet);
        QCOMPARE(r.err.contains(QLatin1String("using ")), !quiet);
        // The summary on standard output is there either way.
        QVERIFY2(r.out.startsWith(QLatin1String("1 of 1 files written")), qPrintable(r.out));
    }

    void portThatWillNotOpen()
    {
        // A device path that does not exist ends with status 3 and the path named.
        const Run r = runMfd({QStringLiteral("--port"), QStringLiteral("/dev/nonexistent-mfd-port"), QStringLiteral("info")});
        QCOMPARE(r.status, 3);
        QVERIFY2(r.err.contains(QLatin1String("/dev/nonexistent-mfd-port")), qPrintable(r.err));
    }

    void silentUnitTimesOut()
    {
        // The unit is started with --silent. With --timeout 700 the run must end with status 4,
        // and the message must give the 700 ms.
        SimProcess sim({QStringLiteral("--silent"), QStringLiteral("--quiet")});
        QVERIFY(sim.started());
        const Run r = runMfd({QStringLiteral("--yes"), QStringLiteral("--port"), sim.port(), QStringLiteral("--timeout"), QStringLiteral("700"),
                           QStringLiteral("info")});
        QCOMPARE(r.status, 4);
        QVERIFY2(r.err.contains(QLatin1String("700 ms")), qPrintable(r.err));
    }

    void infoAndPorts()
    {
        // Four disk sizes and an SD size are given to the unit. info prints the disks in order
        // with their sizes in MB, and the SD size as 48 MB.
        SimProcess sim({QStringLiteral("--disks"), QStringLiteral("8,16,0,2"), QStringLiteral("--sd"), QStringLiteral("3"),
                        QStringLiteral("--hex"), QStringLiteral("--quiet")});
        QVERIFY(sim.started());
        const Run r = runMfd({QStringLiteral("--yes"), QStringLiteral("--port"), sim.port(), QStringLiteral("info")});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out, QStringLiteral("Disk 0: 8 MB\nDisk 1: 16 MB\nDisk 2: 0 MB\nDisk 3: 2 MB\nSD: 48 MB\n"));
        // Opened as the window opens a session: handshake, then the disk-size query.
        QVERIFY(sim.waitForFrames(2));
        const QStringList frames = sim.frames();
        // Frames are compared as hex text: the handshake comes first and the disk-size query
        // second.
        QCOMPARE(frames.value(0), QStringLiteral("A1 04 4B 6F 72 76"));
        QCOMPARE(frames.value(1), QStringLiteral("A6 01 20"));

        // --json gives the same values in an object, under disk3 and sdMb.
        const Run j = runMfd({QStringLiteral("--yes"), QStringLiteral("--port"), sim.port(), QStringLiteral("--json"), QStringLiteral("info")});
        QCOMPARE(j.status, 0);
        QCOMPARE(json(j.out)[QStringLiteral("disk3")].toInt(), 2);
        QCOMPARE(json(j.out)[QStringLiteral("sdMb")].toInt(), 48);

        // ports needs no unit and ends with status 0.
        const Run p = runMfd({QStringLiteral("ports")});
        QCOMPARE(p.status, 0);
    }

    void sendCommands_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("frame");
        // Each row gives the command line and the hex text its frame must start with.
        QTest::newRow("key-plus") << QStringList{"send", "key-plus"} << "A6 01 01";
        // 60 is 3C in hex, the last byte of the expected frame.
        QTest::newRow("brightness") << QStringList{"send", "brightness", "60"} << "A6 02 32 3C";
        // 32 is 20 in hex.
        QTest::newRow("doors") << QStringList{"send", "doors", "32"} << "A6 02 14 20";
        QTest::newRow("kl15-on") << QStringList{"send", "kl15-on"} << "A6 01 34";
        QTest::newRow("reboot") << QStringList{"send", "reboot"} << "A6 01 19";
        QTest::newRow("wipe-system-sector") << QStringList{"send", "wipe-system-sector"} << "A6 01 10";
        QTest::newRow("gamma preset") << QStringList{"gamma", "preset", "hx8375b"} << "A6 0D 1E";
    }
    void sendCommands()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, frame);
        SimProcess sim({QStringLiteral("--hex"), QStringLiteral("--quiet")});
        QVERIFY(sim.started());
        const Run r = runMfd(QStringList{QStringLiteral("--yes"), QStringLiteral("--port"), sim.port()} + args);
        QVERIFY2(r.status == 0, qPrintable(r.err));
        // Frames 0 and 1 are the opening handshake and the disk-size query. The command's frame is
        // the third, so three must arrive.
        QVERIFY(sim.waitForFrames(3));
        // Only the frame's start is compared, so bytes after those in the row are not checked.
        QVERIFY2(sim.frames().value(2).startsWith(frame), qPrintable(sim.frames().join(QLatin1Char('|'))));
    }

    void gammaTableFromADocument()
    {
        SimProcess sim({QStringLiteral("--hex"), QStringLiteral("--quiet")});
        QVERIFY(sim.started());
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("gamma.json"));
        // ILI9486: 30 edits, one byte each.
        QJsonArray values;
        // Thirty values, 0 to 15 in turn, so each fits one byte.
        for (int i = 0; i < 30; ++i)
            values.append(i % 16);
        // The document gives format 1, kind gamma, the table's name and its values.
        writeFile(file, QJsonDocument(QJsonObject{{"format", 1}, {"kind", "gamma"}, {"table", "ILI9486"}, {"values", values}})
                            .toJson());
        const Run r = runMfd({QStringLiteral("--yes"), QStringLiteral("--port"), sim.port(), QStringLiteral("gamma"), QStringLiteral("write"), file});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QStringList bytes;
        // The expected bytes are the values as two-digit uppercase hex, so 0 is 00 and 15 is 0F.
        for (int i = 0; i < 30; ++i)
            bytes << QString::asprintf("%02X", i % 16);
        // QTRY_COMPARE retries until the frame shows up, since the unit may record it only after
        // mfd has ended.
        QTRY_COMPARE(sim.frames().value(2), QStringLiteral("A6 1F 1E ") + bytes.join(QLatin1Char(' ')));
    }

    void recordsReadWrittenBackedUpAndRestored()
    {
        SimProcess sim({QStringLiteral("--hex"), QStringLiteral("--quiet")});
        QVERIFY(sim.started());
        QTemporaryDir dir;
        // --yes and the unit's port, shared by every run in this slot.
        const QStringList port{QStringLiteral("--yes"), QStringLiteral("--port"), sim.port()};

        // Each read, in words and as a document.
        for (const QString &kind : QStringList{QStringLiteral("config"), QStringLiteral("extra"), QStringLiteral("gearbox")}) {
            // Each kind is read twice, once as words on standard output and once saved with -o.
            // The saved document carries its kind and format 1, and these files are edited below.
            const Run words = runMfd(port + QStringList{QStringLiteral("read"), kind});
            QVERIFY2(words.status == 0, qPrintable(words.err));
            QVERIFY(!words.out.isEmpty());
            const QString file = dir.filePath(kind + QStringLiteral(".json"));
            const Run saved = runMfd(port + QStringList{QStringLiteral("read"), kind, QStringLiteral("-o"), file});
            QCOMPARE(saved.status, 0);
            const QJsonObject doc = readFile(file);
            QCOMPARE(doc[QStringLiteral("kind")].toString(), kind);
            QCOMPARE(doc[QStringLiteral("format")].toInt(), 1);
        }

        const QString before = dir.filePath(QStringLiteral("before.json"));
        // The backup taken before any change is what the restore at the end must bring back.
        QCOMPARE(runMfd(port + QStringList{QStringLiteral("backup"), before}).status, 0);
        const QJsonObject backup = readFile(before);
        QCOMPARE(backup[QStringLiteral("kind")].toString(), QStringLiteral("backup"));
        QVERIFY(backup[QStringLiteral("disks")].toObject().contains(QStringLiteral("sdMb")));

        // Change the gearbox and the configuration number through edited documents.
        QJsonObject gearDoc = readFile(dir.filePath(QStringLiteral("gearbox.json")));
        // The record is edited under its kind's key; "bytes" is removed so the gears set here are
        // what gets written.
        QJsonObject gears = gearDoc[QStringLiteral("gearbox")].toObject();
        gears.remove(QStringLiteral("bytes"));
        gears[QStringLiteral("gears")] = QJsonArray{100, 70, 50, 40, 30, 20};
        gearDoc[QStringLiteral("gearbox")] = gears;
        writeFile(dir.filePath(QStringLiteral("gears2.json")), QJsonDocument(gearDoc).toJson());
        const Run wrote = runMfd(port + QStringList{QStringLiteral("write"), QStringLiteral("gearbox"),
                                                 dir.filePath(QStringLiteral("gears2.json"))});
        QVERIFY2(wrote.status == 0, qPrintable(wrote.err));
        // Each gear appears as two bytes, low byte first: 100 is 64 00, 70 is 46 00, and so on
        // down to 20 as 14 00.
        QTRY_VERIFY2(sim.frames().contains(QStringLiteral("A6 0D 23 64 00 46 00 32 00 28 00 1E 00 14 00")), qPrintable(sim.frames().join(QLatin1Char('|'))));

        QJsonObject configDoc = readFile(dir.filePath(QStringLiteral("config.json")));
        QJsonObject config = configDoc[QStringLiteral("config")].toObject();
        config.remove(QStringLiteral("bytes"));
        // The configuration number is edited the same way, with its bytes removed.
        config[QStringLiteral("number")] = 123456;
        configDoc[QStringLiteral("config")] = config;
        writeFile(dir.filePath(QStringLiteral("config2.json")), QJsonDocument(configDoc).toJson());
        QCOMPARE(runMfd(port + QStringList{QStringLiteral("write"), QStringLiteral("config"),
                                        dir.filePath(QStringLiteral("config2.json"))})
                     .status,
                 0);
        // The extra coding from its own document: the speed limit changed, the rest as read.
        QJsonObject extraDoc = readFile(dir.filePath(QStringLiteral("extra.json")));
        QJsonObject extra = extraDoc[QStringLiteral("extra")].toObject();
        extra.remove(QStringLiteral("bytes"));
        // Only the speed limit changes; the other extra fields are written as read.
        extra[QStringLiteral("speedLimit")] = 130;
        extraDoc[QStringLiteral("extra")] = extra;
        writeFile(dir.filePath(QStringLiteral("extra2.json")), QJsonDocument(extraDoc).toJson());
        QCOMPARE(runMfd(port + QStringList{QStringLiteral("write"), QStringLiteral("extra"),
                                           dir.filePath(QStringLiteral("extra2.json"))})
                     .status,
                 0);

        const QString changed = dir.filePath(QStringLiteral("changed.json"));
        QCOMPARE(runMfd(port + QStringList{QStringLiteral("backup"), changed}).status, 0);
        // Three writes changed the records, so the new backup's raw bytes differ from the first
        // backup's, and the edited fields read back as written.
        QVERIFY(recordBytes(readFile(changed)) != recordBytes(backup));
        QCOMPARE(readFile(changed)[QStringLiteral("config")].toObject()[QStringLiteral("number")].toInt(), 123456);
        QCOMPARE(readFile(changed)[QStringLiteral("extra")].toObject()[QStringLiteral("speedLimit")].toInt(), 130);

        // Restore puts every record back byte for byte, and says it read them back.
        const Run restored = runMfd(port + QStringList{QStringLiteral("restore"), before});
        QVERIFY2(restored.status == 0, qPrintable(restored.err));
        const QString after = dir.filePath(QStringLiteral("after.json"));
        QCOMPARE(runMfd(port + QStringList{QStringLiteral("backup"), after}).status, 0);
        // After the restore, the three records' bytes equal those of the first backup exactly.
        QCOMPARE(recordBytes(readFile(after)), recordBytes(backup));
    }

    void badDocumentsSendNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("named"); // what the message must name
        // Not JSON at all: the message gives the line and column where parsing failed.
        QTest::newRow("not json") << "config" << QByteArray("{ nope") << "line 1, column";
        QTest::newRow("not json, a comma missing")
            << "gearbox" << QByteArray("{\n  \"format\": 1,\n  \"kind\": \"gearbox\"\n  \"gearbox\": {}\n}")
            << "doc.json: not JSON: unterminated object at line 4, column 4";
        // A format above 1 is refused, and the message names format.
        QTest::newRow("newer format") << "gearbox" << QByteArray(R"({"format": 2, "kind": "gearbox", "gearbox": {}})") << "format";
        // A gear of 0 is below the range, and the message names gears.
        QTest::newRow("gear out of range")
            << "gearbox" << QByteArray(R"({"format": 1, "kind": "gearbox", "gearbox": {"gears": [1, 2, 0, 4, 5, 6]}})")
            << "gears";
        // A document of one kind given to write another kind is refused, naming the kind it holds.
        QTest::newRow("kind mismatch") << "config" << QByteArray(R"({"format": 1, "kind": "gearbox", "gearbox": {"gears": [1,2,3,4,5,6]}})") << "gearbox";
        // Bytes and words that disagree: one of them was edited, and sending either drops the edit.
        QTest::newRow("bytes edited beside the gears")
            << "gearbox"
            << QByteArray(R"({"format": 1, "kind": "gearbox", "gearbox": {"gears": [90, 60, 40, 33, 28, 24], "bytes": "64 3C 28 21 1C 18"}})")
            << "doc.json: gearbox: \"bytes\" gives gears [100, 60, 40, 33, 28, 24] but \"gears\" is [90, 60, 40, 33, 28, 24]; "
               "make them agree, or remove \"bytes\"; nothing was sent";
        // Template for extra documents: THEME is replaced by the theme's value, and BYTES by a
        // bytes field or by nothing.
        const QByteArray extra = R"({"format": 1, "kind": "extra", "extra": {"warnings": [], "speedLimit": 90, "coffeeTime": 0,)"
                                 R"( "coffeeDistance": 0, "switches": [], "gearbox": [], "theme": THEME BYTES}})";
        // QByteArray(extra) copies the const template, because replace changes the array it is
        // called on. Both disagreements are named in one message, in field order.
        QTest::newRow("theme and speed limit edited beside the bytes")
            << "extra" << QByteArray(extra).replace("THEME", "\"Red (Audi)\"").replace("BYTES", R"(, "bytes": "00 32 00 00 00 00 00 00")")
            << "doc.json: extra: \"bytes\" gives speedLimit 50 but \"speedLimit\" is 90, theme \"Navy (VW)\" but \"theme\" is "
               "\"Red (Audi)\"; make them agree, or remove \"bytes\"; nothing was sent";
        // A key that no field has is refused, and the message names the nearest field.
        QTest::newRow("a key no field has")
            << "gearbox" << QByteArray(R"({"format": 1, "kind": "gearbox", "gearbox": {"gears": [90, 60, 40, 33, 28, 24], "gear6": 30}})")
            << "doc.json: gearbox: gear6: not a field of the \"gearbox\" document; the nearest is \"gears\"; nothing was sent";
        // A wrong entry comes with the nearest ones, or where all are listed.
        QTest::newRow("theme not an entry")
            << "extra" << QByteArray(extra).replace("THEME", "\"Red\"").replace("BYTES", "")
            << "doc.json: extra: theme: 'Red' is not an entry of \"Colour theme\"; the nearest is \"Red (Audi)\"; nothing was sent";
        // When no entry is near, the message gives the number of entries and points to help,
        // instead of naming one. The "theme not an entry" row above, with BYTES replaced by
        // nothing, has no bytes field at all.
        QTest::newRow("language nothing like an entry")
            << "config"
            << QByteArray(R"({"format": 1, "kind": "config", "config": {"version": 75, "number": 123456, "canMode": "CAN disable",)"
                          R"( "display": null, "model": "13 Audi TT 8N", "language": "Klingon",)"
                          R"( "buttons": "(16-20 pins of modul) GND on MFD board", "boost": "no boost sensor",)"
                          R"( "battery": [118, 121], "remap": "No remap"}})")
            << "doc.json: config: language: 'Klingon' is not an entry of \"6. Language\"; see 'mfd help config' for its 19 "
               "entries; nothing was sent";
    }
    void badDocumentsSendNothing()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, document);
        QFETCH(QString, named);
        SimProcess sim({QStringLiteral("--hex"), QStringLiteral("--quiet")});
        QVERIFY(sim.started());
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("doc.json"));
        writeFile(file, document);
        // --yes and the port are given, so only the document can stop the write.
        const Run r = runMfd({QStringLiteral("--yes"), QStringLiteral("--port"), sim.port(), QStringLiteral("write"), kind, file});
        // Refusal is status 2 for every row.
        QCOMPARE(r.status, 2);
        // In the gearbox row with bytes, 64 3C 28 21 1C 18 are read as 100, 60, 40, 33, 28, 24,
        // which differ from the gears field in the first entry. The message shows both lists and
        // nothing is sent.
        QVERIFY2(r.err.contains(named), qPrintable(r.err));
        // Not even the handshake reached the unit, so the document is checked before the port is
        // opened.
        QCOMPARE(sim.frames(), QStringList());
    }

    void uploadsArriveWhole()
    {
        SimProcess sim({QStringLiteral("--quiet")});
        QVERIFY(sim.started());
        QTemporaryDir dir;
        QDir(dir.path()).mkdir(QStringLiteral("logos"));
        // 5000 bytes of i*7 modulo 256, so a misplaced or missing byte changes the stored file.
        QByteArray big(5000, '\0');
        for (int i = 0; i < big.size(); ++i)
            big[i] = char(i * 7);
        writeFile(dir.filePath(QStringLiteral("logos/a.bin")), big);
        // The empty file is part of the batch and must arrive empty.
        writeFile(dir.filePath(QStringLiteral("logos/empty.txt")), QByteArray());
        // --to puts the folder's files under /3D/ on the card, and the unit stores them under
        // sd/3D.
        const Run sd = runMfd({QStringLiteral("--yes"), QStringLiteral("--port"), sim.port(), QStringLiteral("upload-sd"),
                            dir.filePath(QStringLiteral("logos")), QStringLiteral("--to"), QStringLiteral("/3D/")});
        QVERIFY2(sd.status == 0, qPrintable(sd.err));
        QCOMPARE(sim.stored(QStringLiteral("sd/3D/a.bin")), big);
        QCOMPARE(sim.stored(QStringLiteral("sd/3D/empty.txt")), QByteArray());
        // Messages and progress on standard error, the line of each tenth naming the file under way
        // and its place in the batch; the summary on standard output.
        QVERIFY(sd.err.contains(QLatin1String("File /3D/a.bin written\n")));
        // The last progress line of a.bin gives 100% and its full size.
        QVERIFY2(sd.err.contains(QLatin1String("\na.bin 100% 5000 of 5000 bytes ")), qPrintable(sd.err));
        QVERIFY2(sd.err.contains(QLatin1String(" B/s, file 1 of 2\n")), qPrintable(sd.err));
        // The batch's closing message is on standard error too.
        QVERIFY(sd.err.contains(QLatin1String("Files is loaded to SD...\n")));
        // The summary counts the files written and the total bytes, and ends with a rate in B/s.
        QVERIFY2(sd.out.startsWith(QLatin1String("2 of 2 files written, 5000 bytes in ")) && sd.out.endsWith(QLatin1String(" B/s\n")),
                 qPrintable(sd.out));

        // 3000 bytes of 255 minus i modulo 251, a pattern unlike a.bin's.
        QByteArray image(3000, '\0');
        for (int i = 0; i < image.size(); ++i)
            image[i] = char(255 - i % 251);
        writeFile(dir.filePath(QStringLiteral("sys.imz")), image);
        // The image goes to disk 1 and is read back as disks/disk1.img.
        const Run img = runMfd({QStringLiteral("--yes"), QStringLiteral("--port"), sim.port(), QStringLiteral("upload-image"),
                             dir.filePath(QStringLiteral("sys.imz")), QStringLiteral("--disk"), QStringLiteral("1")});
        QVERIFY2(img.status == 0, qPrintable(img.err));
        // The disk holds the image padded to whole blocks.
        QCOMPARE(sim.stored(QStringLiteral("disks/disk1.img")).left(image.size()), image);
    }

    // A file whose first data frame the unit acknowledges with a wrong checksum, or an image with
    // nothing in it, is not written, and the run says so in its status whatever else went well;
    // no frame of the file follows the one the unit disagreed with, none at all of the empty image.
    void failedFileFailsTheRun_data()
    {
        QTest::addColumn<bool>("image");
        QTest::addColumn<bool>("corrupt"); // the unit disagrees with the first data frame
        QTest::addColumn<QByteArray>("content"); // a.bin's
        QTest::addColumn<QString>("fileLine");
        QTest::addColumn<QString>("lastLine");
        QTest::addColumn<QString>("said"); // an error, on standard error
        QTest::addColumn<QString>("summary"); // how standard output starts
        QTest::addColumn<QStringList>("frames"); // each as its first two bytes
        // Every run opens with the handshake and the disk-size query, given here by their first
        // two bytes.
        const QStringList opening{"A1 04", "A6 01"};
        // In the SD batch, a.bin fails on the unit's wrong checksum and b.bin after it is still
        // written, so the summary counts 1 of 2.
        QTest::newRow("SD batch") << false << true << QByteArray(3000, 'a') << "File /a.bin error" << "1 of 2 files not loaded to SD"
                                  << "mfd: /a.bin: data frame 1: sent checksum" << "1 of 2 files written, 260 bytes in "
                                  << opening + QStringList{"AA 06", "AB FA", "AA 06", "AB 0A", "AC 00"};
        // The image is the only file and it fails, so 0 of 1 are written. lastLine repeats the
        // file line because there is no batch line.
        QTest::newRow("image") << true << true << QByteArray(3000, 'a') << "File a.bin error" << "File a.bin error"
                               << "mfd: a.bin: image block 1: sent checksum" << "0 of 1 files written, "
                               << opening + QStringList{"A3 01", "A4 00"};
        // An empty image sends nothing after the opening frames; the unit is not asked to corrupt
        // anything.
        QTest::newRow("empty image") << true << false << QByteArray() << "File a.bin error" << "File a.bin error"
                                     << "mfd: a.bin is empty (0 bytes): nothing was sent\n" << "0 of 1 files written, 0 bytes in "
                                     << opening;
    }
    void failedFileFailsTheRun()
    {
        QFETCH(bool, image);
        QFETCH(bool, corrupt);
        QFETCH(QByteArray, content);
        QFETCH(QString, fileLine);
        QFETCH(QString, lastLine);
        QFETCH(QString, said);
        QFETCH(QString, summary);
        QFETCH(QStringList, frames);
        // --corrupt-ack 1 is passed only in rows where the unit must disagree with the first data
        // frame.
        SimProcess sim(QStringList{QStringLiteral("--hex"), QStringLiteral("--quiet")}
                       + (corrupt ? QStringList{QStringLiteral("--corrupt-ack"), QStringLiteral("1")} : QStringList{}));
        QVERIFY(sim.started());
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("a.bin")), content);
        // b.bin is a second file of 10 bytes. In the SD batch it is sent after a.bin and must
        // still arrive whole.
        writeFile(dir.filePath(QStringLiteral("b.bin")), QByteArray(10, 'b'));
        // The image rows upload a.bin alone to disk 0; the SD row uploads the whole folder, a.bin
        // and b.bin.
        const QStringList command = image ? QStringList{QStringLiteral("upload-image"), dir.filePath(QStringLiteral("a.bin")),
                                                        QStringLiteral("--disk"), QStringLiteral("0")}
                                          : QStringList{QStringLiteral("upload-sd"), dir.path()};
        const Run r = runMfd(QStringList{QStringLiteral("--yes"), QStringLiteral("--port"), sim.port()} + command);
        // Status 5 even though b.bin arrived in the SD row.
        QCOMPARE(r.status, 5);
        // The outcome of the file and of the batch, then why, as messages; the summary is the result.
        const QStringList lines = r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(lines.contains(fileLine), qPrintable(r.err));
        // The cause must come after lastLine in standard error: first the outcome, then why.
        const qsizetype error = r.err.indexOf(said);
        QVERIFY2(error >= 0 && r.err.indexOf(lastLine) < error, qPrintable(r.err));
        // Standard output holds the summary and nothing else, with exactly one newline.
        QVERIFY2(r.out.startsWith(summary) && r.out.count(QLatin1Char('\n')) == 1, qPrintable(r.out));
        if (!image)
            QCOMPARE(sim.stored(QStringLiteral("sd/b.bin")), QByteArray(10, 'b'));
        // The unit is stopped before its frames are read, so the list is complete.
        QVERIFY(sim.stop());
        QStringList got;
        // Each frame is cut to its first two bytes, as the rows list them, and the whole sequence
        // must match in order, with nothing after the frame the unit disagreed with.
        for (const QString &frame : sim.frames())
            got << frame.section(QLatin1Char(' '), 0, 1);
        QCOMPARE(got, frames);
    }

    void traceShowsBothWays()
    {
        SimProcess sim({QStringLiteral("--quiet")});
        QVERIFY(sim.started());
        // --trace writes the frames to standard error.
        const Run r = runMfd({QStringLiteral("--yes"), QStringLiteral("--port"), sim.port(), QStringLiteral("--trace"), QStringLiteral("read"),
                           QStringLiteral("gearbox")});
        QCOMPARE(r.status, 0);
        // The trace must show this frame's bytes and both arrows, one for each direction.
        QVERIFY2(r.err.contains(QLatin1String("A6 01 24")), qPrintable(r.err));
        QVERIFY2(r.err.contains(QLatin1String("<-")), qPrintable(r.err));
        QVERIFY2(r.err.contains(QLatin1String("->")), qPrintable(r.err));
    }
};

// Runs TestCli's slots without creating a GUI application. The moc include supplies the Q_OBJECT
// code for a class declared in this .cpp file.
QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"
