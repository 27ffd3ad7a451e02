// Speed, latency, processor and memory of the shell, each beside its ceiling or goal. Drives the
// real window ("Connect", "Send", "Load Packet", "Exit") on its real serial code over a
// pseudo-terminal served by the simulated unit, paced like an 8N2 line where a figure needs it.
//
//   build/bench/mfd-bench-throughput [options]
//     --only LIST        comma-separated figures to run, of: image921600, image230400, sd,
//                        turnaround, asleep, idle, memory, network (default: all)
//     --image-mb N       paced image size in MB (default 8)
//     --sd-files N       files in the SD folder, 1 to 20 KB each (default 200)
//     --turnaround-mb N  unpaced image for the turnaround and the pacing check (default 8)
//     --idle-seconds N   window of the connected-idle processor figure (default 30)
//     --memory-mb N      unpaced image for the peak memory figure (default 64)
//     --quick            --image-mb 1 --sd-files 40 --idle-seconds 5 --memory-mb 16
//                        --turnaround-mb 2
//     --switches         also count the shell thread's context switches in each turnaround,
//                        to tell a turnaround the thread was taken off the processor in from
//                        one it spent working (two more system calls a frame)
//     --no-goals         a goal not met leaves the exit status alone (CI's machines differ):
//                        only a figure that did not run to its end, or an upload not written, does
//
// Exit status: 0 every figure ran to its end and met its goals; 1 a goal not met, or an upload
// that did not end written; 2 a bad option, or a unit or bridge that did not start; 3 a question
// or error report the script does not expect (printed: nobody is there to answer it); 4 a figure
// that ran past its time limit (named), several times what it takes. The run never waits on
// either: it ends at once, with its simulated units and bridges.
//
// Turnaround is timed at the link: from the moment the link hands the driver the last byte of an
// image block's acknowledgement to the next block's bytes being written to the port.
//
// The transfers run against a unit that polls its line while frames come (mfd-sim --stay-awake),
// as the unit's own processor does, whenever this process may use more than one CPU. A simulated
// unit that sleeps between frames leaves its CPU idle, and on a virtual machine the shell's write
// that wakes it can stall for milliseconds while the hypervisor brings that CPU back: a cost of
// simulating the unit on the PC, not of the shell. "asleep" measures the paced image upload
// against a sleeping unit beside it, so that cost stays in view.
//
// "network" runs the paced image upload at 921600 baud over the network link: to the simulated
// unit serving TCP itself (mfd-sim --listen, socket://), and through ser2net in front of its
// pseudo-terminal, raw (socket://) and as RFC 2217 (rfc2217://), each beside the serial figure.

#include "pages/designer_names.h"
#include "app/window_names.h"
#include "app/main_window.h"
#include "recording_window.h"
#include "engine/base/clock.h"
#include "engine/link/network_link.h"
#include "engine/link/serial_link.h"
#include "ser2net_process.h"
#include "port_entry.h"
#include "sim_process.h"
#include "pages/folder_chooser.h"
#include "pages/sd_page.h"
#include "widgets/editable_list.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <sched.h>
#include <sys/resource.h>
#include <vector>

namespace {

using BenchClock = std::chrono::steady_clock;

double cpuSeconds()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Context switches of the calling thread so far, voluntary or not.
long threadSwitches()
{
    rusage ru{};
    getrusage(RUSAGE_THREAD, &ru);
    return ru.ru_nvcsw + ru.ru_nivcsw;
}

long statusKb(const char *field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + key.size());
    return -1;
}

// Resets the kernel's peak resident size of this process to its current size.
bool resetPeakRss()
{
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return bool(out);
}

// Exit statuses beyond a goal not met (1).
constexpr int StatusNotStarted = 2;
constexpr int StatusUnexpected = 3;
constexpr int StatusOverTime = 4;

// Ends the run at once on what no one is there to answer: a question box or any other dialog the
// script does not expect, an error report of the window, or a figure past its time limit. The run
// runs unattended (in CI), where a question would wait forever. The simulated units and bridges
// are killed and the files written for the run removed on the way out; no destructor runs, as
// the shell may be deep in a session's loop, or stuck, when it happens.
class Failsafe : public QObject {
public:
    static Failsafe &instance()
    {
        static Failsafe *f = new Failsafe; // lives as long as the watchdog thread may use it
        return *f;
    }

    // A child process (mfd-sim, ser2net) and a folder to remove with the run when it is ended.
    void adopt(qint64 pid)
    {
        if (pid <= 0)
            return; // none started: a kill of 0 would reach this process's whole group
        std::lock_guard lock(mutex_);
        pids_.insert(pid);
    }
    void release(qint64 pid)
    {
        std::lock_guard lock(mutex_);
        pids_.erase(pid);
    }
    void removeWithRun(const std::filesystem::path &folder)
    {
        std::lock_guard lock(mutex_);
        folders_.insert(folder);
    }
    void forget(const std::filesystem::path &folder)
    {
        std::lock_guard lock(mutex_);
        folders_.erase(folder);
    }

    // The next dialog may be a question whose text holds words; it is the script's to answer.
    void expectQuestion(const QString &words) { expected_ = words; }
    // Whether the expected question came (and was let through).
    bool questionCame() const { return expected_.isEmpty(); }
    void expectNothing() { expected_.clear(); }

