// mfd-sim: serves the simulated display unit on a pseudo-terminal, so the real shell, on its
// real serial code, can talk to it (demo, end-to-end tests, benchmarks).
//
// The port is announced on stdout as the first line "PORT /dev/pts/N" and as a link
// mfd-sim-<pid> to it in the user's private announce folder ($XDG_RUNTIME_DIR/mfd-virtual-ports,
// or /tmp/mfd-virtual-ports-<uid>), which the shell's port chooser lists; the line
// "ANNOUNCED <link>" follows when the link was made.

#include "platform/announce_dir.h"
#include "engine/storage.h"
#include "engine/unit.h"
#include "options.h"
#include "paced_line.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = mfd::sim::PacedLine::Clock;
using mfd::sim::Unit;

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int sig)
{
    const int saved = errno;
    const unsigned char b = static_cast<unsigned char>(sig);
    [[maybe_unused]] ssize_t r = write(signalPipe[1], &b, 1);
    errno = saved;
}

// The unit's end (master) and the port the shell opens (slave).
struct PseudoTerminal {
    int master = -1;
    int slave = -1;
    std::string slavePath;
};

std::optional<PseudoTerminal> openPseudoTerminal()
{
    PseudoTerminal pty;
    pty.master = posix_openpt(O_RDWR | O_NOCTTY);
    if (pty.master < 0 || grantpt(pty.master) != 0 || unlockpt(pty.master) != 0) {
        std::fprintf(stderr, "mfd-sim: cannot open a pseudo-terminal: %s\n", std::strerror(errno));
        return std::nullopt;
    }
    const char *name = ptsname(pty.master);
    if (!name) {
        std::fprintf(stderr, "mfd-sim: ptsname: %s\n", std::strerror(errno));
        return std::nullopt;
    }
    pty.slavePath = name;
    // Held open for the whole run: with no slave open, the master reads EIO and the port hangs up
    // each time the shell closes it.
    pty.slave = open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY);
    if (pty.slave < 0) {
        std::fprintf(stderr, "mfd-sim: cannot open %s: %s\n", pty.slavePath.c_str(), std::strerror(errno));
        return std::nullopt;
    }
    termios tio{};
    if (tcgetattr(pty.slave, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(pty.slave, TCSANOW, &tio);
    }
    fcntl(pty.master, F_SETFL, fcntl(pty.master, F_GETFL) | O_NONBLOCK);
    fcntl(pty.master, F_SETFD, FD_CLOEXEC);
    fcntl(pty.slave, F_SETFD, FD_CLOEXEC);
    return pty;
}

// Signals reach the main loop through signalPipe, which it polls with the port.
bool catchSignals()
{
    if (pipe(signalPipe) != 0) {
        std::perror("mfd-sim: pipe");
        return false;
    }
    for (int fd : signalPipe) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    struct sigaction sa{};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    sigaction(SIGUSR1, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

// --hex: every complete frame received, as "RX A6 01 20".
void printFrame(const std::vector<std::uint8_t> &f)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string line = "RX";
    line.reserve(3 + f.size() * 3);
    for (std::uint8_t b : f) {
        line += ' ';
        line += digits[b >> 4];
        line += digits[b & 15];
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

// Links left by simulated units that died without cleaning up would list ports nobody serves.
// Only links this user made are removed; nothing else there is the unit's to remove.
void cleanDeadAnnouncements(const std::string &dir)
{
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("mfd-sim-", 0) != 0 || !mfd::isOwnLink(entry.path().string()))
            continue;
        const long pid = std::strtol(name.c_str() + 8, nullptr, 10);
        const bool alive = pid > 0 && (kill(pid_t(pid), 0) == 0 || errno == EPERM);
        if (!alive || !fs::exists(entry.path(), ec))
            unlink(entry.path().c_str());
    }
}

// The link to the port in the private announce folder, or empty (and why on stderr) when there
// is no such folder to be had: the unit then runs unannounced.
std::string announce(const std::string &slave)
{
    const mfd::PrivateDir dir = mfd::ensureAnnounceDir();
    if (dir.path.empty()) {
        std::fprintf(stderr, "mfd-sim: not announcing the port: %s\n", dir.error.c_str());
        return {};
    }
    cleanDeadAnnouncements(dir.path);
    const std::string link = dir.path + "/mfd-sim-" + std::to_string(getpid());
    unlink(link.c_str());
    if (symlink(slave.c_str(), link.c_str()) != 0) {
        std::fprintf(stderr, "mfd-sim: cannot announce the port at %s: %s\n", link.c_str(), std::strerror(errno));
        return {};
    }
    return link;
}

void writeStateFile(const std::string &path, const Unit &unit)
{
    // Said once: the dump is rewritten after every frame.
    static bool warned = false;
    std::string error;
    if (!mfd::sim::replaceFile(path, unit.dumpState(), &error) && !warned) {
        std::fprintf(stderr, "mfd-sim: cannot write the state file: %s\n", error.c_str());
        warned = true;
    }
}

} // namespace

