#pragma once
// The command line: options, commands, and the exit status of each.

#include <QStringList>

namespace mfd::cli {

// Parses arguments (the program's name first) and runs the command; returns the exit status.
int runCommandLine(const QStringList &arguments);

} // namespace mfd::cli
