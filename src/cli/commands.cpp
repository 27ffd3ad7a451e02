/*
 * Runs the mfd command line. dispatchCommandLine parses the options into Options, then matches the
 * command word and its argument count to one command function. Each command that talks to the unit
 * builds a Job: it picks the port, asks before anything is overwritten, opens a PortSession over a
 * PortLink (or a DryLink for --dry-run), runs the command's lambda and closes the port. When the
 * job was cut short, the Job also says what had been done. Records go through readKept,
 * writeRecords and verifyRecords, and uploads through CliView and summarizeUpload. The
 * namespace-level jsonWanted and report are filled along the way, and runCommandLine prints the
 * report once at the end.
 */
#include "cli/commands.h"
#include "cli/cli_view.h"
#include "cli/dry_link.h"
#include "cli/help.h"
#include "cli/interruption.h"
#include "cli/output.h"
#include "cli/port_session.h"
#include "engine/unit/commands.h"
#include "engine/unit/record_documents.h"
#include "engine/base/plain_text.h"
#include "engine/link/port_list.h"
#include "engine/unit/protocol.h"
#include "engine/session/requests.h"
#include "engine/session/local_files.h"
#include "engine/session/sd_batch.h"
#include "engine/link/link_address.h"
#include "engine/link/port_link.h"
#include "platform/serial_ports.h"
#include "platform/user_files.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSerialPortInfo>
#include <algorithm>
#include <string>
#include <optional>