    // The figure must be done within seconds, from now.
    void startFigure(const QString &name, double seconds)
    {
        std::lock_guard lock(mutex_);
        figure_ = name.toStdString();
        limitSeconds_ = seconds;
        deadline_ = std::chrono::steady_clock::now()
                    + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
        armed_ = true;
        wake_.notify_all();
    }
    void endFigure()
    {
        std::lock_guard lock(mutex_);
        armed_ = false;
        figure_.clear();
        wake_.notify_all();
    }
    QString figureName()
    {
        std::lock_guard lock(mutex_);
        return QString::fromStdString(figure_);
    }

    // Ends the run on something nobody is there to answer, naming the figure it came in.
    [[noreturn]] void endUnexpected(const QString &what)
    {
        const QString figure = figureName();
        end((figure.isEmpty() ? what : QStringLiteral("figure %1: %2").arg(figure, what)).toStdString(), StatusUnexpected);
    }

    // Ends the run: why is printed, then the children and folders go, without waiting on anything.
    [[noreturn]] void end(const std::string &why, int status)
    {
        // One end: a second caller (the watchdog and the main thread together) waits for it.
        if (ending_.test_and_set()) {
            for (;;)
                std::this_thread::sleep_for(std::chrono::hours(1));
        }
        std::fflush(stdout);
        std::fprintf(stderr, "mfd-bench-throughput: %s\n", why.c_str());
        std::fflush(stderr);
        std::set<qint64> pids;
        std::set<std::filesystem::path> folders;
        {
            // The main thread may hold the lock only for a moment; the run ends regardless.
            std::unique_lock lock(mutex_, std::defer_lock);
            if (lock.try_lock_for(std::chrono::seconds(1))) {
                pids = pids_;
                folders = folders_;
            }
        }
        for (qint64 pid : pids)
            ::kill(pid_t(pid), SIGKILL);
        std::error_code ec;
        for (const std::filesystem::path &folder : folders)
            std::filesystem::remove_all(folder, ec);
        std::_Exit(status);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto *w = static_cast<QWidget *>(watched);
        auto *dialog = qobject_cast<QDialog *>(w);
        if (!dialog && !(w->isWindow() && w->isModal()))
            return false;
        auto *box = qobject_cast<QMessageBox *>(w);
        const QString text = box ? box->text() : QString();
        if (box && !expected_.isEmpty() && text.contains(expected_)) {
            expected_.clear();
            return false;
        }
        endUnexpected(box ? QStringLiteral("a question the run does not expect (\"%1\"): %2").arg(box->windowTitle(), text)
                          : QStringLiteral("a dialog the run does not expect: %1 \"%2\"")
                                .arg(QString::fromLatin1(w->metaObject()->className()), w->windowTitle()));
    }

private:
    Failsafe()
    {
        qApp->installEventFilter(this);
        std::thread([this] { watch(); }).detach();
    }

    // The watchdog: a thread of its own, so that a figure stuck anywhere, the event loop too, ends.
    void watch()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (!armed_) {
                wake_.wait(lock);
                continue;
            }
            if (wake_.wait_until(lock, deadline_) == std::cv_status::timeout && armed_
                && std::chrono::steady_clock::now() >= deadline_) {
                const std::string why = "figure " + figure_ + " did not finish within "
                                        + std::to_string(int(limitSeconds_ + 0.5)) + " s";
                lock.unlock();
                end(why, StatusOverTime);
            }
        }
    }

    std::timed_mutex mutex_;
    std::condition_variable_any wake_;
    std::set<qint64> pids_;
    std::set<std::filesystem::path> folders_;
    std::string figure_;
    double limitSeconds_ = 0;
    std::chrono::steady_clock::time_point deadline_{};
    bool armed_ = false;
    std::atomic_flag ending_ = ATOMIC_FLAG_INIT;
    QString expected_; // the main thread's alone
};

// One figure under the watchdog, from its rig's start to its last line.
struct Figure {
    Figure(const QString &name, double limitSeconds) { Failsafe::instance().startFigure(name, limitSeconds); }
    ~Figure() { Failsafe::instance().endFigure(); }
    Figure(const Figure &) = delete;
    Figure &operator=(const Figure &) = delete;
};

// Forwards every call to the serial or the network link and timestamps frames: a frame starts with the first
// send after a purge of the input, and its acknowledgement has arrived once the link reports two
// bytes past the mark taken at that purge.
class TimedLink : public mfd::Link {
public:
    TimedLink(mfd::SerialLink &serial, mfd::NetworkLink &network, bool overNetwork)
        : inner_(overNetwork ? static_cast<mfd::Link &>(network) : serial)
    {
        if (overNetwork)
            QObject::connect(&network, &mfd::NetworkLink::wrote, [this] { left(); });
        else
            QObject::connect(&serial, &mfd::SerialLink::wrote, [this] { left(); });
    }

