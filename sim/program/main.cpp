// mfd-sim: serves the simulated display unit on a pseudo-terminal, so the real shell, on its
// real serial code, can talk to it (demo, end-to-end tests, benchmarks).
//
// The port is announced on stdout as the first line "PORT /dev/pts/N" and as a link
// mfd-sim-<pid> to it in the user's private announce folder ($XDG_RUNTIME_DIR/mfd-virtual-ports,
// or /tmp/mfd-virtual-ports-<uid>), which the shell's port chooser lists; the line
// "ANNOUNCED <link>" follows when the link was made. With --listen it serves a TCP port instead,
// announced as "LISTEN <address>:<port>", as a WiFi-to-serial bridge in front of the unit does.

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

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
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

// Whether a bound address is reached from this machine alone: 127.0.0.0/8, ::1, or 127.x as
// an IPv4-mapped IPv6 address.
bool isLoopback(const sockaddr_storage &bound)
{
    if (bound.ss_family == AF_INET6) {
        const in6_addr &a = reinterpret_cast<const sockaddr_in6 *>(&bound)->sin6_addr;
        return IN6_IS_ADDR_LOOPBACK(&a) || (IN6_IS_ADDR_V4MAPPED(&a) && a.s6_addr[12] == 127);
    }
    return bound.ss_family == AF_INET
           && (ntohl(reinterpret_cast<const sockaddr_in *>(&bound)->sin_addr.s_addr) >> 24) == 127;
}

