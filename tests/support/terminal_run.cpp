/*
 * Starts a program on a new pseudo-terminal with forkpty, with standard output optionally sent to
 * a pipe, then polls the terminal's master side and the pipe. It collects their bytes, types each
 * prepared answer once its prompt has shown, and calls the watcher whenever the screen grows. It
 * stops when both sides close, when the child has been reaped and its last output drained, when
 * poll fails, or when the time limit runs out. It then reaps the child and decodes how it ended.
 */
#include "terminal_run.h"

#include <QElapsedTimer>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace mfd::test {

namespace {

// Reads at most 4096 bytes at a time; the poll loop calls it again while there is more to read.
void readInto(int fd, QByteArray &to, bool &open)
{
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0)
        to.append(buf, int(n));
    else if (n == 0 || (errno != EINTR && errno != EAGAIN))
        open = false; // a pseudo-terminal's master reads EIO once the last slave is closed
}

} // namespace

TerminalRun runMfdOnTerminal(const QStringList &args, const TerminalOptions &options)
{
    return runOnTerminal(QStringLiteral(MFD_CLI_BINARY), args, options);
}

TerminalRun runOnTerminal(const QString &program, const QStringList &args, const TerminalOptions &options)
{
    TerminalRun run;
    int pipeFds[2] = {-1, -1};
    // With O_CLOEXEC only the copy that dup2 places on the child's stdout survives exec, since
    // dup2 does not carry the flag over. closedPipe alone also makes a pipe.
    if ((options.outputToPipe || options.closedPipe) && ::pipe2(pipeFds, O_CLOEXEC) != 0)
        return run;

    // argv points into argBytes, which is not changed after this, so the pointers stay valid up to
    // execvp.
    std::vector<QByteArray> argBytes{program.toLocal8Bit()};
    for (const QString &a : args)
        argBytes.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The environment bytes are prepared before the fork; putenv keeps the pointer itself, so they
    // must live until exec.
    std::vector<QByteArray> env;
    for (const QString &e : options.environment)
        env.push_back(e.toLocal8Bit());

    winsize size{};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(options.columns);
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0)
        return run;
    // In the child the slave is already the controlling terminal and stdin, stdout and stderr.
    // SIGPIPE goes back to its default so a closed pipe ends the program, and an exec that fails
    // exits with 127.
    if (pid == 0) {
        if (pipeFds[1] >= 0)
            ::dup2(pipeFds[1], STDOUT_FILENO);
        for (QByteArray &e : env)
            ::putenv(e.data());
        ::signal(SIGPIPE, SIG_DFL);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    // The parent's write end is closed so the pipe can reach end-of-file once the child's copy
    // closes; otherwise pipeOpen would never clear.
    if (pipeFds[1] >= 0)
        ::close(pipeFds[1]);
    if (options.closedPipe) {
        ::close(pipeFds[0]);
        pipeFds[0] = -1;
    }

    // Written before anything is read, it waits in the terminal's input queue for the program's
    // first read.
    if (!options.typedAhead.isEmpty())
        [[maybe_unused]] const ssize_t w = ::write(master, options.typedAhead.constData(), size_t(options.typedAhead.size()));
    std::vector<bool> answered(options.answers.size(), false);
    bool masterOpen = true, pipeOpen = pipeFds[0] >= 0;
    QElapsedTimer clock;
    clock.start();
    int waitStatus = 0;
    bool reaped = false;
    while (masterOpen || pipeOpen) {
        if (clock.elapsed() > options.timeoutMs) {
            run.timedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        // A closed pipe leaves pipeFds[0] at -1, and poll ignores negative descriptors.
        pollfd fds[2] = {{master, POLLIN, 0}, {pipeFds[0], POLLIN, 0}};
        const int n = ::poll(fds, 2, 100);
        if (n < 0 && errno != EINTR)
            break;
        const qsizetype before = run.screen.size();
        if (masterOpen && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
            readInto(master, run.screen, masterOpen);
        if (pipeOpen && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
            readInto(pipeFds[0], run.piped, pipeOpen);
        // The whole screen is searched, so a prompt split across two reads still matches; each
        // answer is sent once, in order.
        if (run.screen.size() != before) {
            for (std::size_t i = 0; i < options.answers.size(); ++i)
                if (!answered[i] && run.screen.contains(options.answers[i].first)) {
                    answered[i] = true;
                    const QByteArray &text = options.answers[i].second;
                    [[maybe_unused]] const ssize_t w = ::write(master, text.constData(), size_t(text.size()));
                }
            if (options.watch)
                options.watch(pid, run.screen);
        }
        // The program may have ended while a child of its keeps the terminal open.
        if (!reaped && ::waitpid(pid, &waitStatus, WNOHANG) == pid) {
            // Drains until a 50 ms poll finds nothing readable, reading the terminal before the
            // pipe.
            reaped = true;
            // Whatever it wrote last is read before the loop ends.
            for (bool more = true; more;) {
                pollfd last[2] = {{master, POLLIN, 0}, {pipeFds[0], POLLIN, 0}};
                more = ::poll(last, 2, 50) > 0;
                if (more && masterOpen && (last[0].revents & POLLIN))
                    readInto(master, run.screen, masterOpen);
                else if (more && pipeOpen && (last[1].revents & POLLIN))
                    readInto(pipeFds[0], run.piped, pipeOpen);
                else
                    more = false;
            }
            break;
        }
    }
    // After a timeout's SIGKILL or a poll error the child is reaped here, blocking until it ends.
    if (!reaped)
        ::waitpid(pid, &waitStatus, 0);
    ::close(master);
    if (pipeFds[0] >= 0)
        ::close(pipeFds[0]);
    // A timeout kill gives signal 9 and leaves status at -1.
    if (WIFEXITED(waitStatus))
        run.status = WEXITSTATUS(waitStatus);
    else if (WIFSIGNALED(waitStatus))
        run.signal = WTERMSIG(waitStatus);
    return run;
}

} // namespace mfd::test
