#pragma once
// The command-line tool run on a terminal, as a technician runs it: a real pseudo-terminal as its
// controlling terminal and its standard input, output and error (or output to a pipe, as in
// `mfd ... | less`), of a given width, with answers typed when a prompt shows.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace mfd::test {

struct TerminalOptions {
    int columns = 80;
    // Standard output to a pipe instead of the terminal; closedPipe: a pipe whose reader has
    // gone (`mfd ... | head -0`).
    bool outputToPipe = false;
    bool closedPipe = false;
    // Typed on the terminal as the program starts, before it has shown anything.
    QByteArray typedAhead;
    // Each prompt, when it has shown on the terminal, is answered with its text, once.
    std::vector<std::pair<QByteArray, QByteArray>> answers;
    // Extra environment, "NAME=value".
    QStringList environment;
    // Called whenever the terminal shows more, with everything it has shown so far: a test sends
    // a signal to pid from here, at the moment it chooses.
    std::function<void(pid_t pid, const QByteArray &screen)> watch;
    int timeoutMs = 60000;
};

struct TerminalRun {
    int status = -1;  // the exit status, or -1 when a signal ended it (or it was stopped here)
    int signal = 0;   // the signal that ended it
    bool timedOut = false;
    QByteArray screen; // every byte written to the terminal
    QByteArray piped;  // standard output, when it went to a pipe
};

TerminalRun runMfdOnTerminal(const QStringList &args, const TerminalOptions &options = {});
// Another program on such a terminal: the shell a user completes mfd's words in.
TerminalRun runOnTerminal(const QString &program, const QStringList &args, const TerminalOptions &options = {});

} // namespace mfd::test