    void open() override { inner_.open(); }
    void close() override { inner_.close(); }
    bool isOpen() const override { return inner_.isOpen(); }
    void setPortName(const QString &name) override { inner_.setPortName(name); }
    QString portName() const override { return inner_.portName(); }
    void setBaudRate(int bps) override { inner_.setBaudRate(bps); }
    int baudRate() const override { return inner_.baudRate(); }
    void clearBuffers() override { inner_.clearBuffers(); }
    void clearInput() override
    {
        inner_.clearInput();
        mark_ = inner_.totalReceived();
        frameStarting_ = true;
    }
    void writeByte(int value) override
    {
        sent(std::uint8_t(value));
        inner_.writeByte(value);
    }
    void write(const std::uint8_t *data, std::size_t count) override
    {
        if (count)
            sent(data[0]);
        inner_.write(data, count);
    }
    void writeText(const QByteArray &text) override
    {
        if (!text.isEmpty())
            sent(std::uint8_t(text[0]));
        inner_.writeText(text);
    }
    // The driver hands each frame over at the end of its step: the time from there to the
    // write's return is the write's own (the pseudo-terminal's hand-over), apart from the shell's.
    void flush() override
    {
        if (countSwitches)
            switchesAtFlush_ = threadSwitches();
        flushAt_ = BenchClock::now();
        flushing_ = true;
        inner_.flush();
        flushing_ = false;
    }
    void read(std::uint8_t *buffer, std::size_t count) override { inner_.read(buffer, count); }
    std::size_t available() const override
    {
        observe();
        return inner_.available();
    }
    std::uint32_t totalReceived() const override
    {
        observe();
        return inner_.totalReceived();
    }
    std::optional<QString> takeFault() override { return inner_.takeFault(); }

    // Turnarounds between two frames of this lead (AnyLead: between any two frames), in microseconds,
    // from the next frame on.
    static constexpr int AnyLead = 256;
    void record(int lead)
    {
        lead_ = lead;
        ackSeen_ = false;
        lastLead_ = -1;
        samples_.clear();
        periods_.clear();
        shell_.clear();
        writes_.clear();
        switched_.clear();
    }
    const std::vector<double> &samples() const { return samples_; }
    // The same turnarounds split: the shell's own time up to the write, and the time inside it.
    const std::vector<double> &shellTimes() const { return shell_; }
    const std::vector<double> &writeTimes() const { return writes_; }
    // For the same pairs of frames, from one frame leaving to the next, in microseconds.
    const std::vector<double> &periods() const { return periods_; }
    // With countSwitches: for each turnaround, whether the thread was switched out in its own span.
    bool countSwitches = false;
    const std::vector<bool> &switchedOut() const { return switched_; }

private:
    void sent(std::uint8_t byte)
    {
        if (!frameStarting_)
            return;
        frameStarting_ = false;
        leaving_ = byte;
    }
    // The frame's first byte has gone to the port.
    void left()
    {
        if (leaving_ < 0)
            return;
        const int byte = leaving_;
        leaving_ = -1;
        const auto now = BenchClock::now();
        if (ackSeen_ && (lead_ == AnyLead || (byte == lead_ && lastLead_ == lead_))) {
            if (countSwitches) {
                // Switched out in the shell's own span, up to the write (or through it, when the
                // frame was not written at a flush).
                const long upToWrite = flushing_ ? switchesAtFlush_ : threadSwitches();
                switched_.push_back(upToWrite != switchesAtAck_);
            }
            samples_.push_back(std::chrono::duration<double, std::micro>(now - ackAt_).count());
            const auto writeFrom = flushing_ ? flushAt_ : now;
            shell_.push_back(std::chrono::duration<double, std::micro>(writeFrom - ackAt_).count());
            writes_.push_back(std::chrono::duration<double, std::micro>(now - writeFrom).count());
            periods_.push_back(std::chrono::duration<double, std::micro>(now - leftAt_).count());
        }
        lastLead_ = byte;
        leftAt_ = now;
        ackSeen_ = false;
        awaiting_ = true;
    }
    void observe() const
    {
        if (awaiting_ && inner_.totalReceived() - mark_ >= 2) {
            if (countSwitches)
                switchesAtAck_ = threadSwitches();
            ackAt_ = BenchClock::now();
            ackSeen_ = true;
            awaiting_ = false;
        }
    }

    mfd::Link &inner_;
    std::uint32_t mark_ = 0;
    bool frameStarting_ = false;
    int lead_ = -1;
    int lastLead_ = -1;
    int leaving_ = -1; // lead of a frame sent but not yet written to the port
    mutable bool awaiting_ = false;
    mutable bool ackSeen_ = false;
    mutable BenchClock::time_point ackAt_{};
    BenchClock::time_point leftAt_{};
    std::vector<double> samples_;
    std::vector<double> periods_;
    std::vector<double> shell_;
    std::vector<double> writes_;
    std::vector<bool> switched_;
    mutable long switchesAtAck_ = 0;
    long switchesAtFlush_ = 0;
    BenchClock::time_point flushAt_{};
    bool flushing_ = false;
};

// How the shell reaches the simulated unit.
enum class Path {
    Serial,        // its pseudo-terminal, on the serial link
    SimListening,  // its own TCP port (mfd-sim --listen), socket://
    Ser2netRaw,    // ser2net in front of its pseudo-terminal, socket://
    Ser2netRfc2217 // the same behind ser2net's RFC 2217 accepter, rfc2217://
};

// One simulated unit and one shell talking to it.
struct Rig {
    explicit Rig(Path p = Path::Serial) : path(p), link(serial, network, p != Path::Serial) {}
    Path path;
    std::unique_ptr<mfd::test::SimProcess> sim;
    std::unique_ptr<mfd::test::Ser2netProcess> bridge;
    mfd::SerialLink serial;
    mfd::NetworkLink network;
    TimedLink link;
    mfd::SteadyClock clock;
    std::unique_ptr<mfd::test::RecordingWindow> w;