namespace mfd::cli {

namespace {

// --json: what the command did, printed as one document at the end when the command printed
// no document of its own (a record, a list), however it ended.
bool jsonWanted = false;
// Commands add their results to this object ("written", "files", "differs", "readBack", "sent"…).
// runCommandLine adds the status and errors, and prints it once under --json.
QJsonObject report;

// A result in words, left out where --json gives the report.
void textResult(const QString &text)
{
    // With --json the same result reaches standard output only as fields of report, so standard
    // output holds a single JSON document.
    if (!jsonWanted)
        printOut(text);
}

// The largest document read: a backup is about 2 KB; anything near this is no document of ours.
constexpr qint64 DocumentMax = 1 << 20;

// Prints the message and a pointer to the help on standard error. Returns BadCommandLine, the
// status the help text gives as 2: nothing was sent.
int badCommandLine(const QString &message)
{
    printErr(message);
    printErrLine(QStringLiteral("Try 'mfd --help'."));
    return BadCommandLine;
}

// The settings parsed from the command line. Defaults match the parser's own: a UART link and "/"
// for --to. disk stays empty until --disk is given, and uploadImage refuses it then.
struct Options {
    QString port;
    LinkType linkType = LinkType::Uart;
    bool json = false;
    Durations durations;
    QString output;
    bool yes = false; // --yes: what overwrites the unit goes without asking
    // dispatchCommandLine makes this start and end with '/' before any command sees it.
    QString to = QStringLiteral("/");
    std::optional<int> disk;
    bool dryRun = false; // --dry-run: the frames, no port
    bool verify = true;  // write and restore read back what they wrote (--no-verify: not)
};

// The command's name alone when its synopsis is empty; otherwise the name, a space and the
// synopsis.
QString commandLine(const ToolCommand &c)
{
    const QString synopsis = QString::fromLatin1(c.synopsis);
    return QString::fromLatin1(c.name) + (synopsis.isEmpty() ? QString() : QLatin1Char(' ') + synopsis);
}

// Lists only the unit commands that have a command-line name. The name, with " N" for those that
// take a number, is left-aligned in 24 columns (the -24 width), followed by where the command is
// found.
QString serviceCommandsHelp()
{
    QString text;
    for (const UnitCommand &c : UnitCommands)
        if (c.cliName)
            text += QStringLiteral("  %1%2\n")
                        .arg(QString::fromLatin1(c.cliName) + (c.kind == CommandKind::WithArg ? QStringLiteral(" N") : QString()),
                             -24)
                        .arg(QString::fromLatin1(c.where));
    return text;
}

QString commandsHelp()
{
    QString text = QStringLiteral("Every job of mfd-shell from the command line.\n\nCommands:\n");
    for (const ToolCommand &c : ToolCommands) {
        const QString line = commandLine(c);
        // Pads each command line to 31 columns so the summaries line up. A line of 10 characters
        // gets 21 spaces. A line of 31 or more gets two spaces, so the summary never runs into it.
        text += QStringLiteral("  %1%2%3\n")
                    .arg(line, line.size() < 31 ? QString(31 - line.size(), QLatin1Char(' ')) : QStringLiteral("  "),
                         QString::fromLatin1(c.summary));
    }
    text += QStringLiteral("\nService commands:\n") + serviceCommandsHelp();
    // The default time-out in the text is taken from DefaultDurations, so the help follows any
    // change to it.
    text += QStringLiteral(
        "\nExit status: 0 done; 1 a file could not be read or written, or a record read back differs;\n"
        "2 bad command line or document (nothing sent); 3 the port does not open; 4 the unit did not\n"
        "answer within the time-out (--timeout, %1 ms by default); 5 a file or image was not written;\n"
        "6 the port went away during the session; 128 + the signal's number when SIGINT, SIGTERM or\n"
        "SIGHUP stopped it.")
                .arg(DefaultDurations.answerTimeoutMs);
    return text;
}

// `mfd help NAME`, `mfd NAME --help`.
int commandHelp(const ToolCommand &c)
{
    QString text;
    // Every row of ToolCommands with this name gets a Usage line of its own, so a command with
    // several forms shows them all.
    for (const ToolCommand &form : ToolCommands)
        if (qstrcmp(form.name, c.name) == 0)
            text += QStringLiteral("Usage: mfd [options] %1\n  %2.\n").arg(commandLine(form), QString::fromLatin1(form.summary));
    // details is a C string, and an empty one (a first character of NUL) adds nothing.
    if (*c.details)
        text += QLatin1Char('\n') + wrapped(QString::fromLatin1(c.details)) + QLatin1Char('\n');
    if (qstrcmp(c.name, "send") == 0)
        text += QStringLiteral("\nService commands:\n") + serviceCommandsHelp();
    if (qstrcmp(c.name, "gamma") == 0)
        text += QStringLiteral("\nPresets: %1\n").arg(docs::presetNames().join(QStringLiteral(", ")));
    text += QStringLiteral("\nThe options (--port, --link, --json, ...) are listed by 'mfd --help'.\n");
    printOut(text);
    return Ok;
}

// A command of mfd given the wrong arguments.
int usage(const ToolCommand &c, const QString &what)
{
    // The message, the command's usage line and where its help is, all on standard error. Returns
    // status 2.
    printErr(what);
    printErrLine(QStringLiteral("Usage: mfd [options] %1").arg(commandLine(c)));
    printErrLine(QStringLiteral("Try 'mfd help %1'.").arg(QString::fromLatin1(c.name)));
    return BadCommandLine;
}

// A word that names nothing mfd knows, with the nearest it does.
int unknownWord(const QString &what, const QString &word, const QStringList &known, const QString &tryHelp)
{
    // nearestOf may find nothing close. The "; the nearest is" clause is then left out, and only
    // the refusal and the help hint are printed.
    const QString nearest = nearestOf(word, known);
    printErr(QStringLiteral("%1 is not %2%3").arg(quotedValue(word), what,
                                                   nearest.isEmpty() ? QString()
                                                                     : QStringLiteral("; the nearest is '%1'").arg(nearest)));
    printErrLine(QStringLiteral("Try '%1'.").arg(tryHelp));
    return BadCommandLine;
}

// The kinds read and write take. It is also the list unknownWord suggests from when a kind is
// mistyped.
const QStringList RecordKinds{QStringLiteral("config"), QStringLiteral("extra"), QStringLiteral("gearbox")};

// "ports": what the system knows of each port.
// Ports a unit is reached on: USB adapters, ACM devices and Bluetooth serial links. A PC's
// built-in UARTs are never taken unasked: a frame meant for the unit would go to whatever they hold.
bool unitLikePort(const QString &port)
{
    // Takes the last part of the path, so "/dev/ttyUSB0" gives "ttyUSB0". Only the three prefixes
    // are matched: "/dev/ttyS0" gives false.
    const QString name = port.section(QLatin1Char('/'), -1);
    for (const char *prefix : {"ttyUSB", "ttyACM", "rfcomm"})
        if (name.startsWith(QLatin1String(prefix)))
            return true;
    return false;
}

int listSerialPorts(const Options &o)
{
    // Maps a port's path to its by-id link, for the byId field.
    QMap<QString, QString> byId = serialPortIds();
    QJsonArray all;
    QMap<QString, QSerialPortInfo> infos;
    // Keyed by system location so that each path in the list can find its USB details.
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        infos.insert(info.systemLocation(), info);
    // Called with no announce folder, so a port that is in the full list but not in this one is an
    // announced simulated unit.
    const QStringList system = listPorts(QString());
    // Every entry has every field, empty where the system says nothing.
    const char *const fields[] = {"port", "kind", "usbId", "description", "manufacturer", "serialNumber", "byId"};
    for (const QString &port : listPorts()) {
        QJsonObject p;
        for (const char *field : fields)
            p[QLatin1String(field)] = QString();
        p[QStringLiteral("port")] = port;
        // Every port falls into one of three kinds: announced ports are simulated units, USB, ACM
        // and Bluetooth devices are the unit's kind, and the rest are "other".
        p[QStringLiteral("kind")] = !system.contains(port) ? QStringLiteral("simulated unit")
                                    : unitLikePort(port)   ? QStringLiteral("unit's kind")
                                                           : QStringLiteral("other");
        if (infos.contains(port)) {
            const QSerialPortInfo &info = infos[port];
            // Vendor and product identifiers as four lowercase hex digits each: 0x403 and 0x6001
            // give "0403:6001". The field stays empty when either is unknown.
            if (info.hasVendorIdentifier() && info.hasProductIdentifier())
                p[QStringLiteral("usbId")] = QStringLiteral("%1:%2")
                                                 .arg(info.vendorIdentifier(), 4, 16, QLatin1Char('0'))
                                                 .arg(info.productIdentifier(), 4, 16, QLatin1Char('0'));
            p[QStringLiteral("description")] = info.description();
            p[QStringLiteral("manufacturer")] = info.manufacturer();
            p[QStringLiteral("serialNumber")] = info.serialNumber();
        }
        if (byId.contains(port))
            p[QStringLiteral("byId")] = byId[port];
        all.append(p);
    }
    // With --json the whole array is the document; no text is printed.
    if (o.json) {
        printJson(QJsonDocument(all).toJson());
        return Ok;
    }
    if (all.isEmpty()) {
        printOut(QStringLiteral("no serial ports\n"));
        return Ok;
    }
    // One line a port, the same fields in the same order, "-" for what is not known. A port's name
    // and an adapter's strings are anybody's: a line feed in one would forge another port's line.
    printOut(QStringLiteral("# port  kind  usb-id  description  manufacturer  serial-number  by-id\n"));
    for (const QJsonValue &v : all) {
        const QJsonObject p = v.toObject();
        QStringList parts;
        for (const char *field : fields) {
            const QString value = p[QLatin1String(field)].toString();
            // Empty fields print as "-" so that every line has the same seven columns for a reader
            // splitting on spaces.
            parts << (value.isEmpty() ? QStringLiteral("-") : plainText(value));
        }
        printOut(parts.join(QStringLiteral("  ")) + QLatin1Char('\n'));
    }
    return Ok;
}

// --port (or MFD_PORT), or the one port a unit can be on, which is named.
std::optional<QString> portToUse(const Options &o)
{
    // A port that is given is returned as it stands. Whether it opens is found out later, when the
    // session opens it.
    if (!o.port.isEmpty())
        return o.port;
    const QStringList system = listPorts(QString());
    QStringList candidates;
    // A port counts as a candidate when a simulated unit announced it, or when it is a system port
    // of the unit's kind. Built-in UARTs are left out.
    for (const QString &port : listPorts())
        if (!system.contains(port) || unitLikePort(port)) // announced simulated units, or a unit's kind of port
            candidates << port;
    // Exactly one candidate is taken, with a note of it. With none or with several, an error is
    // printed and nullopt makes Job::run return BadCommandLine.
    if (candidates.size() == 1) {
        printNote(QStringLiteral("using %1, the only USB, ACM, Bluetooth or simulated unit's port; "
                                "--port or MFD_PORT names another")
                     .arg(plainText(candidates.first())));
        return candidates.first();
    }
    if (candidates.isEmpty())
        printErr(QStringLiteral("no USB, ACM, Bluetooth or simulated unit's port found: connect the unit, or name its "
                                "port with --port or MFD_PORT ('mfd ports' lists them all)"));
    else
        printErr(QStringLiteral("several ports, name one with --port or MFD_PORT: %1")
                     .arg(plainText(candidates.join(QStringLiteral(", ")))));
    return std::nullopt;
}

// A session's frame: open it, run the job, close it; the first status that is not Ok ends it.
// A signal stops the job after the frame under way: the port is closed and what the unit was
// given, and what not, is said.
class Job {
public:
    // The view is told whether standard error is a terminal. Only then is progress redrawn in
    // place; otherwise it is printed as plain lines.
    explicit Job(const Options &o) : options_(o), view_(o.linkType, standardErrorIsTerminal(), o.durations) {}