// A listening TCP socket on spec ("HOST:PORT", "[::1]:PORT"), or -1 with the reason on stderr.
// Only the address named is bound, so by default nothing beyond this machine reaches the unit;
// any other address is warned of, as the listener asks nobody who they are.
int openListener(const std::string &spec, std::string &shown)
{
    const std::size_t colon = spec.rfind(':');
    std::string host = spec.substr(0, colon);
    const std::string port = spec.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo *found = nullptr;
    // No host (":2000") is loopback: without AI_PASSIVE a null node names this machine alone.
    const int gai = getaddrinfo(host.empty() ? nullptr : host.c_str(), port.c_str(), &hints, &found);
    if (gai != 0 || !found) {
        std::fprintf(stderr, "mfd-sim: --listen %s: %s\n", spec.c_str(), gai_strerror(gai));
        return -1;
    }
    int fd = -1;
    int error = 0;
    for (addrinfo *a = found; a && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        const int on = 1;
        if (fd >= 0)
            setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (fd >= 0 && (bind(fd, a->ai_addr, a->ai_addrlen) != 0 || listen(fd, 1) != 0)) {
            error = errno;
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    if (fd < 0) {
        std::fprintf(stderr, "mfd-sim: --listen %s: %s\n", spec.c_str(), std::strerror(error));
        return -1;
    }
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &len);
    char text[INET6_ADDRSTRLEN] = {};
    if (bound.ss_family == AF_INET6) {
        const auto *a6 = reinterpret_cast<const sockaddr_in6 *>(&bound);
        inet_ntop(AF_INET6, &a6->sin6_addr, text, sizeof text);
        shown = "[" + std::string(text) + "]:" + std::to_string(ntohs(a6->sin6_port));
    } else {
        const auto *a4 = reinterpret_cast<const sockaddr_in *>(&bound);
        inet_ntop(AF_INET, &a4->sin_addr, text, sizeof text);
        shown = std::string(text) + ":" + std::to_string(ntohs(a4->sin_port));
    }
    if (!isLoopback(bound))
        std::fprintf(stderr,
                     "mfd-sim: warning: %s is not a loopback address: any machine that reaches it can talk to the "
                     "simulated unit and write into its folder\n",
                     shown.c_str());
    return fd;
}

// The line settings of the port as its user set them, as "921600 8N2"; the slave's termios is
// the one the port's user changes.
std::string lineSettings(int slave)
{
    termios tio{};
    if (tcgetattr(slave, &tio) != 0)
        return "unknown";
    static const std::pair<speed_t, unsigned> speeds[] = {
        {B0, 0}, {B50, 50}, {B75, 75}, {B110, 110}, {B134, 134}, {B150, 150}, {B200, 200}, {B300, 300},
        {B600, 600}, {B1200, 1200}, {B1800, 1800}, {B2400, 2400}, {B4800, 4800}, {B9600, 9600},
        {B19200, 19200}, {B38400, 38400}, {B57600, 57600}, {B115200, 115200}, {B230400, 230400},
        {B460800, 460800}, {B500000, 500000}, {B576000, 576000}, {B921600, 921600}, {B1000000, 1000000},
        {B1152000, 1152000}, {B1500000, 1500000}, {B2000000, 2000000}, {B2500000, 2500000},
        {B3000000, 3000000}, {B3500000, 3500000}, {B4000000, 4000000}};
    const speed_t code = cfgetospeed(&tio);
    std::string speed = "other";
    for (const auto &[c, baud] : speeds)
        if (c == code)
            speed = std::to_string(baud);
    const int bits = (tio.c_cflag & CSIZE) == CS5 ? 5 : (tio.c_cflag & CSIZE) == CS6 ? 6 : (tio.c_cflag & CSIZE) == CS7 ? 7 : 8;
    const char parity = !(tio.c_cflag & PARENB) ? 'N' : (tio.c_cflag & PARODD) ? 'O' : 'E';
    return speed + " " + std::to_string(bits) + parity + ((tio.c_cflag & CSTOPB) ? "2" : "1");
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

    // Over TCP there is no pseudo-terminal: the listener and, one at a time, a client stand in
    // for it. io is where the unit's bytes come from and go to, -1 while no client is there.
    std::optional<PseudoTerminal> pty;
    int listener = -1;
    std::string listenAddress;
    if (!opt.listen.empty()) {
        listener = openListener(opt.listen, listenAddress);
        if (listener < 0)
            return 1;
    } else {
        pty = openPseudoTerminal();
        if (!pty)
            return 1;
    }
    if (!catchSignals())
        return 1;
    const int master = pty ? pty->master : -1;
    const int slave = pty ? pty->slave : -1;
    const std::string slavePath = pty ? pty->slavePath : std::string();
    int io = master;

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

    const std::string link = opt.announce && pty ? announce(slavePath) : std::string();
    if (pty)
        std::printf("PORT %s\n", slavePath.c_str());
    else
        std::printf("LISTEN %s\n", listenAddress.c_str());
    if (!link.empty())
        std::printf("ANNOUNCED %s\n", link.c_str());
    // Reported as soon as it changes: the pseudo-terminal gives no event for it, so the loop
    // looks at least every LineCheckEvery.
    std::string lastLine;
    constexpr auto LineCheckEvery = std::chrono::milliseconds(20);
    auto reportLine = [&] {
        if (!opt.reportLine || !pty)
            return;
        const std::string now = lineSettings(slave);
        if (now != lastLine) {
            lastLine = now;
            std::printf("LINE %s\n", now.c_str());
            std::fflush(stdout);
        }
    };
    reportLine();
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

    // Replies held beyond HeldLimit stop the unit reading frames until the port takes some, so
    // one that sends and never reads cannot make it hold ever more; a TCP client that takes none
    // of them for UnreadLimit is dropped, freeing the unit for the next.
    constexpr std::size_t HeldLimit = 256 * 1024;
    constexpr auto UnreadLimit = std::chrono::seconds(3);
    std::optional<Clock::time_point> unreadSince;

    bool running = true;
    std::vector<std::uint8_t> rx(65536);
    // The client went: the unit stays powered with what it holds, as behind a bridge whose TCP
    // connection dropped, and what either side was still sending is lost with the connection.
    auto dropClient = [&] {
        close(io);
        io = -1;
        line.drop();
        unit.forgetPartialFrame();
        unreadSince.reset();
    };
    while (running) {
        Clock::time_point now = Clock::now();
        reportLine();

        // Write what is due; a full port leaves the rest for POLLOUT. With no client to take
        // them, replies wait for none: they are dropped when it goes.
        mfd::sim::PacedLine::Written written = mfd::sim::PacedLine::Written::Caught;
        if (io >= 0)
            written = line.writeDue(io, now);
        if (written == mfd::sim::PacedLine::Written::Failed) {
            if (listener >= 0) {
                dropClient();
            } else {
                std::fprintf(stderr, "mfd-sim: write: %s\n", std::strerror(errno));
                running = false;
            }
        }
        const bool wantWrite = written == mfd::sim::PacedLine::Written::Blocked;
        const bool full = line.held() > HeldLimit;
        // Over the limit all along, not merely blocked at each write: a peer that reads nothing
        // still lets a few bytes through now and then (the system opens its window a crack), and
        // one that reads at all brings the backlog under the limit at once, since nothing more
        // is read from it meanwhile.
        if (listener >= 0 && io >= 0 && full) {
            if (!unreadSince) {
                unreadSince = now;
            } else if (now - *unreadSince >= UnreadLimit) {
                std::fprintf(stderr,
                             "mfd-sim: dropped the client: it read none of its replies for %lld s, with %zu bytes "
                             "of them waiting\n",
                             static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(UnreadLimit).count()),
                             line.held());
                dropClient();
                continue;
            }
        } else {
            unreadSince.reset();
        }

        // Sleep until a byte comes, the port can take more, a signal, or the next timed event.
        // To the nanosecond: a wake-up rounded up to whole milliseconds would add up to a
        // millisecond to every paced frame, several per cent of a 1024-byte block at 921600.
        const bool awake = opt.stayAwake && now - lastInput < AwakeAfterInput;
        constexpr Clock::duration Forever = Clock::duration::max();
        Clock::duration timeout = awake ? Clock::duration::zero() : wantWrite ? Forever : line.sleepFor(now).value_or(Forever);
        if (opt.reportLine && pty)
            timeout = std::min<Clock::duration>(timeout, LineCheckEvery);
        if (unreadSince)
            timeout = std::min<Clock::duration>(
                timeout, std::max<Clock::duration>(*unreadSince + UnreadLimit - now, Clock::duration::zero()));

        // A negative fd is skipped by poll: no client yet, or no listener on a pseudo-terminal.
        pollfd fds[3] = {{io, short((full ? 0 : POLLIN) | (wantWrite ? POLLOUT : 0)), 0},
                         {signalPipe[0], POLLIN, 0},
                         {listener, POLLIN, 0}};
        timespec ts{};
        if (timeout != Forever) {
            const long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(timeout).count();
            ts.tv_sec = time_t(ns / 1000000000);
            ts.tv_nsec = long(ns % 1000000000);
        }
        const int pr = ppoll(fds, 3, timeout != Forever ? &ts : nullptr, nullptr);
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
        if (fds[2].revents & POLLIN) {
            // One client at a time, as a bridge's serial port has one user: another is closed
            // at once and the first keeps the unit.
            const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (client >= 0 && io >= 0) {
                close(client);
            } else if (client >= 0) {
                const int on = 1;
                setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                io = client;
                line.drop();
            }
        }
        if (listener >= 0 && io >= 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t r = read(io, rx.data(), rx.size());
            if (r > 0) {
                lastInput = now;
                feedUnit(rx.data(), std::size_t(r), line.arrived(std::size_t(r), now));
            } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
                dropClient();
            }
        } else if (listener < 0 && (fds[0].revents & POLLIN)) {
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
    if (pty) {
        close(slave);
        close(master);
    }
    if (io >= 0 && io != master)
        close(io);
    if (listener >= 0)
        close(listener);
    return 0;
}