    enum class Unit { Asleep, Awake };
    // Whether the unit (and the bridge) started; why not is printed.
    bool start(unsigned baud, Unit unit = Unit::Asleep)
    {
        if (!startUnit(baud, unit)) {
            std::printf("figure %s: the simulated unit or the bridge did not start\n",
                        qPrintable(Failsafe::instance().figureName()));
            return false;
        }
        return true;
    }
    bool startUnit(unsigned baud, Unit unit)
    {
        QStringList args{"--quiet", "--disks", "255,255,255,255", "--sd", "255"};
        if (baud)
            args << "--baud" << QString::number(baud);
        if (unit == Unit::Awake)
            args << "--stay-awake";
        mfd::test::SimProcess::Setup setup;
        setup.listen = path == Path::SimListening;
        sim = std::make_unique<mfd::test::SimProcess>(args, setup);
        Failsafe::instance().adopt(sim->pid());
        Failsafe::instance().removeWithRun(sim->storedPath({}));
        if (!sim->started())
            return false;
        QString port = sim->port();
        if (path == Path::SimListening) {
            port = QStringLiteral("socket://%1:%2").arg(sim->listenHost()).arg(sim->listenPort());
        } else if (path != Path::Serial) {
            const bool rfc2217 = path == Path::Ser2netRfc2217;
            bridge = std::make_unique<mfd::test::Ser2netProcess>(
                sim->port(), rfc2217 ? mfd::test::Ser2netProcess::Accepter::Rfc2217 : mfd::test::Ser2netProcess::Accepter::Raw);
            Failsafe::instance().adopt(bridge->pid());
            Failsafe::instance().removeWithRun(QFile::encodeName(bridge->folder()).toStdString());
            if (!bridge->started())
                return false;
            port = QStringLiteral("%1://%2:%3").arg(rfc2217 ? "rfc2217" : "socket", bridge->host()).arg(bridge->port());
        }
        w = std::make_unique<mfd::test::RecordingWindow>(link, clock);
        // No figure expects one: a report is a fault of the run, and nobody is there to read it.
        w->setErrorReporter([](const QString &e) { Failsafe::instance().endUnexpected(QStringLiteral("error report: ") + e); });
        mfd::test::enterPort(*w, port);
        w->show();
        return true;
    }
    // Runs "Connect" until the script presses "Exit".
    void connect() { w->findChild<QPushButton *>(QString::fromLatin1(mfd::names::window::Connect))->click(); }
    void exit() { w->exitClicked(); }
    ~Rig()
    {
        w.reset();
        if (bridge) {
            const qint64 pid = bridge->pid();
            const std::string folder = QFile::encodeName(bridge->folder()).toStdString();
            bridge.reset();
            Failsafe::instance().release(pid);
            Failsafe::instance().forget(folder);
        }
        if (sim) {
            const qint64 pid = sim->pid();
            const std::filesystem::path folder = sim->storedPath({});
            sim.reset();
            Failsafe::instance().release(pid);
            Failsafe::instance().forget(folder);
        }
    }
};

struct Upload {
    bool ok = false;
    double seconds = 0;
    double cpu = 0;
    QString outcome;
};

bool writeRandomFile(const QString &path, qint64 size, quint32 seed)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QRandomGenerator gen(seed);
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (qint64 left = size; left > 0;) {
        const qint64 n = std::min<qint64>(left, chunk.size());
        gen.fillRange(reinterpret_cast<quint32 *>(chunk.data()), chunk.size() / 4);
        if (f.write(chunk.constData(), n) != n)
            return false;
        left -= n;
    }
    return true;
}

// "Send" on the disk 0 row with a file of size bytes; timed from the press to "written".
Upload imageUpload(Rig &rig, const QString &path, const std::function<void()> &atStart = {})
{
    Upload u;
    BenchClock::time_point t0;
    double cpu0 = 0;
    rig.w->onIdle = [&] {
        if (atStart)
            atStart();
        t0 = BenchClock::now();
        cpu0 = cpuSeconds();
        rig.w->findChild<QLineEdit *>(QString::fromLatin1(mfd::DiskRows[0].fileField))->setText(path);
        auto *send = rig.w->findChild<QPushButton *>(QString::fromLatin1(mfd::DiskRows[0].send));
        send->setEnabled(true);
        // The disk's overwrite is asked first, and answered here; nothing else is.
        Failsafe::instance().expectQuestion(QStringLiteral("This overwrites flash disk 0 on the unit at "));
        send->click();
        const bool asked = Failsafe::instance().questionCame() && rig.w->sayYes();
        Failsafe::instance().expectNothing();
        if (!asked)
            Failsafe::instance().endUnexpected(QStringLiteral("\"Send\" did not ask before overwriting disk 0"));
    };
    rig.w->onMessage = [&](const QString &text) {
        if (text.startsWith(QLatin1String("File "))) {
            u.seconds = std::chrono::duration<double>(BenchClock::now() - t0).count();
            u.cpu = cpuSeconds() - cpu0;
            u.outcome = text;
            u.ok = text.endsWith(QLatin1String(" written"));
            rig.exit();
        }
    };
    rig.connect();
    return u;
}

// An image block on the wire: 1026 bytes out and 2 back.
constexpr int ImageBlockWireBytes = 1026 + 2;

// Wire time of a whole image upload: start frame and its reply, then its blocks, 11 bits a byte.
double imageCeilingSeconds(qint64 size, unsigned baud)
{
    const qint64 blocks = std::max<qint64>(1, (size + 1023) / 1024);
    return double(5 + blocks * ImageBlockWireBytes) * 11.0 / baud;
}