    int run(const std::function<int(PortSession &)> &job)
    {
        // A dry run never looks for ports. The port is only a label, "(dry run)" when none was
        // given, so no device has to exist.
        const std::optional<QString> port =
            options_.dryRun ? std::optional(options_.port.isEmpty() ? QStringLiteral("(dry run)") : options_.port) : portToUse(options_);
        if (!port)
            return BadCommandLine;
        // A mistyped network address is told before anything opens, not tried as a device path.
        if (isLinkAddress(*port)) {
            if (const ParsedLinkAddress address = parseLinkAddress(*port); !address.address)
                return badCommandLine(address.error);
        }
        // Confirmation is asked only when the job set overwrites. A dry run skips it because
        // nothing reaches a unit.
        if (!overwrites.isEmpty() && !options_.dryRun && !confirmed(*port))
            return BadCommandLine;
        // The catcher is made before the session opens and caught() is read after the port closes.
        // A signal during the job is seen here and turned into the interrupted status.
        const SignalCatcher catcher;
        std::unique_ptr<Link> link;
        if (options_.dryRun)
            link = std::make_unique<DryLink>();
        else
            link = std::make_unique<PortLink>();
        PortSession session(std::move(link), *port, view_, options_.durations);
        Status opened = session.open();
        // The job runs only when the port opened. Otherwise the open status, such as PortWontOpen,
        // becomes the result.
        const int status = opened == Ok ? job(session) : int(opened);
        // How far an upload got, as the engine tells it, before the port closes.
        const std::optional<UploadProgress> upload = session.unit().uploadUnderWay();
        session.close();
        if (options_.dryRun)
            printErr(QStringLiteral("dry run: no port was opened and nothing was sent; the unit's answers were taken as "
                                     "records of zeros, the largest disks and card, and every block acknowledged"));
        // The status is Interrupted plus the signal's number, which the help gives as 128 + the
        // number: SIGINT (2) gives 130. This takes precedence over the job's own status.
        if (const int signal = SignalCatcher::caught()) {
            printErr(QStringLiteral("interrupted by %1: stopped after the frame under way; %2 is closed")
                         .arg(SignalCatcher::name(signal), *port));
            tellWhatWasDone(upload);
            return Interrupted + signal;
        }
        // The view has said why; what the unit got is said as after a signal.
        if (status == NoAnswer || status == PortVanished)
            tellWhatWasDone(upload);
        // The view stored the system's reason in openFailure through showOpenFailure, and it is
        // printed here after the session has closed.
        if (opened == PortWontOpen)
            printErr(view_.openFailure);
        return status;
    }

    CliView &view() { return view_; }
    // What the job overwrites on the unit ("the gearbox record"); asked about before the port opens.
    QString overwrites;
    // Lines that say what the job had done and left undone when it was stopped.
    std::function<QStringList()> progressOfJob;

private:
    // Yes on a terminal, or --yes; nothing is sent otherwise.
    bool confirmed(const QString &port)
    {
        // --yes answers for the user. Without it and without a terminal on standard input, the job
        // is refused rather than left waiting for input.
        if (options_.yes)
            return true;
        const QString change = overwriteText(overwrites, port);
        if (!standardInputIsTerminal()) {
            printErr(change + QStringLiteral(": give --yes to go ahead without a terminal to ask on; nothing was sent"));
            return false;
        }
        // askOnTerminal may give nothing (no answer read), which becomes an empty string and
        // counts as no. Answers are trimmed and lowercased, so " Y " is taken as yes.
        const QString answer =
            askOnTerminal([&] { printErrPrompt(plainText(change) + QStringLiteral(".\nProceed? [y/N] ")); })
                .value_or(QString())
                .trimmed()
                .toLower();
        if (answer == QLatin1String("y") || answer == QLatin1String("yes"))
            return true;
        printErr(QStringLiteral("nothing was sent"));
        return false;
    }

    // The upload under way, in the engine's words (the engine has told it already when the port
    // went away), then what the job itself had done: the records a write or restore took.
    void tellWhatWasDone(const std::optional<UploadProgress> &upload)
    {
        // The engine's own lines about the upload come first, then the job's own list of records
        // written and not written.
        if (upload)
            for (const QString &line : stoppedLines(*upload))
                printErr(line);
        if (progressOfJob)
            for (const QString &line : progressOfJob())
                printErr(line);
    }

