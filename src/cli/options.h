#pragma once
// mfd's options, parsed once into a plain struct, and what they set for the whole run (the trace,
// -q, --dry-run's output, where Qt's messages go).

#include "engine/base/durations.h"
#include "engine/link/link_type.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace mfd::cli {

struct Options {
    QString port;
    LinkType linkType = LinkType::Uart;
    bool json = false;
    Durations durations;
    QString output;
    bool yes = false; // --yes: what overwrites the unit goes without asking
    QString to = QStringLiteral("/");
    std::optional<int> disk;
    bool dryRun = false; // --dry-run: the frames, no port
    bool verify = true;  // write and restore read back what they wrote (--no-verify: not)
    bool keep = true;    // a record is kept in the history before it is overwritten (--no-keep: not)
};

// A command line read: the options, and the command's name followed by its words; or, where the
// line was wrong or asked for help or the version, the exit status once that has been printed.
struct CommandLine {
    Options options;
    QStringList words;
    std::optional<int> done;
};
CommandLine parseCommandLine(const QStringList &arguments);

// `mfd --help`.
QString optionsHelp();

} // namespace mfd::cli
