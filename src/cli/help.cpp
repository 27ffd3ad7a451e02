/*
 * Builds mfd's help and its complaints about a wrong command line from the tables: ToolCommands,
 * UnitCommands, the record table and each record's document fields, so the text follows what those
 * tables hold. helpCommand chooses the text: with no word it prints the options help, a command
 * name gets commandHelp, a record's kind gets recordHelp, and anything else a usage or
 * nearest-word message. Every complaint goes to standard error and returns BadCommandLine, while
 * the help functions print to standard output and return Ok.
 */
#include "cli/help.h"
#include "cli/output.h"
#include "cli/port_session.h"
#include "engine/base/nearness.h"
#include "engine/base/plain_text.h"
#include "engine/unit/command_table.h"
#include "engine/unit/record_documents.h"
#include "engine/unit/record_table.h"

namespace mfd::cli {

const ToolCommand *toolCommandNamed(QStringView name)
{
    // The first row with the name is returned; a name may have several rows, one per form, as
    // commandHelp shows.
    for (const ToolCommand &c : ToolCommands)
        if (name == QLatin1StringView(c.name))
            return &c;
    return nullptr;
}

QStringList toolCommandNames()
{
    QStringList names;
    for (const ToolCommand &c : ToolCommands)
        if (!names.contains(QLatin1String(c.name)))
            names << QString::fromLatin1(c.name);
    return names;
}

QString wrapped(const QString &text, int width)
{
    QString out, line;
    // Only spaces split words, and runs of them collapse; a newline already in text is kept inside
    // its word.
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // A word moves to a new line only when the current line is not empty, so a word longer
        // than width stands alone, unbroken. Width 10, "aaaa bbbb cc": "aaaa bbbb" is 9, adding "
        // cc" makes 12, so "cc" starts the next line.
        if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
            out += line + QLatin1Char('\n');
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    return out + line;
}

namespace {

// What follows a command's name, the record kinds from their table.
QString synopsisOf(const ToolCommand &c)
{
    // The KINDS placeholder becomes every record kind joined by '|'.
    return QString::fromLatin1(c.synopsis).replace(QStringLiteral("KINDS"), recordKinds().join(QLatin1Char('|')));
}

QString commandLine(const ToolCommand &c)
{
    const QString synopsis = synopsisOf(c);
    // No trailing space is added when the command takes nothing.
    return QString::fromLatin1(c.name) + (synopsis.isEmpty() ? QString() : QLatin1Char(' ') + synopsis);
}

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

} // namespace

QString commandsHelp()
{
    QString text = QStringLiteral("Every job of mfd-shell from the command line.\n\nCommands:\n");
    for (const ToolCommand &c : ToolCommands) {
        const QString line = commandLine(c);
        // Summaries start at column 31 after the indent: a 25-character line gets 6 spaces, and
        // one of 31 or more gets two spaces so the summary stays apart.
        text += QStringLiteral("  %1%2%3\n")
                    .arg(line, line.size() < 31 ? QString(31 - line.size(), QLatin1Char(' ')) : QStringLiteral("  "),
                         QString::fromLatin1(c.summary));
    }
    text += QStringLiteral("\nService commands:\n") + serviceCommandsHelp();
    text += QStringLiteral(
        "\nExit status: 0 done; 1 a file could not be read or written, or a record read back differs;\n"
        "2 bad command line or document (nothing sent); 3 the port does not open; 4 the unit did not\n"
        "answer within the time-out (--timeout, %1 ms by default); 5 a file or image was not written;\n"
        "6 the port went away during the session; 128 + the signal's number when SIGINT, SIGTERM or\n"
        "SIGHUP stopped it.")
                .arg(DefaultDurations.answerTimeoutMs);
    return text;
}

int commandHelp(const ToolCommand &c)
{
    QString text;
    // Each form of the command gets its own Usage line; qstrcmp compares the names as C strings.
    for (const ToolCommand &form : ToolCommands)
        if (qstrcmp(form.name, c.name) == 0)
            text += QStringLiteral("Usage: mfd [options] %1\n  %2.\n").arg(commandLine(form), QString::fromLatin1(form.summary));
    // An empty details string adds no paragraph.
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

namespace {

// What a field takes, after its key in `mfd help KIND`: "a number, 50..150".
QString fieldTakes(const docs::DocumentField &f)
{
    using Type = docs::DocumentField::Type;
    switch (f.type) {
    case Type::Number:
        return QStringLiteral("a number, %1..%2").arg(f.min).arg(f.max);
    case Type::Numbers:
        return QStringLiteral("%1 numbers, each %2..%3").arg(f.count).arg(f.min).arg(f.max);
    case Type::Entry:
        return QStringLiteral("one entry of \"%1\"%2:")
            .arg(f.caption, f.noneAllowed ? QStringLiteral(", or null where the record's value has none") : QString());
    case Type::Items:
        return QStringLiteral("a list of the checked items of \"%1\", of:").arg(f.caption);
    case Type::Bytes:
        return QStringLiteral("the record's %1 bytes in hex, as the unit sent them").arg(f.count);
    }
    return {};
}

// `mfd help config|extra|gearbox`: the fields of the record's document, read from the table its
// reader checks against.
int recordHelp(const RecordRow &row)
{
    const QString kind = QString::fromLatin1(row.kind);
    const QList<docs::DocumentField> &fields = *docs::recordFields(kind);
    QString text = wrapped(QStringLiteral("The \"%1\" document holds %2 in the words of its page: `mfd read %1 -o FILE` "
                                          "saves one, `mfd write %1 FILE` sends it, and a backup holds one under \"%1\". "
                                          "Its fields, in the page's order:")
                               .arg(kind, QString::fromLatin1(row.words))) +
                   QStringLiteral("\n\n");
    constexpr int KeyWidth = 16;
    QString keptByBytes;
    for (const docs::DocumentField &f : fields) {
        // The width -16 pads the key on the right; each entry below is indented 20 columns, under
        // the field's description.
        text += QStringLiteral("  %1%2\n").arg(f.key, -KeyWidth).arg(fieldTakes(f));
        for (const QString &entry : f.entries)
            text += QString(2 + KeyWidth + 2, QLatin1Char(' ')) + jsonQuoted(entry.trimmed()) + QLatin1Char('\n');
        // The caption of the last Bytes field is the one named in the closing paragraph; with
        // none, it names nothing.
        if (f.type == docs::DocumentField::Type::Bytes)
            keptByBytes = f.caption;
    }
    text += QLatin1Char('\n') +
            wrapped(QStringLiteral("\"bytes\" keeps what the fields do not show: %1. When it is given, the record "
                                   "sent is those bytes, so a document read back unchanged restores the record byte "
                                   "for byte; every field must then be what the bytes show, and a field edited beside "
                                   "them stops the write, naming both. A number the unit holds outside its range shows "
                                   "as it is, and is taken only beside the bytes that hold it. Without \"bytes\" the "
                                   "record is built from the fields, as the page's save builds it.")
                        .arg(keptByBytes)) +
            QLatin1Char('\n');
    printOut(text);
    return Ok;
}

} // namespace

int usage(const ToolCommand &c, const QString &what)
{
    printErr(what);
    // The message comes first, then the usage line and the hint, all on standard error.
    printErrLine(QStringLiteral("Usage: mfd [options] %1").arg(commandLine(c)));
    printErrLine(QStringLiteral("Try 'mfd help %1'.").arg(QString::fromLatin1(c.name)));
    return BadCommandLine;
}

int unknownWord(const QString &what, const QString &word, const QStringList &known, const QString &tryHelp)
{
    const QString nearest = nearestOf(word, known);
    // When nearestOf finds no near word, the "nearest is" part is left off.
    printErr(QStringLiteral("%1 is not %2%3").arg(quotedValue(word), what,
                                                   nearest.isEmpty() ? QString()
                                                                     : QStringLiteral("; the nearest is '%1'").arg(nearest)));
    printErrLine(QStringLiteral("Try '%1'.").arg(tryHelp));
    return BadCommandLine;
}

int wrongArguments(const ToolCommand &c, const QStringList &words)
{
    const QString name = QString::fromLatin1(c.name);
    // Too few words repeats what the command needs; otherwise the words beyond c.arguments are
    // quoted together: with one argument and the words a b c, the message is "does not take" 'b
    // c'.
    if (words.size() < c.arguments)
        return usage(c, QStringLiteral("%1 needs %2").arg(name, synopsisOf(c)));
    return usage(c, QStringLiteral("%1 does not take %2").arg(name, quotedValue(words.mid(c.arguments).join(QLatin1Char(' ')))));
}

int badCommandLine(const QString &message)
{
    printErr(message);
    printErrLine(QStringLiteral("Try 'mfd --help'."));
    return BadCommandLine;
}

int helpCommand(const Options &, const QStringList &words)
{
    if (words.isEmpty()) {
        printOut(optionsHelp());
        return Ok;
    }
    // A word that is both a command and a record's kind gets the command's help, since commands
    // are checked first.
    if (const ToolCommand *c = toolCommandNamed(words.first()); c && words.size() == 1)
        return commandHelp(*c);
    if (const RecordRow *row = recordNamed(words.first()); row && words.size() == 1)
        return recordHelp(*row);
    // This takes for granted that ToolCommands has a row named "help".
    if (words.size() > 1)
        return usage(*toolCommandNamed(u"help"), QStringLiteral("help takes one command"));
    // The near word is looked for among both the command names and the record kinds.
    return unknownWord(QStringLiteral("a command of mfd or a record's kind"), words.first(),
                       toolCommandNames() + recordKinds(), QStringLiteral("mfd --help"));
}

} // namespace mfd::cli