    // A reference: the Options given to the constructor must outlive the Job. Every caller passes
    // its own o, which lives until it returns.
    const Options &options_;
    CliView view_;
};

// Each record as the unit sends it, read as its page's "Read" reads it: the one its event brings.
template <class R>
int readKept(PortSession &u, Record which, std::optional<R> ReceivedRecords::*kept, R *record)
{
    // The pointer to member picks which slot of the received records this read fills. The slot is
    // cleared first, so that a record left from an earlier read in the same session is not taken
    // as this read's answer.
    std::optional<R> &last = u.received().*kept;
    last.reset();
    int status = u.run([which](UnitSession &unit) { unit.read(which); });
    // The run can end Ok without the record's event having arrived. That counts as Failed, because
    // there is nothing to return.
    if (status == Ok && !last)
        status = Failed;
    // A record that did arrive is copied out even when the status is not Ok.
    if (last)
        *record = *last;
    return status;
}

int readConfig(PortSession &u, config::Record *record)
{
    return readKept(u, Record::Config, &ReceivedRecords::config, record);
}

int readExtra(PortSession &u, extra::Record *record)
{
    return readKept(u, Record::ExtraCoding, &ReceivedRecords::extra, record);
}

int readGearbox(PortSession &u, gearbox::Record *record)
{
    return readKept(u, Record::Gearbox, &ReceivedRecords::gearbox, record);
}

// What a read brings, as the document's record object.
std::optional<QJsonObject> readRecord(PortSession &u, const QString &kind, int *status)
{
    // Any kind other than config and extra is read as gearbox. Callers check the kind first, with
    // isRecordKind or the fixed list of three.
    if (kind == QLatin1String("config")) {
        config::Record r{};
        *status = readConfig(u, &r);
        return *status == Ok ? std::optional(docs::configToJson(r)) : std::nullopt;
    }
    if (kind == QLatin1String("extra")) {
        extra::Record r{};
        *status = readExtra(u, &r);
        return *status == Ok ? std::optional(docs::extraToJson(r)) : std::nullopt;
    }
    gearbox::Record r{};
    *status = readGearbox(u, &r);
    return *status == Ok ? std::optional(docs::gearboxToJson(r)) : std::nullopt;
}

bool isRecordKind(const QString &kind)
{
    return kind == QLatin1String("config") || kind == QLatin1String("extra") || kind == QLatin1String("gearbox");
}

// Decides in this order: a dry run saves and shows nothing; a named file is replaced; JSON goes to
// standard output for "-", --json or a backup; anything else is printed as words.
int saveOrPrint(const Options &o, const QString &kind, const QJsonObject &body)
{
    if (o.dryRun)
        return Ok; // no unit was read: there is nothing to save or show
    const QByteArray doc = docs::writeDocument(kind, body);
    // "-" is the same as no file: the document goes to standard output.
    if (!o.output.isEmpty() && o.output != QLatin1String("-")) {
        QString why;
        if (!replaceUserFile(o.output, doc, &why)) {
            printErr(QStringLiteral("cannot write %1: %2").arg(o.output, why));
            return Failed;
        }
        return Ok;
    }
    // A backup has no form in words, so without a file it is always printed as JSON.
    if (o.json || kind == QLatin1String("backup") || o.output == QLatin1String("-")) {
        printJson(doc);
        return Ok;
    }
    // In words, one field a line.
    const QJsonObject record = body[kind].toObject();
    for (auto it = record.begin(); it != record.end(); ++it) {
        if (it.key() == QLatin1String("bytes"))
            continue;
        const QJsonValue v = it.value();
        QString shown;
        if (v.isArray()) {
            QStringList items;
            for (const QJsonValue &x : v.toArray())
                items << (x.isString() ? x.toString() : QString::number(x.toDouble()));
            shown = items.join(QStringLiteral(", "));
        } else {
            shown = v.isString() ? v.toString() : QString::number(v.toDouble());
        }
        printOut(QStringLiteral("%1: %2\n").arg(it.key(), shown));
    }
    return Ok;
}

// A document is read as an upload's files are: a regular file only, opened without waiting (a
// FIFO would hang the tool, /dev/zero would fill its memory), and no larger than DocumentMax.
std::optional<docs::Document> loadDocument(const QString &path, int *status)
{
    // Links are followed, and at most DocumentMax bytes are read. readRegularFile reports what it
    // found instead of opening a FIFO or a device.
    const FileContent content = readRegularFile(QFile::encodeName(path), Links::Follow, DocumentMax);
    switch (content.problem) {
    case FileProblem::None:
        break;
    // A file that is missing or cannot be read gives status 1. A FIFO or device, a file that is
    // too large, or a malformed document gives 2: the help's bad document, with nothing sent.
    case FileProblem::Missing:
    case FileProblem::Unreadable:
        printErr(QStringLiteral("cannot read %1: %2").arg(path, content.reason));
        *status = Failed;
        return std::nullopt;
    case FileProblem::NotRegular:
        printErr(QStringLiteral("%1 is %2; nothing was sent").arg(path, content.reason));
        *status = BadCommandLine;
        return std::nullopt;
    case FileProblem::TooLarge:
        printErr(QStringLiteral("%1 is %2 bytes, larger than a document may be (%3 bytes); nothing was sent")
                     .arg(path)
                     .arg(content.size)
                     .arg(DocumentMax));
        *status = BadCommandLine;
        return std::nullopt;
    }
    docs::Document d = docs::parseDocument(content.data);
    if (!d.error.isEmpty()) {
        printErr(QStringLiteral("%1: %2").arg(path, d.error));
        *status = BadCommandLine;
        return std::nullopt;
    }
    return d;
}

// The records of a document, checked before anything is sent.
struct Records {
    // Each record is present only when the document's kind carries it. A backup holds all three.
    std::optional<QJsonObject> config, extra, gearbox;
};

std::optional<QString> checkRecords(const Records &r)
{
    if (r.config) {
        // Checked against an all-zero previous record because the unit's own record is not read
        // yet. The first record that fails is reported, with its kind in front.
        if (const docs::ConfigResult c = docs::configFromJson(*r.config, config::Record{}); !c.record)
            return QStringLiteral("config: ") + c.error;
    }
    if (r.extra) {
        if (const docs::ExtraResult e = docs::extraFromJson(*r.extra); !e.record)
            return QStringLiteral("extra: ") + e.error;
    }
    if (r.gearbox) {
        if (const docs::GearboxResult g = docs::gearboxFromJson(*r.gearbox); !g.values)
            return QStringLiteral("gearbox: ") + g.error;
    }
    return std::nullopt;
}

// Writes the records given, each as its page's save would, after reading what the save keeps of
// the unit's own (the configuration's previous record, the extra coding's bytes 5 and 6). What was
// sent, for a comparison.
struct Sent {
    std::optional<config::Record> config;
    std::optional<extra::Record> extra;
    std::optional<gearbox::Values> gearbox;
};

// Writes in a fixed order: configuration, then extra coding, then gearbox. It stops at the first
// status that is not Ok. written grows as each record is taken, so an interrupted job can say how
// far it got.
int writeRecords(PortSession &u, const Records &r, Sent *sent, QStringList *written)
{
    int status = Ok;
    if (r.config) {
        config::Record previous{};
        // The configuration is read first because configFromJson builds the record to send on top
        // of the unit's previous one.
        if ((status = readConfig(u, &previous)) != Ok)
            return status;
        // checkRecords already accepted this JSON before the port opened. What is sent is kept in
        // sent for the read-back.
        const docs::ConfigResult c = docs::configFromJson(*r.config, previous);
        sent->config = c.record;
        status = u.run([&](UnitSession &unit) { unit.write(*c.record); });
        if (status != Ok)
            return status;
        *written << QStringLiteral("config");
    }
    if (r.extra) {
        // The engine reads the unit's bytes 5 and 6 first, as the window's save does, when the
        // session has not read them yet; they go out as the unit keeps them.
        extra::Record record = *docs::extraFromJson(*r.extra).record;
        status = u.run([&](UnitSession &unit) { unit.write(record); });
        if (status != Ok)
            return status;
        // The engine gives the two bytes it carried over from the unit. Without them the record
        // sent is not known, which gives Failed.
        const auto carried = u.unit().extraCodingCarried();
        if (!carried)
            return Failed;
        // The copy in sent gets the unit's bytes 5 and 6, so verifyRecords compares against what
        // the unit should now hold and not against the document's bytes.
        record[5] = (*carried)[0];
        record[6] = (*carried)[1];
        sent->extra = record;
        *written << QStringLiteral("extra");
    }
    if (r.gearbox) {
        // values is local, so it is put into the unit's sources only for this run and cleared
        // right after, before the status is looked at.
        FixedSource<gearbox::Values> values;
        values.value = *docs::gearboxFromJson(*r.gearbox).values;
        sent->gearbox = values.value;
        u.unit().sources().gearbox = &values;
        status = u.run([](UnitSession &unit) { unit.writeGearbox(); });
        u.unit().sources().gearbox = nullptr;
        // Gearbox is the last record, so its status is the function's result.
        if (status == Ok)
            *written << QStringLiteral("gearbox");
    }
    return status;
}

// Reads back each record that was written and compares it, byte for byte, with what was sent:
// Failed, with the records that differ named, when the unit holds something else.
int verifyRecords(PortSession &u, const Options &o, const Sent &sent, const QStringList &written)
{
    // Each record that was sent is read back. A failed read ends the check with that status,
    // before any comparison is reported.
    QStringList differ;
    int status = Ok;
    if (sent.config) {
        config::Record config{};
        if ((status = readConfig(u, &config)) != Ok)
            return status;
        if (config != *sent.config)
            differ << QStringLiteral("config");
    }
    if (sent.extra) {
        extra::Record extra{};
        if ((status = readExtra(u, &extra)) != Ok)
            return status;
        if (extra != *sent.extra)
            differ << QStringLiteral("extra");
    }
    if (sent.gearbox) {
        gearbox::Record gears{};
        if ((status = readGearbox(u, &gears)) != Ok)
            return status;
        // The read record's bytes are compared element by element with the sent values, which are
        // ints.
        if (!std::equal(gears.begin(), gears.end(), sent.gearbox->begin(), [](std::uint8_t a, int b) { return a == b; }))
            differ << QStringLiteral("gearbox");
    }
    // In a dry run the answers were made up, so differences mean nothing and nothing is reported.
    if (o.dryRun)
        return Ok; // the answers were no unit's
    if (!differ.isEmpty()) {
        // The kinds that differ go into the --json report and are named on standard error. The
        // status is 1, which the help text gives for a record that reads back different.
        report[QStringLiteral("differs")] = QJsonArray::fromStringList(differ);
        printErr(QStringLiteral("read back differs from what was written: %1").arg(differ.join(QStringLiteral(", "))));
        return Failed;
    }
    report[QStringLiteral("readBack")] = true;
    textResult(QStringLiteral("written and read back: %1\n").arg(written.join(QStringLiteral(", "))));
    return Ok;
}

// The records of a document of the kind expected, every field checked; nothing otherwise.
std::optional<Records> loadRecords(const QString &file, const QString &kind, int *status)
{
    // The document is loaded and checked before any port opens, so a bad file ends with status 2
    // and nothing sent.
    const std::optional<docs::Document> d = loadDocument(file, status);
    if (!d)
        return std::nullopt;
    // The document's kind must match exactly: a backup given to write config is refused, and so is
    // a config document given to restore.
    if (d->kind != kind) {
        *status = badCommandLine(QStringLiteral("%1 holds a %2 document, not %3").arg(file, d->kind, kind));
        return std::nullopt;
    }
    // A config document yields only its config record; a backup yields all three. A missing key
    // gives an empty object, which checkRecords then judges.
    const auto recordOf = [&](const QString &k) -> std::optional<QJsonObject> {
        if (kind != k && kind != docs::KindBackup)
            return std::nullopt;
        return d->root[k].toObject();
    };
    Records r{recordOf(docs::KindConfig), recordOf(docs::KindExtra), recordOf(docs::KindGearbox)};
    if (const auto error = checkRecords(r)) {
        printErr(QStringLiteral("%1: %2; nothing was sent").arg(file, *error));
        *status = BadCommandLine;
        return std::nullopt;
    }
    return r;
}

// For an interrupted write or restore: which of the document's records the unit took.
QStringList recordsProgress(const Records &r, const QStringList &written)
{
    // For a document holding config and extra that was stopped after config, this gives "records
    // written: config" and "records not written: extra".
    QStringList notWritten;
    for (const auto &[kind, record] : {std::pair{QStringLiteral("config"), &r.config},
                                       std::pair{QStringLiteral("extra"), &r.extra},
                                       std::pair{QStringLiteral("gearbox"), &r.gearbox}})
        if (record->has_value() && !written.contains(kind))
            notWritten << kind;
    QStringList lines;
    if (!written.isEmpty())
        lines << QStringLiteral("records written: %1").arg(written.join(QStringLiteral(", ")));
    if (!notWritten.isEmpty())
        lines << QStringLiteral("records not written: %1").arg(notWritten.join(QStringLiteral(", ")));
    return lines;
}

int writeCommand(const Options &o, const QString &kind, const QString &file)
{
    int status = Ok;
    const std::optional<Records> r = loadRecords(file, kind, &status);
    if (!r)
        return status;
    Job job(o);
    // The confirmation text comes from the row of the save command for this kind, so it says what
    // that save overwrites on the unit.
    job.overwrites = QString::fromLatin1(commandRow(kind == docs::KindConfig  ? code::SaveConfig
                                                    : kind == docs::KindExtra ? code::SaveExtraCoding
                                                                              : code::SaveGearbox)
                                             .overwrites);
    QStringList written;
    // Captures written by reference: writeRecords fills it during the run, and Job reads it only
    // when the job was stopped.
    job.progressOfJob = [&] { return recordsProgress(*r, written); };
    // The records written go into the report whatever the status, so a failed write still lists
    // what the unit took.
    const auto reported = [&](int status) {
        report[QStringLiteral("written")] = QJsonArray::fromStringList(written);
        return status;
    };
    return reported(job.run([&](PortSession &u) {
        Sent sent;
        if (const int wrote = writeRecords(u, *r, &sent, &written); wrote != Ok)
            return wrote;
        // With --no-verify the write is reported as not read back and ends Ok.
        if (!o.verify) {
            textResult(QStringLiteral("written, not read back: %1\n").arg(written.join(QStringLiteral(", "))));
            return int(Ok);
        }
        return verifyRecords(u, o, sent, written);
    }));
}

// The file a document will be saved to, checked before the unit is asked for anything.
bool outputAcceptable(const QString &file)
{
    // Checked before the port opens, so an unusable output file costs no session. An empty name or
    // "-" means standard output.
    if (file.isEmpty() || file == QLatin1String("-"))
        return true;
    const QString why = whyNotReplaceable(file);
    if (!why.isEmpty())
        printErr(QStringLiteral("cannot write %1: %2").arg(file, why));
    return why.isEmpty();
}

int backupCommand(const Options &o, const QString &file)
{
    if (!outputAcceptable(file))
        return Failed;
    Job job(o);
    // A backup writes its file only at the end, so an interrupted one has saved nothing.
    job.progressOfJob = [&] { return QStringList{QStringLiteral("nothing was saved to %1").arg(file)}; };
    return job.run([&](PortSession &u) {
        QJsonObject body;
        // All three records are read. The first one that fails ends the job, and no file is
        // written.
        for (const QString &kind : QStringList{QStringLiteral("config"), QStringLiteral("extra"), QStringLiteral("gearbox")}) {
            int status = Ok;
            const std::optional<QJsonObject> record = readRecord(u, kind, &status);
            if (!record)
                return status == Ok ? int(Failed) : status;
            body[kind] = *record;
        }
        QJsonObject disks;
        // The disk sizes come from the session's opening through the view. Without them the backup
        // holds an empty disks object.
        if (job.view().disks) {
            for (int i = 0; i < 4; ++i)
                disks[QStringLiteral("disk%1").arg(i)] = job.view().disks->diskMb[i];
            disks[QStringLiteral("sdMb")] = job.view().disks->sdMb();
        }
        body[QStringLiteral("disks")] = disks;
        // Options are copied so that output names the backup file; the caller's o is left as it
        // was.
        Options out = o;
        out.output = file;
        return saveOrPrint(out, QStringLiteral("backup"), body);
    });
}

int restoreCommand(const Options &o, const QString &file)
{
    int status = Ok;
    const std::optional<Records> r = loadRecords(file, docs::KindBackup, &status);
    if (!r)
        return status;
    Job job(o);
    // Restore overwrites all three records, so the confirmation names them all and not one save
    // command's row.
    job.overwrites = QStringLiteral("the configuration, extra coding and gearbox records");
    QStringList written;
    job.progressOfJob = [&] { return recordsProgress(*r, written); };
    const auto reported = [&](int status) {
        report[QStringLiteral("written")] = QJsonArray::fromStringList(written);
        return status;
    };
    return reported(job.run([&](PortSession &u) {
        Sent sent;
        if (const int wrote = writeRecords(u, *r, &sent, &written); wrote != Ok)
            return wrote;
        if (!o.verify) {
            textResult(QStringLiteral("restored, not read back: %1\n").arg(written.join(QStringLiteral(", "))));
            return int(Ok);
        }
        return verifyRecords(u, o, sent, written);
    }));
}

int gammaCommand(const Options &o, const QStringList &args)
{
    // gamma takes exactly two words, "preset NAME" or "write FILE". Anything else is refused
    // before any document is read.
    if (args.size() != 2 || (args[0] != QLatin1String("preset") && args[0] != QLatin1String("write")))
        return badCommandLine(QStringLiteral("gamma takes 'preset NAME' or 'write FILE'"));
    docs::GammaPayload payload;
    if (args[0] == QLatin1String("preset")) {
        payload = docs::presetPayload(args[1]);
    } else {
        int status = Ok;
        const std::optional<docs::Document> d = loadDocument(args[1], &status);
        if (!d)
            return status;
        payload = docs::gammaPayload(d->root);
    }
    // A preset name or a document that gives no table ends here with status 2, before a Job
    // exists.
    if (!payload.bytes) {
        printErr(payload.error + QStringLiteral("; nothing was sent"));
        return BadCommandLine;
    }
    Job job(o);
    job.overwrites = QString::fromLatin1(commandRow(code::SetGamma).overwrites);
    return job.run([&](PortSession &u) {
        FixedSource<std::vector<std::uint8_t>> table;
        table.value = *payload.bytes;
        const auto index = gammaTableOf(payload.state);
        // The table is put into the slot for the payload's state only while setGamma runs, and
        // cleared after, because it is local to the lambda.
        u.unit().sources().gamma[*index] = &table;
        const int status = u.run([&](UnitSession &unit) { unit.setGamma(*index); });
        u.unit().sources().gamma[*index] = nullptr;
        return status;
    });
}

int sendCommand(const Options &o, const QStringList &args)
{
    if (args.isEmpty())
        return usage(*toolCommandNamed(u"send"), QStringLiteral("send needs a service command"));
    // check-flash-disk is no service command. It gets its own message naming the command that does
    // what the window's button does, instead of a nearest-name guess.
    const UnitCommand *command = commandNamed(args[0]);
    if (!command && args[0] == QLatin1String("check-flash-disk")) {
        // The window's "Check Flash Disk ..." sends the code that resets the service records.
        printErr(QStringLiteral("the unit has no flash disk check: the window's \"Check Flash Disk ...\" resets the "
                                "SERVICE records; to do that, 'mfd send reset-service-records'"));
        return BadCommandLine;
    }
    if (!command) {
        QStringList names;
        for (const UnitCommand &c : UnitCommands)
            if (c.cliName)
                names << QString::fromLatin1(c.cliName);
        return unknownWord(QStringLiteral("a service command"), args[0], names, QStringLiteral("mfd help send"));
    }
    int arg = 0;
    if (command->kind == CommandKind::WithArg) {
        bool ok = false;
        // A missing argument gives an empty string, and toInt then fails. "send brightness -5"
        // parses as -5 and is refused as below 0, with the value quoted.
        arg = args.value(1).toInt(&ok);
        if (args.size() != 2 || !ok || arg < 0 || arg > command->argMax)
            return usage(*toolCommandNamed(u"send"),
                         QStringLiteral("%1 takes a number 0..%2%3")
                             .arg(args[0])
                             .arg(command->argMax)
                             .arg(args.size() == 2 ? QStringLiteral(", not %1").arg(quotedValue(args[1])) : QString()));
    } else if (args.size() != 1) {
        return usage(*toolCommandNamed(u"send"), QStringLiteral("%1 takes no argument").arg(args[0]));
    }
    Job job(o);
    if (command->overwrites)
        job.overwrites = QString::fromLatin1(command->overwrites);
    // The command and its argument are put into the report before the run, so they appear even
    // when the port does not open.
    report[QStringLiteral("sent")] = QString::fromLatin1(command->cliName);
    if (command->kind == CommandKind::WithArg)
        report[QStringLiteral("argument")] = arg;
    return job.run([&](PortSession &u) {
        return u.run([&](UnitSession &unit) { unit.send(*command, arg); });
    });
}

// What an upload did, said when it ends however it ends: files, bytes, time and rate on
// standard output, and with --json each file with its outcome.
int summarizeUpload(const CliView &v, int batchFiles, const QStringList &notStarted, int status)
{
    // When no file started and none was left, there is nothing to summarize, and the status passes
    // through unchanged.
    if (v.files.isEmpty() && notStarted.isEmpty())
        return status;
    // Each failed file's reason is printed on standard error. Files cut off while under way have
    // no outcome and print nothing here.
    for (const CliView::FileOutcome &f : v.files)
        if (f.written && !*f.written && !f.reason.isEmpty())
            printErr(f.name + QStringLiteral(": ") + f.reason);
    const qint64 ms = v.transferMs();
    const qint64 bytes = v.bytesAcknowledged();
    // The rate is acknowledged bytes per second of transfer time: 88000 bytes in 2000 ms give
    // 44000 B/s, and no time gives 0.
    const qint64 rate = ms > 0 ? bytes * 1000 / ms : 0;
    QJsonArray files;
    for (const CliView::FileOutcome &f : v.files) {
        // The outcome follows the file's written value: no value means interrupted, true means
        // written and false means failed.
        QJsonObject file{{QStringLiteral("name"), f.name},
                         {QStringLiteral("size"), f.size},
                         {QStringLiteral("acknowledged"), f.acknowledged},
                         {QStringLiteral("outcome"), !f.written ? QStringLiteral("interrupted")
                                                     : *f.written ? QStringLiteral("written")
                                                                  : QStringLiteral("failed")}};
        if (f.written && !*f.written)
            file[QStringLiteral("reason")] = f.reason;
        files.append(file);
    }
    for (const QString &name : notStarted)
        files.append(QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("outcome"), QStringLiteral("not started")}});
    report[QStringLiteral("files")] = files;
    report[QStringLiteral("bytes")] = bytes;
    report[QStringLiteral("seconds")] = double(ms) / 1000.0;
    report[QStringLiteral("bytesPerSecond")] = rate;
    textResult(QStringLiteral("%1 of %2 files written, %3 bytes in %4 s, %5 B/s\n")
                     .arg(v.written.size())
                     .arg(batchFiles)
                     .arg(bytes)
                     .arg(double(ms) / 1000.0, 0, 'f', 1)
                     .arg(rate));
    return status;
}

