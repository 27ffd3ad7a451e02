/*
 * Turns mfd's arguments into an Options struct and a list of command words, and sets up what those
 * options change for the whole run. parseCommandLine builds a QCommandLineParser from ToolOptions,
 * hides negative numbers from it, and parses. It answers --help and --version itself. Otherwise
 * readOptions fills Options, using MFD_PORT and MFD_LINK where flags are absent, and applyOptions
 * installs the message handler and the logging rules. The file-scope flags that applyOptions sets
 * are read by messagesToStderr on every Qt message, so applyOptions must run before the session
 * logs anything.
 */
#include "cli/options.h"
#include "cli/help.h"
#include "cli/output.h"
#include "cli/port_session.h"
#include "engine/base/plain_text.h"
#include "engine/unit/trace.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QRegularExpression>

namespace mfd::cli {

namespace {

// Every option of mfd, added to parser.
struct ToolOptions {
    const QCommandLineOption help = QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("This text; 'mfd help COMMAND' or 'mfd COMMAND --help' tells more of one."));
    const QCommandLineOption version = QCommandLineOption({QStringLiteral("V"), QStringLiteral("version")}, QStringLiteral("The version of mfd."));
    const QCommandLineOption port = QCommandLineOption({QStringLiteral("p"), QStringLiteral("port")},
                                  QStringLiteral("The serial port, or a network bridge's address (socket://HOST:PORT, "
                                                 "rfc2217://HOST:PORT); default MFD_PORT, else the only USB, ACM, "
                                                 "Bluetooth or simulated unit's port there is (never a built-in /dev/ttyS*)."),
                                  QStringLiteral("PORT"));
    // The default "uart" is what parser.value returns when neither --link nor MFD_LINK is given,
    // so readOptions never sees an empty link name.
    const QCommandLineOption link = QCommandLineOption(QStringLiteral("link"),
                                  QStringLiteral("uart or bluetooth (%1 baud), wifi (%2 baud); default MFD_LINK, else uart.")
                                      .arg(baudRate(LinkType::Uart))
                                      .arg(baudRate(LinkType::WiFi)),
                                  QStringLiteral("TYPE"), QStringLiteral("uart"));
    const QCommandLineOption trace = QCommandLineOption(QStringLiteral("trace"),
                                   QStringLiteral("Every frame both ways to standard error: time, direction, bytes, what they are."));
    const QCommandLineOption json = QCommandLineOption(QStringLiteral("json"), QStringLiteral("Print documents and lists as JSON."));
    const QCommandLineOption output = QCommandLineOption({QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("read: save the document to FILE (- for standard output); a FILE "
                                                   "that is a link, a device, a FIFO or a folder is refused."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption to = QCommandLineOption(QStringLiteral("to"), QStringLiteral("upload-sd: the card's folder, default /."),
                                QStringLiteral("FOLDER"), QStringLiteral("/"));
    const QCommandLineOption disk = QCommandLineOption(QStringLiteral("disk"), QStringLiteral("upload-image: the flash disk, 0 to 3."),
                                  QStringLiteral("N"));
    // Because of the default string, the timeout always has a value to convert; only a value the
    // user gives can fail.
    const QCommandLineOption timeout = QCommandLineOption(QStringLiteral("timeout"),
                                     QStringLiteral("How long the unit may say nothing, in ms; default %1.")
                                         .arg(DefaultDurations.answerTimeoutMs),
                                     QStringLiteral("MS"), QString::number(DefaultDurations.answerTimeoutMs));
    const QCommandLineOption yes = QCommandLineOption({QStringLiteral("y"), QStringLiteral("yes")},
                                 QStringLiteral("Go ahead with what overwrites the unit (write, restore, gamma, "
                                                "upload-image, the resets and the wipe) without asking; needed when "
                                                "standard input is no terminal to ask on."));
    const QCommandLineOption quiet = QCommandLineOption({QStringLiteral("q"), QStringLiteral("quiet")},
                                   QStringLiteral("Errors only: no progress, no note of the port taken."));
    const QCommandLineOption dryRun = QCommandLineOption(QStringLiteral("dry-run"),
                                    QStringLiteral("Check the command line and any document and print the frames the "
                                                   "command would send, as --trace shows them, without opening a port."));
    const QCommandLineOption noVerify = QCommandLineOption(QStringLiteral("no-verify"),
                                      QStringLiteral("write, restore: do not read the records back to compare them."));
    const QCommandLineOption noKeep = QCommandLineOption(QStringLiteral("no-keep"),
                                    QStringLiteral("write, restore: do not keep the unit's records in the history "
                                                   "(see history) before they are overwritten."));

    // Shared by optionsHelp and parseCommandLine, so the help text lists exactly the options that
    // get parsed.
    void addTo(QCommandLineParser &parser) const
    {
        parser.addOptions({help, version, port, link, trace, json, output, to, disk, timeout, yes, quiet, dryRun, noVerify, noKeep});
        parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("What to do (see Commands above)."),
                                     QStringLiteral("COMMAND [ARGS...]"));
    }
};

// The options' values into o; the exit status when one is wrong (told).
std::optional<int> readOptions(const QCommandLineParser &parser, const ToolOptions &options, Options &o)
{
    // MFD_PORT and MFD_LINK stand in for --port and --link left out.
    o.port = parser.isSet(options.port) ? parser.value(options.port) : qEnvironmentVariable("MFD_PORT");
    // --link wins; a non-empty MFD_LINK comes next; otherwise the default applies. It is
    // lowercased, so MFD_LINK=WiFi becomes "wifi" and is accepted.
    const QString linkType =
        (parser.isSet(options.link) || qEnvironmentVariableIsEmpty("MFD_LINK") ? parser.value(options.link) : qEnvironmentVariable("MFD_LINK")).toLower();
    const std::optional<LinkType> named = linkTypeNamed(linkType);
    if (named)
        o.linkType = *named;
    else
        return badCommandLine(QStringLiteral("%1 takes uart, bluetooth or wifi, not %2")
                                  .arg(parser.isSet(options.link) ? QStringLiteral("--link") : QStringLiteral("MFD_LINK"), quotedValue(linkType)));
    o.json = parser.isSet(options.json);
    o.yes = parser.isSet(options.yes);
    o.dryRun = parser.isSet(options.dryRun);
    o.verify = !parser.isSet(options.noVerify);
    o.keep = !parser.isSet(options.noKeep);
    // Quiet is not kept in Options; it goes straight into the output module's state.
    setQuiet(parser.isSet(options.quiet));
    o.output = parser.value(options.output);
    o.to = parser.value(options.to);
    // Normalised to a leading and trailing slash: "logos" becomes "/logos/", and an empty value
    // becomes "/".
    if (!o.to.startsWith(QLatin1Char('/')))
        o.to.prepend(QLatin1Char('/'));
    if (!o.to.endsWith(QLatin1Char('/')))
        o.to.append(QLatin1Char('/'));
    bool ok = true;
    // o.disk stays empty when --disk is absent; only a value that is not an integer is refused
    // here.
    if (parser.isSet(options.disk)) {
        o.disk = parser.value(options.disk).toInt(&ok);
        if (!ok)
            return badCommandLine(QStringLiteral("--disk takes a number 0..3"));
    }
    // "0" is refused by the check below. "--timeout -5" is refused too, because the hiding step
    // gives "-5" a private-use prefix that is never stripped from option values, so toInt fails.
    o.durations.answerTimeoutMs = parser.value(options.timeout).toInt(&ok);
    if (!ok || o.durations.answerTimeoutMs <= 0)
        return badCommandLine(QStringLiteral("--timeout takes a number of milliseconds"));
    // No status means every option was read.
    return std::nullopt;
}

// File-scope state, because Qt's message handler is a plain function with no object to carry these
// flags.
bool traceShown = false;   // --trace
bool dryRunFrames = false; // --dry-run: the frames sent are the result

// The wire trace and the session's messages as lines of their own, anything else Qt says as an
// error of the tool's; all of it plain text. A dry run prints the frames sent on standard output
// and keeps the answers it made up to the trace.
void messagesToStderr(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    // Both categories are compared by name; any other category counts as an error of the tool's.
    const bool traceLine = qstrcmp(context.category, "mfd.trace") == 0;
    // In a dry run, sent frames go to standard output even without --trace; the answers the dry
    // run makes up reach only the trace.
    if (traceLine && dryRunFrames && isSentTraceLine(message))
        printFrameLine(message);
    // Trace lines get here without --trace only in a dry run, since the filter rules enable them
    // in no other case; they are then dropped.
    if (traceLine && !traceShown)
        return;
    // Trace and session lines are printed as they are; anything else gets the "mfd: " prefix and
    // is kept for the JSON report's errors.
    if (traceLine || qstrcmp(context.category, "mfd.session") == 0)
        printErrLine(message);
    else
        printErr(message);
}


// What the options set for the whole run.
void applyOptions(const Options &o, bool trace)
{
    // Installed only once the options have been read without fault; until then Qt's own handler
    // prints.
    qInstallMessageHandler(messagesToStderr);
    traceShown = trace;
    dryRunFrames = o.dryRun;
    setDryRun(o.dryRun);
    // --trace turns on both categories. A dry run alone turns on only the trace, so sent frames
    // reach the handler while session messages stay off.
    if (traceShown)
        QLoggingCategory::setFilterRules(QStringLiteral("mfd.trace.debug=true\nmfd.session.debug=true"));
    else if (o.dryRun)
        QLoggingCategory::setFilterRules(QStringLiteral("mfd.trace.debug=true"));
}

} // namespace

// A throwaway parser, built the same way as in parseCommandLine but never run on arguments, used
// only for its help text.
QString optionsHelp()
{
    QCommandLineParser parser;
    parser.setApplicationDescription(commandsHelp());
    ToolOptions().addTo(parser);
    return parser.helpText();
}

CommandLine parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(commandsHelp());
    // Options after the command word still count, so "mfd read -o doc.json" sets --output.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    const ToolOptions options;
    options.addTo(parser);