int main(int argc, char **argv)
{
    const mfd::sim::Options opt = mfd::sim::parseOptions(argc, argv);

    const std::optional<PseudoTerminal> pty = openPseudoTerminal();
    if (!pty || !catchSignals())
        return 1;
    const int master = pty->master;
    const int slave = pty->slave;
    const std::string &slavePath = pty->slavePath;

    bool tempRoot = false;
    std::string root = opt.root;
    if (root.empty()) {
        char tmpl[] = "/tmp/mfd-sim-root-XXXXXX";
        if (!mkdtemp(tmpl)) {
            std::perror("mfd-sim: mkdtemp");
            return 1;
        }
        root = tmpl;
        tempRoot = true;
    }
    auto storage = std::make_unique<mfd::sim::DirectoryStorage>(root);
    if (!storage->ok()) {
        std::fprintf(stderr, "mfd-sim: cannot store received files in %s\n", storage->error().c_str());
        return 1;
    }
    const fs::path rootPath = storage->root();
    Unit unit(std::move(storage));
    unit.setDiskSizes(opt.disks, opt.sd16);
    unit.faults() = opt.faults;
    unit.setKeepFrameLog(false);
    if (opt.hex)
        unit.onFrame = printFrame;

    const std::string link = opt.announce ? announce(slavePath) : std::string();
    std::printf("PORT %s\n", slavePath.c_str());
    if (!link.empty())
        std::printf("ANNOUNCED %s\n", link.c_str());
    if (!opt.quiet)
        std::printf("ROOT %s\n", rootPath.c_str());
    std::fflush(stdout);
    if (!opt.stateFile.empty())
        writeStateFile(opt.stateFile, unit);

    mfd::sim::PacedLine line(opt.baud);
    if (line.paced())
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL); // wake when the line time is up, not 50 us later

    // The frame is taken in at once, but its replies leave no earlier than from, the moment its
    // last byte would have crossed a paced line.
    auto feedUnit = [&](const std::uint8_t *data, std::size_t n, Clock::time_point from) {
        std::vector<mfd::sim::Reply> replies;
        const std::uint64_t before = unit.frameCount();
        unit.feed(data, n, replies);
        // The dump is current before the reply leaves, so whoever sees the reply sees the dump.
        if (!opt.stateFile.empty() && unit.frameCount() != before)
            writeStateFile(opt.stateFile, unit);
        line.queue(replies, from);
    };

    // The unit's own processor polls its line. A simulated unit that sleeps between frames
    // leaves its CPU idle, and on a virtual machine the shell's write that wakes it again can
    // stall for milliseconds while the hypervisor brings that CPU back: a cost that no real unit
    // puts on the PC. --stay-awake keeps polling while frames come.
    constexpr auto AwakeAfterInput = std::chrono::seconds(1);
    Clock::time_point lastInput{};

    bool running = true;
    std::vector<std::uint8_t> rx(65536);
    while (running) {
        Clock::time_point now = Clock::now();

        // Write what is due; a full pseudo-terminal leaves the rest for POLLOUT.
        const mfd::sim::PacedLine::Written written = line.writeDue(master, now);
        if (written == mfd::sim::PacedLine::Written::Failed) {
            std::fprintf(stderr, "mfd-sim: write: %s\n", std::strerror(errno));
            running = false;
        }
        const bool wantWrite = written == mfd::sim::PacedLine::Written::Blocked;

        // Sleep until a byte comes, the port can take more, a signal, or the next timed event.
        // To the nanosecond: a wake-up rounded up to whole milliseconds would add up to a
        // millisecond to every paced frame, several per cent of a 1024-byte block at 921600.
        const bool awake = opt.stayAwake && now - lastInput < AwakeAfterInput;
        const std::optional<Clock::duration> timeout =
            awake ? std::optional(Clock::duration::zero()) : wantWrite ? std::nullopt : line.sleepFor(now);

        pollfd fds[2] = {{master, short(POLLIN | (wantWrite ? POLLOUT : 0)), 0}, {signalPipe[0], POLLIN, 0}};
        timespec ts{};
        if (timeout) {
            const long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(*timeout).count();
            ts.tv_sec = time_t(ns / 1000000000);
            ts.tv_nsec = long(ns % 1000000000);
        }
        const int pr = ppoll(fds, 2, timeout ? &ts : nullptr, nullptr);
        if (pr < 0) {
            if (errno == EINTR)
                continue;
            std::perror("mfd-sim: poll");
            break;
        }
        now = Clock::now();
        if (fds[1].revents & POLLIN) {
            unsigned char sig[16];
            const ssize_t k = read(signalPipe[0], sig, sizeof sig);
            for (ssize_t i = 0; i < k; ++i) {
                if (sig[i] == SIGUSR1) {
                    const std::string dump = unit.dumpState();
                    std::fwrite(dump.data(), 1, dump.size(), stderr);
                    std::fflush(stderr);
                } else {
                    running = false;
                }
            }
        }
        if (fds[0].revents & POLLIN) {
            const ssize_t r = read(master, rx.data(), rx.size());
            if (r > 0) {
                lastInput = now;
                feedUnit(rx.data(), std::size_t(r), line.arrived(std::size_t(r), now));
            } else if (r < 0 && errno != EAGAIN && errno != EINTR && errno != EIO) {
                std::fprintf(stderr, "mfd-sim: read: %s\n", std::strerror(errno));
                break;
            } else if (r < 0 && errno == EIO) {
                // Only with no slave open, which holding our own prevents; avoid spinning regardless.
                poll(nullptr, 0, 10);
            }
        }
    }

    if (!link.empty())
        unlink(link.c_str());
    if (!opt.stateFile.empty())
        writeStateFile(opt.stateFile, unit);
    if (tempRoot) {
        std::error_code ec;
        fs::remove_all(rootPath, ec);
    }
    if (!opt.quiet)
        std::fprintf(stderr, "mfd-sim: stopped after %llu frames\n", static_cast<unsigned long long>(unit.frameCount()));
    close(slave);
    close(master);
    return 0;
}