int uploadSd(const Options &o, const QString &folder)
{
    // The folder, the card's target folder and the file list are all checked before a Job exists,
    // so refusals exit with 2 and open no port.
    if (!QFileInfo(folder).isDir())
        return badCommandLine(QStringLiteral("%1 is not a folder").arg(folder));
    if (const auto bad = sdFolderRefusal(o.to))
        return badCommandLine(QStringLiteral("--to %1: %2; nothing was sent").arg(quotedValue(o.to), *bad));
    FixedSource<QList<BatchFile>> files;
    files.value = listRegularFiles(folder);
    if (files.value.isEmpty())
        return badCommandLine(QStringLiteral("%1 holds no regular file to upload").arg(folder));
    Job job(o);
    qint64 batchBytes = 0;
    // The batch's size is the sum of the local files' sizes. The view uses it for the batch's time
    // left.
    for (const BatchFile &f : files.value)
        batchBytes += QFileInfo(QFile::decodeName(f.localPath)).size();
    job.view().setBatch(int(files.value.size()), batchBytes);
    // Evaluated only after the run: a file counts as not started when it is neither written, nor
    // failed, nor the one under way.
    const auto notStarted = [&] {
        QStringList names;
        const CliView &v = job.view();
        for (const BatchFile &f : files.value) {
            const QString name = sdTarget(o.to, f).devicePath;
            // The file under way goes by the name its status text starts with, the others by their path on the card.
            const CliView::FileOutcome *now = v.underWay();
            // The file under way may still go by its shown name, which its status text starts
            // with, or already by its path on the card. Either one matches.
            const bool underWay = now && (now->name == f.shownName || now->name == name);
            if (!v.written.contains(name) && !v.failed.contains(name) && !underWay)
                names << name;
        }
        return names;
    };
    const int status = job.run([&](PortSession &u) {
        // The batch is put into the unit's sources only for the upload and taken out before the
        // status is looked at.
        u.unit().sources().sdBatch = &files;
        const int status = u.run([&](UnitSession &unit) { unit.uploadSd(o.to); });
        u.unit().sources().sdBatch = nullptr;
        if (status != Ok)
            return status;
        // The session can end Ok while the unit refused some files. That gives TransferFailed,
        // which the help gives as 5.
        return job.view().failed.isEmpty() ? int(Ok) : int(TransferFailed);
    });
    // The summary is printed however the job ended, including after a signal or a lost port.
    return summarizeUpload(job.view(), int(files.value.size()), notStarted(), status);
}

