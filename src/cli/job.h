#pragma once
// A session's frame for each command that talks to the unit: the port chosen and checked, the
// question before what overwrites the unit, the port opened, the job run, the port closed, and
// what the unit was given (and what not) told when the job was stopped.

#include "cli/cli_view.h"
#include "cli/options.h"
#include "cli/port_session.h"
#include "platform/console.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace mfd::cli {

class Job {
public:
    explicit Job(const Options &o) : options_(o), view_(o.linkType, standardErrorIsTerminal(), o.durations) {}

    // Opens the session, runs job and closes it; the first status that is not Ok ends it. A
    // signal stops the job after the frame under way.
    int run(const std::function<int(PortSession &)> &job);

    CliView &view() { return view_; }
    // What the job overwrites on the unit ("the gearbox record"); asked about before the port opens.
    QString overwrites;
    // Lines that say what the job had done and left undone when it was stopped.
    std::function<QStringList()> progressOfJob;
    // Warnings that need the session open (what the unit is), told as it opens. The question
    // comes after them, so with these it waits for the opening, whose handshake and disk-size
    // query change nothing on the unit; without a terminal to ask on nothing opens.
    std::function<QStringList()> warnings;
    // On a terminal, before the question: what the job would change, told from reads of the unit
    // (which change nothing on it); the question then waits for them. A status other than Ok
    // ends the job unasked.
    std::function<int(PortSession &)> preview;

private:
    // Yes on a terminal, or --yes; nothing is sent otherwise (but the opening, when opened).
    bool confirmed(const QString &port, bool opened = false);
    // The upload under way, in the engine's words (the engine has told it already when the port
    // went away), then what the job itself had done: the records a write or restore took.
    void tellWhatWasDone(const std::optional<UploadProgress> &upload);

    const Options &options_;
    CliView view_;
};

} // namespace mfd::cli
