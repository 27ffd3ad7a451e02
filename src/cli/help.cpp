#include "cli/help.h"
#include "cli/output.h"
#include "cli/port_session.h"
#include "engine/base/plain_text.h"
#include "engine/unit/command_table.h"
#include "engine/unit/record_documents.h"

#include <algorithm>
#include <vector>

namespace mfd::cli {

const ToolCommand *toolCommandNamed(QStringView name)
{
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
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
            out += line + QLatin1Char('\n');
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    return out + line;
}

namespace {

// Letters to insert, delete or change to turn a into b, case aside.
qsizetype editDistance(const QString &a, const QString &b)
{
    std::vector<qsizetype> row(std::size_t(b.size()) + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        row[std::size_t(j)] = j;
    for (qsizetype i = 1; i <= a.size(); ++i) {
        qsizetype diagonal = row[0];
        row[0] = i;
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const qsizetype above = row[std::size_t(j)];
            const bool same = a[i - 1].toCaseFolded() == b[j - 1].toCaseFolded();
            row[std::size_t(j)] = std::min({above + 1, row[std::size_t(j - 1)] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[std::size_t(b.size())];
}

} // namespace

QString nearestOf(const QString &word, const QStringList &candidates)
{
    QString best;
    qsizetype bestDistance = 0;
    for (const QString &c : candidates) {
        // A word that starts a name, or a name that starts the word, is nearest of all.
        const qsizetype d = (c.startsWith(word, Qt::CaseInsensitive) || word.startsWith(c, Qt::CaseInsensitive))
                                ? 0
                                : editDistance(word, c);
        if (best.isEmpty() || d < bestDistance) {
            best = c;
            bestDistance = d;
        }
    }
    // Half the word changed is another word, not a slip.
    if (best.isEmpty() || bestDistance > std::max<qsizetype>(2, word.size() / 2))
        return {};
    return best;
}

namespace {

QString commandLine(const ToolCommand &c)
{
    const QString synopsis = QString::fromLatin1(c.synopsis);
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
    for (const ToolCommand &form : ToolCommands)
        if (qstrcmp(form.name, c.name) == 0)
            text += QStringLiteral("Usage: mfd [options] %1\n  %2.\n").arg(commandLine(form), QString::fromLatin1(form.summary));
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

int usage(const ToolCommand &c, const QString &what)
{
    printErr(what);
    printErrLine(QStringLiteral("Usage: mfd [options] %1").arg(commandLine(c)));
    printErrLine(QStringLiteral("Try 'mfd help %1'.").arg(QString::fromLatin1(c.name)));
    return BadCommandLine;
}

int unknownWord(const QString &what, const QString &word, const QStringList &known, const QString &tryHelp)
{
    const QString nearest = nearestOf(word, known);
    printErr(QStringLiteral("%1 is not %2%3").arg(quotedValue(word), what,
                                                   nearest.isEmpty() ? QString()
                                                                     : QStringLiteral("; the nearest is '%1'").arg(nearest)));
    printErrLine(QStringLiteral("Try '%1'.").arg(tryHelp));
    return BadCommandLine;
}

int wrongArguments(const ToolCommand &c, const QStringList &words)
{
    const QString name = QString::fromLatin1(c.name);
    if (words.size() < c.arguments)
        return usage(c, QStringLiteral("%1 needs %2").arg(name, QString::fromLatin1(c.synopsis)));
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
    if (const ToolCommand *c = toolCommandNamed(words.first()); c && words.size() == 1)
        return commandHelp(*c);
    if (words.size() > 1)
        return usage(*toolCommandNamed(u"help"), QStringLiteral("help takes one command"));
    return unknownWord(QStringLiteral("a command of mfd"), words.first(), toolCommandNames(), QStringLiteral("mfd --help"));
}

} // namespace mfd::cli