    // A negative number is an argument (`send brightness -5`, refused as out of range), not an
    // option: it is hidden from the parser and restored after.
    static const QRegularExpression negative(QStringLiteral("^-[0-9]+$"));
    // U+E000, a private-use character, goes in front of "-5" so the parser no longer sees a
    // leading dash. The loop starts at 1 to skip the program's name.
    const QChar hidden(0xE000);
    QStringList given = arguments;
    for (qsizetype i = 1; i < given.size(); ++i)
        if (negative.match(given[i]).hasMatch())
            given[i].prepend(hidden);
    // Taken from the raw list before parsing, so it holds even when parsing fails below and
    // readOptions never runs; only the exact word "--json" counts.
    setJsonWanted(arguments.contains(QStringLiteral("--json")));
    // A failed parse returns empty options and words, with the exit status in done.
    if (!parser.parse(given))
        return {{}, {}, badCommandLine(parser.errorText())};
    QStringList args = parser.positionalArguments();
    // The hiding prefix is taken back off the positional words, so "-5" reaches the command as
    // written.
    for (QString &a : args)
        if (a.startsWith(hidden))
            a.remove(0, 1);
    if (parser.isSet(options.help)) {
        // "mfd --help read" gives that command's help; an unknown word gets a message that lists
        // the command names.
        if (!args.isEmpty()) {
            if (const ToolCommand *c = toolCommandNamed(args.first()))
                return {{}, {}, commandHelp(*c)};
            return {{}, {}, unknownWord(QStringLiteral("a command of mfd"), args.first(), toolCommandNames(),
                                        QStringLiteral("mfd --help"))};
        }
        // The general help is printed, and Ok ends the run with nothing sent.
        printOut(parser.helpText());
        return {{}, {}, Ok};
    }
    if (parser.isSet(options.version)) {
        printOut(QStringLiteral("mfd %1\n").arg(QCoreApplication::applicationVersion()));
        return {{}, {}, Ok};
    }

    CommandLine line;
    // A wrong option ends the run before applyOptions, so no handler or filter rules are
    // installed.
    if (const std::optional<int> wrong = readOptions(parser, options, line.options))
        return {{}, {}, wrong};
    // The trace flag is passed separately because Options has no field for it.
    applyOptions(line.options, parser.isSet(options.trace));
    // The command's name comes first, followed by its own words.
    line.words = args;
    return line;
}

} // namespace mfd::cli
