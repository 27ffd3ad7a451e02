/*
 * Runs one mfd command line: the arguments are parsed, and dispatch looks up the first word in
 * ToolCommands, checks a leading record kind and the word count, then calls that row's function.
 * runCommandLine then prints the shared --json report (jsonReport) as one document, adding the
 * status and the errors said, unless something already printed it. dispatch puts "command" in the
 * report early, so a command that fails later still gets a report.
 */
#include "cli/tool.h"
#include "cli/help.h"
#include "cli/options.h"
#include "cli/output.h"
#include "cli/port_session.h"
#include "cli/tool_commands.h"
#include "engine/unit/record_table.h"
#include "platform/console.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace mfd::cli {

namespace {

// The command's row runs it, once its words are the ones it takes.
int dispatch(const CommandLine &line)
{
    if (line.words.isEmpty())
        return badCommandLine(QStringLiteral("no command given"));
    const QString command = line.words.first();
    const QStringList words = line.words.mid(1);
    const ToolCommand *tool = toolCommandNamed(command);
    if (!tool)
        return unknownWord(QStringLiteral("a command of mfd"), command, toolCommandNames(), QStringLiteral("mfd --help"));
    jsonReport()[QStringLiteral("command")] = QString::fromLatin1(tool->name);
    // The kind is checked before the count, so a mistyped kind is named as such even when the
    // count is also wrong; with no words at all, only the count check applies.
    if (tool->recordKindFirst && !words.isEmpty() && !recordNamed(words.first()))
        return unknownWord(QStringLiteral("a record kind (%1)").arg(recordKinds().join(QStringLiteral(", "))), words.first(),
                           recordKinds(), QStringLiteral("mfd help %1").arg(command));
    // A count of -1 (gamma, send, help) leaves the words to the command itself.
    if (tool->arguments >= 0 && words.size() != tool->arguments)
        return wrongArguments(*tool, words);
    return tool->run(line.options, words);
}

} // namespace

int runCommandLine(const QStringList &arguments)
{
    ignoreBrokenPipes();
    const CommandLine line = parseCommandLine(arguments);
    // When parsing already settled the outcome (its own status in done), nothing is dispatched.
    const int status = line.done ? *line.done : dispatch(line);
    // One document for every command run with --json, its failures too.
    QJsonObject &report = jsonReport();
    // A run that never reached a known command and ended Ok prints no report.
    if (jsonWanted() && !jsonPrinted() && (report.contains(QStringLiteral("command")) || status != Ok)) {
        report[QStringLiteral("status")] = status;
        report[QStringLiteral("errors")] = QJsonArray::fromStringList(errorsSaid());
        printJson(QJsonDocument(report).toJson());
    }
    return status;
}

} // namespace mfd::cli