int uploadImage(const Options &o, const QString &file)
{
    // --disk is only checked for being a number when it is parsed; its range of 0 to 3 is checked
    // here.
    if (!o.disk || *o.disk < 0 || *o.disk > 3)
        return badCommandLine(QStringLiteral("upload-image needs --disk 0..3"));
    if (!isRegularFile(file))
        return badCommandLine(QStringLiteral("%1 is not a regular file").arg(file));
    Job job(o);
    job.overwrites = imageOverwrites(*o.disk);
    job.view().setBatch(1, QFileInfo(file).size());
    report[QStringLiteral("disk")] = *o.disk;
    const int status = job.run([&](PortSession &u) {
        const int status = u.run([&](UnitSession &unit) { unit.uploadImage(file, *o.disk); });
        if (status != Ok)
            return status;
        // For an image, any error the view recorded also makes the upload count as not written.
        return job.view().failed.isEmpty() && job.view().errors.isEmpty() ? int(Ok) : int(TransferFailed);
    });
    return summarizeUpload(job.view(), 1, {}, status);
}

// These are kept at namespace level because messagesToStderr is a plain function installed as Qt's
// message handler, and it can take no other state.
bool traceShown = false;   // --trace
bool dryRunFrames = false; // --dry-run: the frames sent are the result

