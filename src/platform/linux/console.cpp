/*
 * Linux side of the terminal helpers and SignalCatcher. The handler records the first signal and a
 * running count in sig_atomic_t globals and writes one byte to a non-blocking pipe. A
 * QSocketNotifier on that pipe wakes the event loop and drains it. The pipe, the count and the
 * saved previous handlers are file-level state: the constructor fills them and the destructor
 * restores and closes them.
 */
#include "platform/console.h"

#include <QByteArray>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace mfd {

namespace {

constexpr std::array<int, 3> Caught{SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t caughtSignal = 0;
volatile std::sig_atomic_t caughtCount = 0;
int wakePipe[2] = {-1, -1};
std::array<struct sigaction, Caught.size()> previous{};

// The handler only touches sig_atomic_t values and calls write, both usable inside a signal
// handler. errno is saved and restored so the code it interrupted sees its own errno.
void onSignal(int signal)
{
    if (caughtSignal == 0)
        caughtSignal = signal;
    caughtCount = caughtCount + 1;
    if (wakePipe[1] >= 0) {
        const int savedErrno = errno;
        const char byte = 1;
        // The pipe is non-blocking, so when it is full the write fails at once instead of hanging
        // the handler.
        [[maybe_unused]] const ssize_t n = ::write(wakePipe[1], &byte, 1); // full: already awake
        errno = savedErrno;
    }
}

} // namespace

bool standardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

int terminalColumns()
{
    struct winsize size {};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

void ignoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }
bool standardInputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

std::optional<QString> askOnTerminal(const std::function<void()> &showQuestion)
{
    // Before the question shows: an answer typed the moment it appears is never thrown away.
    ::tcflush(STDIN_FILENO, TCIFLUSH);
    showQuestion();
    QByteArray line;
    char c = 0;
    while (true) {
        // One byte is read at a time so nothing past the newline is taken from standard input.
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        // At end of input a partial line still counts: "yes" followed by end of input gives "yes",
        // while no bytes at all gives nullopt.
        if (n <= 0)
            return line.isEmpty() ? std::nullopt : std::optional(QString::fromLocal8Bit(line));
        if (c == '\n')
            return QString::fromLocal8Bit(line);
        if (line.size() < 256) // an answer is a word; the rest of a long line is not kept
            line.append(c);
    }
}

SignalCatcher::SignalCatcher()
{
    if (::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        auto notifier = std::make_unique<QSocketNotifier>(wakePipe[0], QSocketNotifier::Read);
        // The read end is non-blocking, so the loop ends when the pipe is empty instead of
        // waiting.
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [] {
            char drain[16];
            while (::read(wakePipe[0], drain, sizeof drain) > 0) {
            }
        });
        wake_ = std::move(notifier);
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // With SA_RESTART, most interrupted system calls resume instead of failing with EINTR. The
    // read loop above still retries for the ones that do not.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < Caught.size(); ++i)
        ::sigaction(Caught[i], &action, &previous[i]);
}

SignalCatcher::~SignalCatcher()
{
    // The old handlers go back before the pipe closes, and the notifier is destroyed before the
    // descriptor it watches. The descriptors are reset to -1 so the next catcher starts clean.
    for (std::size_t i = 0; i < Caught.size(); ++i)
        ::sigaction(Caught[i], &previous[i], nullptr);
    wake_.reset();
    for (int &fd : wakePipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

int SignalCatcher::caught() { return caughtSignal; }
int SignalCatcher::count() { return caughtCount; }

QString SignalCatcher::name(int signal)
{
    switch (signal) {
    case SIGINT: return QStringLiteral("SIGINT");
    case SIGTERM: return QStringLiteral("SIGTERM");
    case SIGHUP: return QStringLiteral("SIGHUP");
    // Any other number is named by its value, for example "signal 10".
    default: return QStringLiteral("signal %1").arg(signal);
    }
}

} // namespace mfd