// A paced image upload on a started rig, its turnarounds recorded, beside its ceiling.
struct PacedImage {
    Upload u;
    double rate = 0, ceilingRate = 0, ratio = 0, cpuPct = 0;
};
PacedImage pacedImage(Rig &rig, const QString &path, qint64 size, unsigned baud)
{
    rig.link.record(0xA4);
    PacedImage p;
    p.u = imageUpload(rig, path);
    p.rate = double(size) / p.u.seconds;
    p.ceilingRate = double(size) / imageCeilingSeconds(size, baud);
    p.ratio = p.rate / p.ceilingRate;
    p.cpuPct = 100.0 * p.u.cpu / p.u.seconds;
    return p;
}

struct Options {
    QStringList only;
    int imageMb = 8;
    int sdFiles = 200;
    int turnaroundMb = 8;
    int idleSeconds = 30;
    int memoryMb = 64;
    bool switches = false;
    bool noGoals = false;
    bool wants(const char *name) const { return only.isEmpty() || only.contains(QLatin1String(name)); }
};

const QStringList FigureNames{"image921600", "image230400", "sd", "turnaround", "asleep", "idle", "memory", "network"};

// Seconds an unpaced image upload of size bytes may take before its figure is called stuck: five
// a megabyte, some twenty times what it takes on a loaded 2-CPU machine, and a minute to start.
double unpacedLimitSeconds(qint64 size) { return 60.0 + 5.0 * double(size) / 1048576.0; }

// The same for a paced transfer whose wire time is wireSeconds.
double pacedLimitSeconds(double wireSeconds) { return 60.0 + 4.0 * wireSeconds; }

// ser2net where the bridge's rig looks for it: on the PATH.
bool ser2netInstalled()
{
    return !QStandardPaths::findExecutable(QStringLiteral("ser2net")).isEmpty();
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

const char *verdict(bool met) { return met ? "met" : "NOT MET"; }

// The CPUs this process may run on (fewer than the machine's under taskset).
int usableCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// What the shell's own turnarounds cost a paced upload: their sum against the whole time, and
// the ratio to the ceiling the upload would reach were they the only time beyond the wire's. Each
// turnaround is also split into the shell's own time up to the write and the time inside it.
void printShellShare(const TimedLink &link, double wireSeconds, double seconds)
{
    const auto total = [](const std::vector<double> &v) {
        double sum = 0;
        for (double t : v)
            sum += t;
        return sum / 1e6;
    };
    const std::vector<double> &t = link.samples();
    const double p99 = percentile(t, 0.99) / 1000.0, largest = percentile(t, 1.0) / 1000.0;
    std::printf("  %-44s %9.3f ms (p99 %.3f ms, largest %.3f ms, %zu frames)  goal p99 <= 0.5 ms, largest <= 2 ms  %s\n",
                "turnaround median, paced", percentile(t, 0.5) / 1000.0, p99, largest, t.size(),
                verdict(p99 <= 0.5 && largest <= 2.0));
    for (const auto &[name, v] : {std::pair{"  of it the shell's own, up to the write", &link.shellTimes()},
                                  std::pair{"  of it inside the write", &link.writeTimes()}})
        std::printf("  %-44s %9.3f ms (p99 %.3f ms, largest %.3f ms, %.2f s in all)\n", name,
                    percentile(*v, 0.5) / 1000.0, percentile(*v, 0.99) / 1000.0, percentile(*v, 1.0) / 1000.0,
                    total(*v));
    const double sum = total(t);
    const double own = total(link.shellTimes());
    std::printf("  %-44s %9.2f s of %.1f s (%.2f%% of the upload); alone it would allow %.1f%% of the ceiling\n",
                "shell turnarounds in total", sum, seconds, 100.0 * sum / seconds,
                100.0 * wireSeconds / (wireSeconds + sum));
    std::printf("  %-44s %9.2f s (%.2f%% of the upload); alone it would allow %.2f%% of the ceiling\n",
                "  of them the shell's own, writes apart", own, 100.0 * own / seconds,
                100.0 * wireSeconds / (wireSeconds + own));
    std::printf("  %-44s %9.2f s (pacer lateness, pseudo-terminal, wake-ups)\n", "time beyond wire and shell",
                seconds - wireSeconds - sum);
    const std::vector<bool> &switched = link.switchedOut();
    if (switched.size() == t.size() && !t.empty()) {
        std::vector<double> kept, out;
        for (std::size_t i = 0; i < t.size(); ++i)
            (switched[i] ? out : kept).push_back(link.shellTimes()[i]);
        std::printf("  %-44s %9zu of %zu, shell's own largest %.3f ms; the others' p99 %.3f ms, largest %.3f ms\n",
                    "switched out before the write", out.size(), t.size(), percentile(out, 1.0) / 1000.0,
                    percentile(kept, 0.99) / 1000.0, percentile(kept, 1.0) / 1000.0);
    }
}

// Blocks whose whole round trip took well over their wire time: the stalls of the pseudo-terminal
// and of the wake-ups around it, apart from the steady excess every block pays.
void printLateBlocks(const std::vector<double> &periodsUs, double wireUs)
{
    std::size_t late = 0;
    double lateUs = 0;
    for (double p : periodsUs)
        if (p > wireUs + 1000) {
            ++late;
            lateUs += p - wireUs;
        }
    std::printf("  %-44s %9.3f ms beyond its wire time of %.3f ms\n", "block round trip median",
                (percentile(periodsUs, 0.5) - wireUs) / 1000.0, wireUs / 1000.0);
    std::printf("  %-44s %9zu of %zu, %.2f s beyond their wire time\n", "blocks over 1 ms beyond it", late,
                periodsUs.size(), lateUs / 1e6);
}


} // namespace

