#pragma once
// The command-line tool's terminal: whether its output goes to one, and SIGINT, SIGTERM and
// SIGHUP while a session is open. Dying at once would leave a frame half sent, the port's lock
// file behind (blocking the port for everyone else) and the user with no word of what the unit
// holds now; instead the signal is noted, the session stops after the frame under way, the port
// is closed and the tool says what was done and what was not.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace mfd {

// Whether standard error is a terminal, where a progress line may be redrawn in place.
bool standardErrorIsTerminal();
// The width of that terminal in characters (80 when it does not say).
int terminalColumns();
// A reader that goes away (`mfd ... | head -1`) makes writes to standard output fail instead of
// ending the tool: a transfer under way is never cut short by it.
void ignoreBrokenPipes();
// Whether standard input is a terminal, where a question can be asked and answered.
bool standardInputIsTerminal();
// Asks a question on the terminal: whatever was typed before it shows is thrown away, so keys
// pressed ahead never answer it; then showQuestion() shows it and one line is read from the
// terminal on standard input. Nothing when the input ends first.
std::optional<QString> askOnTerminal(const std::function<void()> &showQuestion);

class SignalCatcher {
public:
    // Catches the three signals until destroyed, then restores what was there before. A caught
    // signal also wakes the event loop, so a wait for the unit ends at once.
    SignalCatcher();
    ~SignalCatcher();
    SignalCatcher(const SignalCatcher &) = delete;
    SignalCatcher &operator=(const SignalCatcher &) = delete;

    // The first signal caught, or 0.
    static int caught();
    // How many signals have been caught while a catcher was in place: a wait that sees it grow
    // was asked to stop, and returns at once.
    static int count();
    // "SIGINT" and so on.
    static QString name(int signal);

private:
    std::unique_ptr<QObject> wake_;
};

} // namespace mfd
