#include "platform/console.h"

#include <QTimer>

#include <array>
#include <csignal>
#include <iostream>
#include <string>

namespace mfd {

namespace {

// The signals the standard library names here; SIGHUP where the system has one.
constexpr std::array Caught{SIGINT, SIGTERM
#ifdef SIGHUP
                            , SIGHUP
#endif
};

volatile std::sig_atomic_t caughtSignal = 0;
volatile std::sig_atomic_t caughtCount = 0;
std::array<void (*)(int), Caught.size()> previous{};

extern "C" void onSignal(int signal)
{
    if (caughtSignal == 0)
        caughtSignal = signal;
    caughtCount = caughtCount + 1;
    std::signal(signal, onSignal); // where the handler is reset on delivery
}

// Without a descriptor to wake it, the event loop is woken this often while signals are caught.
constexpr int WakeMs = 50;

} // namespace

// Nothing in Qt tells a terminal from a pipe: no progress line is redrawn in place.
bool standardErrorIsTerminal() { return false; }
int terminalColumns() { return 80; }
void ignoreBrokenPipes()
{
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
}
// Without a way to tell, no question is asked: what would ask needs --yes.
bool standardInputIsTerminal() { return false; }

std::optional<QString> askOnTerminal(const std::function<void()> &showQuestion)
{
    showQuestion();
    std::string line;
    if (!std::getline(std::cin, line))
        return std::nullopt;
    return QString::fromLocal8Bit(line);
}

SignalCatcher::SignalCatcher()
{
    auto timer = std::make_unique<QTimer>();
    timer->start(WakeMs);
    wake_ = std::move(timer);
    for (std::size_t i = 0; i < Caught.size(); ++i)
        previous[i] = std::signal(Caught[i], onSignal);
}

SignalCatcher::~SignalCatcher()
{
    for (std::size_t i = 0; i < Caught.size(); ++i)
        std::signal(Caught[i], previous[i] == SIG_ERR ? SIG_DFL : previous[i]);
    wake_.reset();
}

int SignalCatcher::caught() { return caughtSignal; }
int SignalCatcher::count() { return caughtCount; }

QString SignalCatcher::name(int signal)
{
    switch (signal) {
    case SIGINT: return QStringLiteral("SIGINT");
    case SIGTERM: return QStringLiteral("SIGTERM");
#ifdef SIGHUP
    case SIGHUP: return QStringLiteral("SIGHUP");
#endif
    default: return QStringLiteral("signal %1").arg(signal);
    }
}

} // namespace mfd
