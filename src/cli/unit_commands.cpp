// `mfd info`, `send` and `gamma`: the session's disk sizes, one-shot service commands and gamma
// tables.
#include "cli/documents.h"
#include "cli/help.h"
#include "cli/job.h"
#include "cli/output.h"
#include "cli/tool_commands.h"
#include "engine/base/plain_text.h"
#include "engine/session/requests.h"
#include "engine/unit/command_table.h"

#include <QJsonObject>

namespace mfd::cli {

int infoCommand(const Options &o, const QStringList &)
{
    Job job(o);
    return job.run([&](PortSession &) {
        // Under --dry-run no unit has answered, so there are no sizes to show.
        if (o.dryRun)
            return int(Ok); // no unit told its sizes
        // A session that reported no sizes falls back to a default-constructed DiskSizes.
        const DiskSizes sizes = job.view().disks.value_or(DiskSizes{});
        if (o.json) {
            // The sizes in the command's report, beside its status, as every report has it.
            const QJsonObject disks = docs::disksToJson(sizes);
            // Each key of the sizes object goes at the top level of the report, not under a key of
            // its own.
            for (auto it = disks.begin(); it != disks.end(); ++it)
                jsonReport()[it.key()] = it.value();
        } else {
            // Disks are numbered 0 to 3, one line for each diskMb entry, then the SD line.
            for (int i = 0; i < 4; ++i)
                printOut(QStringLiteral("Disk %1: %2 MB\n").arg(i).arg(sizes.diskMb[i]));
            printOut(QStringLiteral("SD: %1 MB\n").arg(sizes.sdMb()));
        }
        return int(Ok);
    });
}

int gammaCommand(const Options &o, const QStringList &args)
{
    // The row's count is -1 because both forms, preset NAME and write FILE, share this function
    // and check here.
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
    // No bytes means the preset name or the document was refused; payload.error gives the reason,
    // and nothing reaches the unit.
    if (!payload.bytes) {
        printErr(payload.error + QStringLiteral("; nothing was sent"));
        return BadCommandLine;
    }
    Job job(o);
    // The job is told what SetGamma overwrites, taken from the command table.
    job.overwrites = QString::fromLatin1(commandRow(code::SetGamma).overwrites);
    const int status = job.run([&](PortSession &u) {
        const auto index = gammaTableOf(payload.state);
        return int(u.run([&](UnitSession &unit) { unit.setGamma(*index, *payload.bytes); }));
    });
    // The sent report and text are given only once the unit has run the request.
    if (status != Ok)
        return status;
    jsonReport()[QStringLiteral("sent")] = QStringLiteral("gamma table");
    textResult(QStringLiteral("gamma table sent\n"));
    return status;
}

int sendServiceCommand(const Options &o, const QStringList &args)
{
    if (args.isEmpty())
        return usage(*toolCommandNamed(u"send"), QStringLiteral("send needs a service command"));
    const UnitCommand *command = commandNamed(args[0]);
    // check-flash-disk is no command of the table, so it is answered with the command that does
    // what the window's item does, rather than with nearest names.
    if (!command && args[0] == QLatin1String("check-flash-disk")) {
        // The window's "Check Flash Disk ..." sends the code that resets the service records.
        printErr(QStringLiteral("the unit has no flash disk check: the window's \"Check Flash Disk ...\" resets the "
                                "SERVICE records; to do that, 'mfd send reset-service-records'"));
        return BadCommandLine;
    }
    if (!command) {
        // Only table entries with a cliName can be offered as the nearest name.
        QStringList names;
        for (const UnitCommand &c : UnitCommands)
            if (c.cliName)
                names << QString::fromLatin1(c.cliName);
        return unknownWord(QStringLiteral("a service command"), args[0], names, QStringLiteral("mfd help send"));
    }
    int arg = 0;
    // A WithArg command needs exactly one more word, a number from 0 to argMax. With argMax 10,
    // "send X 12" is refused with "X takes a number 0..10" followed by ", not" and the quoted 12.
    // When the second word is missing, args.value(1) is empty, toInt fails, and the message has no
    // ", not" part.
    if (command->kind == CommandKind::WithArg) {
        bool ok = false;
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
    // The job is given an overwrite only when the table entry names one.
    if (command->overwrites)
        job.overwrites = QString::fromLatin1(command->overwrites);
    const int status = job.run([&](PortSession &u) {
        return u.run([&](UnitSession &unit) { unit.send(*command, arg); });
    });
    if (status != Ok)
        return status;
    const QString name = QString::fromLatin1(command->cliName);
    jsonReport()[QStringLiteral("sent")] = name;
    // The argument appears in the report and the text only for a command that takes one.
    if (command->kind == CommandKind::WithArg)
        jsonReport()[QStringLiteral("argument")] = arg;
    textResult(QStringLiteral("sent: %1%2\n").arg(name, command->kind == CommandKind::WithArg ? QStringLiteral(" %1").arg(arg) : QString()));
    return status;
}

} // namespace mfd::cli
