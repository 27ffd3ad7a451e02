#include "cli/job.h"
#include "cli/dry_link.h"
#include "cli/help.h"
#include "cli/interruption.h"
#include "cli/output.h"
#include "cli/ports.h"
#include "engine/base/plain_text.h"
#include "engine/history/record_history.h"
#include "engine/link/link_address.h"
#include "engine/link/port_link.h"

namespace mfd::cli {

int Job::run(const std::function<int(PortSession &)> &job)
{
    const std::optional<QString> port =
        options_.dryRun ? std::optional(options_.port.isEmpty() ? QStringLiteral("(dry run)") : options_.port) : portToUse(options_);
    if (!port)
        return BadCommandLine;
    std::unique_ptr<Link> link;
    if (options_.dryRun)
        link = std::make_unique<DryLink>();
    else
        link = std::make_unique<PortLink>();
    const Link &held = *link;
    PortSession session(std::move(link), *port, view_, options_.durations);
    // A dry run talks to no unit: there is nothing of one to keep.
    RecordHistory history;
    if (options_.keep && !options_.dryRun)
        session.keepRecordsIn(&history);
    // A mistyped network address is told before anything opens, not tried as a device path.
    if (const std::optional<QString> refusal = held.nameRefusal())
        return badCommandLine(*refusal);
    const bool ask = !overwrites.isEmpty() && !options_.dryRun;
    // Warnings of what the unit is come before the question, which then waits for the opening.
    const bool askWhenOpen = ask && (warnings || preview) && !options_.yes && standardInputIsTerminal();
    if (ask && !askWhenOpen && !confirmed(*port))
        return BadCommandLine;
    std::optional<SignalCatcher> catcher(std::in_place);
    Status opened = session.open();
    int status = opened;
    if (opened == Ok && warnings && !options_.dryRun && !SignalCatcher::caught())
        for (const QString &warning : warnings())
            printWarning(warning);
    if (opened == Ok && askWhenOpen && preview && !SignalCatcher::caught())
        status = preview(session);
    if (opened == Ok && status == Ok && askWhenOpen && !SignalCatcher::caught()) {
        // A signal at the question ends the tool, as at a question before the port opens.
        catcher.reset();
        status = confirmed(*port, true) ? int(Ok) : int(BadCommandLine);
        catcher.emplace();
    }
    if (opened == Ok && status == Ok)
        status = job(session);
    // How far an upload got, as the engine tells it, before the port closes.
    const std::optional<UploadProgress> upload = session.unit().uploadUnderWay();
    session.close();
    if (options_.dryRun)
        printErr(QStringLiteral("dry run: no port was opened and nothing was sent; the unit's answers were taken as "
                                 "records of zeros, the largest disks and card, and every block acknowledged"));
    if (const int signal = SignalCatcher::caught()) {
        printErr(QStringLiteral("interrupted by %1: stopped after the frame under way; %2 is closed")
                     .arg(SignalCatcher::name(signal), *port));
        tellWhatWasDone(upload);
        return Interrupted + signal;
    }
    // The view has said why; what the unit got is said as after a signal.
    if (status == NoAnswer || status == PortVanished)
        tellWhatWasDone(upload);
    if (opened == PortWontOpen)
        printErr(view_.openFailure);
    return status;
}

bool Job::confirmed(const QString &port, bool opened)
{
    if (options_.yes)
        return true;
    const QString change = overwriteText(overwrites, port);
    if (!standardInputIsTerminal()) {
        printErr(change + QStringLiteral(": give --yes to go ahead without a terminal to ask on; nothing was sent"));
        return false;
    }
    const QString answer =
        askOnTerminal([&] { printErrPrompt(plainText(change) + QStringLiteral(".\nProceed? [y/N] ")); })
            .value_or(QString())
            .trimmed()
            .toLower();
    if (answer == QLatin1String("y") || answer == QLatin1String("yes"))
        return true;
    printErr(!opened ? QStringLiteral("nothing was sent")
             : preview ? QStringLiteral("nothing was written; the unit was only read")
                       : QStringLiteral("nothing was written; only the session's opening was sent"));
    return false;
}

void Job::tellWhatWasDone(const std::optional<UploadProgress> &upload)
{
    if (upload)
        for (const QString &line : stoppedLines(*upload))
            printErr(line);
    if (progressOfJob)
        for (const QString &line : progressOfJob())
            printErr(line);
}

} // namespace mfd::cli