// The wire trace and the session's messages as lines of their own, anything else Qt says as an
// error of the tool's; all of it plain text. A dry run prints the frames sent on standard output
// and keeps the answers it made up to the trace.
void messagesToStderr(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    // In a dry run, a sent frame's trace line is printed on standard output as the command's
    // result, even when --trace is off.
    const bool traceLine = qstrcmp(context.category, "mfd.trace") == 0;
    if (traceLine && dryRunFrames && isSentTraceLine(message))
        printFrameLine(message);
    if (traceLine && !traceShown)
        return;
    // Trace and session lines are printed as lines of their own. Any other Qt message goes through
    // printErr, as the tool's own error.
    if (traceLine || qstrcmp(context.category, "mfd.session") == 0)
        printErrLine(message);
    else
        printErr(message);
}

} // namespace

namespace {

int dispatchCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(commandsHelp());
    // Options after the command are still options, so "mfd read config --json" sets --json.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("This text; 'mfd help COMMAND' or 'mfd COMMAND --help' tells more of one."));
    const QCommandLineOption version({QStringLiteral("V"), QStringLiteral("version")}, QStringLiteral("The version of mfd."));
    const QCommandLineOption port({QStringLiteral("p"), QStringLiteral("port")},
                                  QStringLiteral("The serial port, or a network bridge's address (socket://HOST:PORT, "
                                                 "rfc2217://HOST:PORT); default MFD_PORT, else the only USB, ACM, "
                                                 "Bluetooth or simulated unit's port there is (never a built-in /dev/ttyS*)."),
                                  QStringLiteral("PORT"));
    const QCommandLineOption link(QStringLiteral("link"),
                                  QStringLiteral("uart or bluetooth (%1 baud), wifi (%2 baud); default MFD_LINK, else uart.")
                                      .arg(baudRate(LinkType::Uart))
                                      .arg(baudRate(LinkType::WiFi)),
                                  QStringLiteral("TYPE"), QStringLiteral("uart"));
    const QCommandLineOption trace(QStringLiteral("trace"),
                                   QStringLiteral("Every frame both ways to standard error: time, direction, bytes, what they are."));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Print documents and lists as JSON."));
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("read: save the document to FILE (- for standard output); a FILE "
                                                   "that is a link, a device, a FIFO or a folder is refused."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption to(QStringLiteral("to"), QStringLiteral("upload-sd: the card's folder, default /."),
                                QStringLiteral("FOLDER"), QStringLiteral("/"));
    const QCommandLineOption disk(QStringLiteral("disk"), QStringLiteral("upload-image: the flash disk, 0 to 3."),
                                  QStringLiteral("N"));
    const QCommandLineOption timeout(QStringLiteral("timeout"),
                                     QStringLiteral("How long the unit may say nothing, in ms; default %1.")
                                         .arg(DefaultDurations.answerTimeoutMs),
                                     QStringLiteral("MS"), QString::number(DefaultDurations.answerTimeoutMs));
    const QCommandLineOption yes({QStringLiteral("y"), QStringLiteral("yes")},
                                 QStringLiteral("Go ahead with what overwrites the unit (write, restore, gamma, "
                                                "upload-image, the resets and the wipe) without asking; needed when "
                                                "standard input is no terminal to ask on."));
    const QCommandLineOption quiet({QStringLiteral("q"), QStringLiteral("quiet")},
                                   QStringLiteral("Errors only: no progress, no note of the port taken."));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"),
                                    QStringLiteral("Check the command line and any document and print the frames the "
                                                   "command would send, as --trace shows them, without opening a port."));
    const QCommandLineOption noVerify(QStringLiteral("no-verify"),
                                      QStringLiteral("write, restore: do not read the records back to compare them."));
    parser.addOptions({help, version, port, link, trace, json, output, to, disk, timeout, yes, quiet, dryRun, noVerify});
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("What to do (see Commands above)."),
                                 QStringLiteral("COMMAND [ARGS...]"));

    // A negative number is an argument (`send brightness -5`, refused as out of range), not an
    // option: it is hidden from the parser and restored after.
    static const QRegularExpression negative(QStringLiteral("^-[0-9]+$"));
    // A private-use character is put in front of each argument that is only a minus sign and
    // digits, so the parser takes it as a positional argument. It is stripped again after parsing.
    const QChar hidden(0xE000);
    QStringList given = arguments;
    // Starts at 1 so the program's name is never touched.
    for (qsizetype i = 1; i < given.size(); ++i)
        if (negative.match(given[i]).hasMatch())
            given[i].prepend(hidden);
    // Taken from the raw arguments before parsing, so that a parse failure is also reported as a
    // JSON document.
    jsonWanted = arguments.contains(QStringLiteral("--json"));
    if (!parser.parse(given))
        return badCommandLine(parser.errorText());
    QStringList args = parser.positionalArguments();
    for (QString &a : args)
        if (a.startsWith(hidden))
            a.remove(0, 1);
    // --help with a command word shows that command's help: "mfd send --help" works like "mfd help
    // send".
    if (parser.isSet(help)) {
        if (!args.isEmpty()) {
            if (const ToolCommand *c = toolCommandNamed(args.first()))
                return commandHelp(*c);
            return unknownWord(QStringLiteral("a command of mfd"), args.first(), toolCommandNames(), QStringLiteral("mfd --help"));
        }
        printOut(parser.helpText());
        return Ok;
    }
    if (parser.isSet(version)) {
        printOut(QStringLiteral("mfd %1\n").arg(QCoreApplication::applicationVersion()));
        return Ok;
    }

    Options o;
    // MFD_PORT and MFD_LINK stand in for --port and --link left out.
    o.port = parser.isSet(port) ? parser.value(port) : qEnvironmentVariable("MFD_PORT");
    // MFD_LINK is used only when --link is absent and MFD_LINK is not empty. Otherwise the
    // parser's value, "uart" by default, is used. The value is lowercased, so "WiFi" becomes
    // "wifi".
    const QString linkType =
        (parser.isSet(link) || qEnvironmentVariableIsEmpty("MFD_LINK") ? parser.value(link) : qEnvironmentVariable("MFD_LINK")).toLower();
    const std::optional<LinkType> named = linkTypeNamed(linkType);
    if (named)
        o.linkType = *named;
    else
        return badCommandLine(QStringLiteral("%1 takes uart, bluetooth or wifi, not %2")
                                  .arg(parser.isSet(link) ? QStringLiteral("--link") : QStringLiteral("MFD_LINK"), quotedValue(linkType)));
    o.json = parser.isSet(json);
    o.yes = parser.isSet(yes);
    o.dryRun = parser.isSet(dryRun);
    o.verify = !parser.isSet(noVerify);
    setQuiet(parser.isSet(quiet));
    o.output = parser.value(output);
    o.to = parser.value(to);
    // The card folder is made absolute and given a trailing slash: "music" becomes "/music/", and
    // "/" stays "/".
    if (!o.to.startsWith(QLatin1Char('/')))
        o.to.prepend(QLatin1Char('/'));
    if (!o.to.endsWith(QLatin1Char('/')))
        o.to.append(QLatin1Char('/'));
    bool ok = true;
    if (parser.isSet(disk)) {
        // Only the number is checked here. uploadImage refuses values outside 0 to 3.
        o.disk = parser.value(disk).toInt(&ok);
        if (!ok)
            return badCommandLine(QStringLiteral("--disk takes a number 0..3"));
    }
    // The parser supplies the default when --timeout is absent. Zero, a negative value or anything
    // that is not a number is refused.
    o.durations.answerTimeoutMs = parser.value(timeout).toInt(&ok);
    if (!ok || o.durations.answerTimeoutMs <= 0)
        return badCommandLine(QStringLiteral("--timeout takes a number of milliseconds"));
    qInstallMessageHandler(messagesToStderr);
    traceShown = parser.isSet(trace);
    dryRunFrames = o.dryRun;
    setDryRun(o.dryRun);
    // --trace turns on both categories. A dry run turns on only the trace, which messagesToStderr
    // uses for the frames and otherwise keeps off standard error.
    if (traceShown)
        QLoggingCategory::setFilterRules(QStringLiteral("mfd.trace.debug=true\nmfd.session.debug=true"));
    else if (o.dryRun)
        QLoggingCategory::setFilterRules(QStringLiteral("mfd.trace.debug=true"));

    if (args.isEmpty())
        return badCommandLine(QStringLiteral("no command given"));
    const QString command = args.first();
    const QStringList rest = args.mid(1);
    const ToolCommand *tool = toolCommandNamed(command);
    // The command goes into the report only when it is known. runCommandLine relies on that to
    // tell a command that ran from a bare --json.
    if (tool)
        report[QStringLiteral("command")] = QString::fromLatin1(tool->name);
    if (!tool)
        return unknownWord(QStringLiteral("a command of mfd"), command, toolCommandNames(), QStringLiteral("mfd --help"));
    // "help" alone prints the general help, and "help NAME" prints that command's help. Anything
    // more is refused with the usage line.
    if (command == QLatin1String("help")) {
        if (rest.isEmpty()) {
            printOut(parser.helpText());
            return Ok;
        }
        if (const ToolCommand *c = toolCommandNamed(rest.first()); c && rest.size() == 1)
            return commandHelp(*c);
        if (rest.size() > 1)
            return usage(*tool, QStringLiteral("help takes one command"));
        return unknownWord(QStringLiteral("a command of mfd"), rest.first(), toolCommandNames(), QStringLiteral("mfd --help"));
    }
    // The record kind `read` and `write` take.
    if ((command == QLatin1String("read") || command == QLatin1String("write")) && !rest.isEmpty()
        && !RecordKinds.contains(rest.first()))
        return unknownWord(QStringLiteral("a record kind (config, extra, gearbox)"), rest.first(), RecordKinds,
                           QStringLiteral("mfd help %1").arg(command));

    // Each command below is taken only with the right number of arguments. A wrong count falls
    // through to the usage messages at the end.
    if (command == QLatin1String("ports") && rest.isEmpty())
        return listSerialPorts(o);
    if (command == QLatin1String("info") && rest.isEmpty()) {
        Job job(o);
        // Only the open is needed: the disk sizes arrive with the session's opening through the
        // view, and the job sends nothing more.
        return job.run([&](PortSession &) {
            if (o.dryRun)
                return int(Ok); // no unit told its sizes
            const DiskSizes sizes = job.view().disks.value_or(DiskSizes{});
            if (o.json) {
                QJsonObject info;
                for (int i = 0; i < 4; ++i)
                    info[QStringLiteral("disk%1").arg(i)] = sizes.diskMb[i];
                info[QStringLiteral("sdMb")] = sizes.sdMb();
                printJson(QJsonDocument(info).toJson());
            } else {
                for (int i = 0; i < 4; ++i)
                    printOut(QStringLiteral("Disk %1: %2 MB\n").arg(i).arg(sizes.diskMb[i]));
                printOut(QStringLiteral("SD: %1 MB\n").arg(sizes.sdMb()));
            }
            return int(Ok);
        });
    }
    if (command == QLatin1String("read") && rest.size() == 1 && isRecordKind(rest[0])) {
        // The output file is checked before the port opens, so a refused file costs no session.
        if (!outputAcceptable(o.output))
            return Failed;
        Job job(o);
        return job.run([&](PortSession &u) {
            int status = Ok;
            const std::optional<QJsonObject> record = readRecord(u, rest[0], &status);
            if (!record)
                return status == Ok ? int(Failed) : status;
            return saveOrPrint(o, rest[0], QJsonObject{{rest[0], *record}});
        });
    }
    if (command == QLatin1String("write") && rest.size() == 2 && isRecordKind(rest[0]))
        return writeCommand(o, rest[0], rest[1]);
    if (command == QLatin1String("backup") && rest.size() == 1)
        return backupCommand(o, rest[0]);
    if (command == QLatin1String("restore") && rest.size() == 1)
        return restoreCommand(o, rest[0]);
    if (command == QLatin1String("gamma"))
        return gammaCommand(o, rest);
    if (command == QLatin1String("send"))
        return sendCommand(o, rest);
    if (command == QLatin1String("upload-sd") && rest.size() == 1)
        return uploadSd(o, rest[0]);
    if (command == QLatin1String("upload-image") && rest.size() == 1)
        return uploadImage(o, rest[0]);
    // Too few arguments names what the command needs. Too many quotes the extra words: with one
    // argument expected, "mfd backup a b" quotes "b".
    if (rest.size() < tool->arguments)
        return usage(*tool, QStringLiteral("%1 needs %2").arg(command, QString::fromLatin1(tool->synopsis)));
    return usage(*tool, QStringLiteral("%1 does not take %2")
                            .arg(command, quotedValue(rest.mid(tool->arguments).join(QLatin1Char(' ')))));
}

} // namespace

int runCommandLine(const QStringList &arguments)
{
    // ignoreBrokenPipes is called before anything is printed.
    ignoreBrokenPipes();
    const int status = dispatchCommandLine(arguments);
    // One document for every command run with --json, its failures too.
    if (jsonWanted && !jsonPrinted() && (report.contains(QStringLiteral("command")) || status != Ok)) {
        report[QStringLiteral("status")] = status;
        report[QStringLiteral("errors")] = QJsonArray::fromStringList(errorsSaid());
        printJson(QJsonDocument(report).toJson());
    }
    return status;
}

} // namespace mfd::cli