int main(int argc, char *argv[])
{
    // Without a display (CI) the window is drawn offscreen rather than not at all.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // in order with what mfd-sim prints on stderr
    Failsafe::instance(); // from here on, a question or a report nobody expects ends the run
    Options o;
    bool badOption = false;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        auto value = [&] { return i + 1 < args.size() ? args[++i] : QString(); };
        if (a == "--only")
            o.only = value().split(',', Qt::SkipEmptyParts);
        else if (a == "--image-mb")
            o.imageMb = value().toInt();
        else if (a == "--sd-files")
            o.sdFiles = value().toInt();
        else if (a == "--turnaround-mb")
            o.turnaroundMb = value().toInt();
        else if (a == "--idle-seconds")
            o.idleSeconds = value().toInt();
        else if (a == "--memory-mb")
            o.memoryMb = value().toInt();
        else if (a == "--switches")
            o.switches = true;
        else if (a == "--no-goals")
            o.noGoals = true;
        else if (a == "--quick") {
            o.imageMb = 1;
            o.sdFiles = 40;
            o.idleSeconds = 5;
            o.memoryMb = 16;
            o.turnaroundMb = 2;
        } else {
            badOption = true;
        }
    }
    // A figure's name mistyped would otherwise run nothing, and pass.
    for (const QString &name : o.only)
        badOption = badOption || !FigureNames.contains(name);
    if (badOption) {
        std::fprintf(stderr, "usage: mfd-bench-throughput [--only image921600,image230400,sd,turnaround,asleep,idle,memory,network]\n"
                             "       [--image-mb N] [--sd-files N] [--turnaround-mb N] [--idle-seconds N]\n"
                             "       [--memory-mb N] [--quick] [--switches] [--no-goals]\n");
        return StatusNotStarted;
    }

    QTemporaryDir src;
    Failsafe::instance().removeWithRun(QFile::encodeName(src.path()).toStdString());
    int failures = 0;
    // A figure fails when its transfer did not end as it should, or, unless --no-goals, when it
    // missed its goal.
    const auto tally = [&failures, &o](bool ended, bool goalsMet) { failures += !ended || (!o.noGoals && !goalsMet); };
    std::printf("mfd-bench-throughput: 8N2 framing, 11 bits a byte on the wire; paced by mfd-sim --baud\n");
    const int cpus = usableCpus();
    const Rig::Unit transferUnit = cpus > 1 ? Rig::Unit::Awake : Rig::Unit::Asleep;
    if (transferUnit == Rig::Unit::Awake)
        std::printf("transfers against a unit that polls while frames come (mfd-sim --stay-awake), %d CPUs\n", cpus);
    else
        std::printf("transfers against a unit that sleeps between frames: one CPU, none to spare for polling\n");
    double unpacedRate = 0;
    double serialRatio921600 = -1; // the paced serial upload's ratio of its ceiling, once run

    if (o.wants("turnaround")) {
        const qint64 size = qint64(o.turnaroundMb) << 20;
        const QString path = src.filePath(QStringLiteral("turnaround.imz"));
        const Figure figure(QStringLiteral("turnaround"), unpacedLimitSeconds(size));
        Rig rig;
        if (!writeRandomFile(path, size, 1) || !rig.start(0, transferUnit))
            return StatusNotStarted;
        rig.link.record(0xA4);
        const Upload u = imageUpload(rig, path);
        const std::vector<double> &t = rig.link.samples();
        const double median = percentile(t, 0.5) / 1000.0, p99 = percentile(t, 0.99) / 1000.0;
        unpacedRate = double(size) / u.seconds;
        std::printf("turnaround, unpaced image of %d MB (%zu block pairs): %s\n", o.turnaroundMb, t.size(),
                    qPrintable(u.outcome));
        std::printf("  %-44s %9.3f ms  goal <= 0.2 ms  ratio %6.1f%%  %s\n", "median, ack's last byte to next block",
                    median, 100.0 * median / 0.2, verdict(u.ok && median <= 0.2));
        std::printf("  %-44s %9.3f ms  goal <= 1 ms    ratio %6.1f%%  %s\n", "99th percentile", p99, 100.0 * p99 / 1.0,
                    verdict(u.ok && p99 <= 1.0));
        std::printf("  %-44s %9.3f ms\n", "largest", percentile(t, 1.0) / 1000.0);
        std::printf("  %-44s %9.3f ms  (shell, pseudo-terminal and unit)\n", "whole round trip per block",
                    1000.0 * u.seconds / double((size + 1023) / 1024));
        std::printf("  %-44s %9.0f B/s\n", "unpaced image throughput", unpacedRate);
        tally(u.ok, median <= 0.2 && p99 <= 1.0);
    }

    // The paced image uploads; the one against a sleeping unit stands beside the goals, and only
    // where the others ran against a unit that stays awake.
    struct ImageRun {
        const char *name;
        unsigned baud;
        Rig::Unit unit;
        bool beside; // of the goals, not counted among them
    };
    for (const ImageRun &run : {ImageRun{"image921600", 921600u, transferUnit, false},
                                ImageRun{"image230400", 230400u, transferUnit, false},
                                ImageRun{"asleep", 921600u, Rig::Unit::Asleep, true}}) {
        const bool beside = run.beside;
        if (!o.wants(run.name) || (beside && transferUnit == Rig::Unit::Asleep))
            continue;
        const unsigned baud = run.baud;
        const qint64 size = qint64(o.imageMb) << 20;
        const QString path = src.filePath(QStringLiteral("paced.imz"));
        const Figure figure(QString::fromLatin1(run.name), pacedLimitSeconds(imageCeilingSeconds(size, baud)));
        Rig rig;
        rig.link.countSwitches = o.switches;
        if (!writeRandomFile(path, size, 2) || !rig.start(baud, run.unit))
            return StatusNotStarted;
        const auto [u, rate, ceilingRate, ratio, cpuPct] = pacedImage(rig, path, size, baud);
        std::printf("image upload of %d MB at %u baud%s: %s in %.1f s\n", o.imageMb, baud,
                    beside ? " against a unit that sleeps between frames (beside the goals)" : "",
                    qPrintable(u.outcome), u.seconds);
        std::printf("  %-44s %9.0f B/s ceiling %6.0f B/s  ratio %6.1f%%  goal >= 98%%  %s\n", "data throughput", rate,
                    ceilingRate, 100.0 * ratio, verdict(u.ok && ratio >= 0.98));
        std::printf("  %-44s %9.2f %%  goal <= 3%%      ratio %6.1f%%  %s\n", "processor, one core", cpuPct,
                    100.0 * cpuPct / 3.0, verdict(cpuPct <= 3.0));
        printShellShare(rig.link, imageCeilingSeconds(size, baud), u.seconds);
        printLateBlocks(rig.link.periods(), ImageBlockWireBytes * 11.0e6 / baud);
        if (unpacedRate > 0 && !beside)
            std::printf("  %-44s %9.1f x  (pacing check: must be well above 1)\n", "unpaced / paced throughput",
                        unpacedRate / rate);
        if (!beside)
            tally(u.ok, ratio >= 0.98 && cpuPct <= 3.0);
        else
            tally(u.ok, true);
        if (baud == 921600 && !beside && u.ok)
            serialRatio921600 = ratio;
    }

    // The same paced upload over the network link: its goal is the serial link's ratio, less two
    // points, when that ran in this invocation.
    struct NetworkRun {
        const char *name;
        Path path;
    };
    const bool bridgeThere = ser2netInstalled();
    for (const NetworkRun &run : {NetworkRun{"socket:// to mfd-sim --listen", Path::SimListening},
                                  NetworkRun{"socket:// through ser2net", Path::Ser2netRaw},
                                  NetworkRun{"rfc2217:// through ser2net", Path::Ser2netRfc2217}}) {
        if (!o.wants("network"))
            break;
        if (run.path != Path::SimListening && !bridgeThere) {
            std::printf("image upload at 921600 baud, %s: skipped, no ser2net on the PATH (scripts/deps.sh installs it "
                        "in /usr/sbin)\n",
                        run.name);
            continue;
        }
        const unsigned baud = 921600;
        const qint64 size = qint64(o.imageMb) << 20;
        const QString path = src.filePath(QStringLiteral("network.imz"));
        const Figure figure(QStringLiteral("network, ") + QString::fromLatin1(run.name),
                            pacedLimitSeconds(imageCeilingSeconds(size, baud)));
        Rig rig(run.path);
        rig.link.countSwitches = o.switches;
        if (!writeRandomFile(path, size, 5) || !rig.start(baud, transferUnit))
            return StatusNotStarted;
        const auto [u, rate, ceilingRate, ratio, cpuPct] = pacedImage(rig, path, size, baud);
        std::printf("image upload of %d MB at %u baud, %s: %s in %.1f s\n", o.imageMb, baud, run.name,
                    qPrintable(u.outcome), u.seconds);
        if (serialRatio921600 >= 0) {
            const bool met = u.ok && ratio >= serialRatio921600 - 0.02;
            std::printf("  %-44s %9.0f B/s ceiling %6.0f B/s  ratio %6.1f%%  serial %5.1f%%, goal within 2 points  %s\n",
                        "data throughput", rate, ceilingRate, 100.0 * ratio, 100.0 * serialRatio921600, verdict(met));
            tally(u.ok, met);
        } else {
            std::printf("  %-44s %9.0f B/s ceiling %6.0f B/s  ratio %6.1f%%  (run image921600 too for its goal)\n",
                        "data throughput", rate, ceilingRate, 100.0 * ratio);
            tally(u.ok, true);
        }
        std::printf("  %-44s %9.2f %%\n", "processor, one core", cpuPct);
        printShellShare(rig.link, imageCeilingSeconds(size, baud), u.seconds);
        printLateBlocks(rig.link.periods(), ImageBlockWireBytes * 11.0e6 / baud);
    }

    if (o.wants("sd")) {
        const unsigned baud = 921600;
        // Files and all: the limit is reckoned from the wire time of 20 KB files, the largest.
        const qint64 mostBytes = qint64(o.sdFiles) * (20 * 1024 + 3 * 80 + 40);
        const Figure figure(QStringLiteral("sd"), pacedLimitSeconds(double(mostBytes) * 11.0 / baud));
        QDir(src.path()).mkdir(QStringLiteral("sd"));
        QRandomGenerator gen(3);
        qint64 bytes = 0, wireBytes = 0;
        for (int i = 0; i < o.sdFiles; ++i) {
            const qint64 size = 1024 + qint64(gen.bounded(19 * 1024 + 1));
            const QString name = QStringLiteral("f%1.bin").arg(i, 4, 10, QLatin1Char('0'));
            if (!writeRandomFile(src.filePath(QStringLiteral("sd/") + name), size, 100 + quint32(i)))
                return StatusNotStarted;
            const qint64 frames = (size + 249) / 250;
            const qint64 pathLen = 5 + name.size(); // "/sd1/" + name
            wireBytes += (2 + pathLen + 2) + frames * (2 + 2) + size + (2 + 2);
            bytes += size;
        }
        Rig rig;
        rig.link.countSwitches = o.switches;
        if (!rig.start(baud, transferUnit))
            return StatusNotStarted;
        BenchClock::time_point t0;
        double cpu0 = 0;
        Upload u;
        auto *sd = rig.w->findChild<mfd::SdPage *>();
        rig.w->onIdle = [&] {
            sd->folderChooser()->setDirectory(src.filePath(QStringLiteral("sd")));
            sd->unitFolder()->setText(QStringLiteral("/sd1/"));
            // From the batch's first frame on: the session's opening and the click are no turnaround.
            rig.link.record(TimedLink::AnyLead);
            t0 = BenchClock::now();
            cpu0 = cpuSeconds();
            sd->findChild<QPushButton *>(QString::fromLatin1(mfd::names::sd::Load))->click();
        };
        rig.w->onMessage = [&](const QString &text) {
            if (text.contains(QLatin1String("loaded to SD"))) {
                u.seconds = std::chrono::duration<double>(BenchClock::now() - t0).count();
                u.cpu = cpuSeconds() - cpu0;
                u.outcome = text;
                u.ok = text == QLatin1String("Files is loaded to SD...");
                rig.exit();
            }
        };
        rig.connect();
        const double ceilingSeconds = double(wireBytes) * 11.0 / baud;
        const double rate = double(bytes) / u.seconds, ceilingRate = double(bytes) / ceilingSeconds;
        const double ratio = rate / ceilingRate;
        std::printf("SD upload of %d files, %.2f MB, 1 to 20 KB each, at %u baud: %s in %.1f s\n", o.sdFiles,
                    double(bytes) / 1048576.0, baud, qPrintable(u.outcome), u.seconds);
        std::printf("  %-44s %9.0f B/s ceiling %6.0f B/s  ratio %6.1f%%  goal >= 95%%  %s\n", "data throughput", rate,
                    ceilingRate, 100.0 * ratio, verdict(u.ok && ratio >= 0.95));
        std::printf("  %-44s %9.2f %%\n", "processor, one core", 100.0 * u.cpu / u.seconds);
        printShellShare(rig.link, ceilingSeconds, u.seconds);
        tally(u.ok, ratio >= 0.95);
    }

    if (o.wants("idle")) {
        const Figure figure(QStringLiteral("idle"), 60.0 + 2.0 * o.idleSeconds);
        Rig rig;
        if (!rig.start(921600))
            return StatusNotStarted;
        double cpu0 = 0, used = 0, wall = 0;
        BenchClock::time_point t0;
        rig.w->onIdle = [&] {
            t0 = BenchClock::now();
            cpu0 = cpuSeconds();
            QTimer::singleShot(o.idleSeconds * 1000, rig.w.get(), [&] {
                used = cpuSeconds() - cpu0;
                wall = std::chrono::duration<double>(BenchClock::now() - t0).count();
                rig.exit();
            });
        };
        rig.connect();
        const double pct = wall > 0 ? 100.0 * used / wall : 100.0;
        std::printf("connected and idle for %d s:\n", o.idleSeconds);
        std::printf("  %-44s %9.3f %%  goal <= 0.2%%    ratio %6.1f%%  %s\n", "processor, one core", pct, 100.0 * pct / 0.2,
                    verdict(wall > 0 && pct <= 0.2));
        tally(wall > 0, pct <= 0.2);
    }

    if (o.wants("memory")) {
        const qint64 size = qint64(o.memoryMb) << 20;
        const QString path = src.filePath(QStringLiteral("memory.imz"));
        const Figure figure(QStringLiteral("memory"), unpacedLimitSeconds(size));
        Rig rig;
        if (!writeRandomFile(path, size, 4) || !rig.start(0))
            return StatusNotStarted;
        const bool reset = resetPeakRss();
        const long before = statusKb("VmRSS");
        const Upload u = imageUpload(rig, path);
        const long peak = statusKb("VmHWM");
        const double peakMb = double(peak) / 1024.0, goalMb = double(size) / 1048576.0 + 80.0;
        std::printf("peak memory, unpaced image of %d MB: %s in %.1f s (resident before %.1f MB%s)\n", o.memoryMb,
                    qPrintable(u.outcome), u.seconds, double(before) / 1024.0,
                    reset ? "" : "; peak not reset, counts the whole run");
        std::printf("  %-44s %9.1f MB  goal <= %.0f MB  ratio %6.1f%%  %s\n", "peak resident size", peakMb, goalMb,
                    100.0 * peakMb / goalMb, verdict(u.ok && peakMb <= goalMb));
        tally(u.ok, peakMb <= goalMb);
    }
    return failures ? 1 : 0;
}
