#pragma once
// The simulated unit as a child process on a real pseudo-terminal, for end-to-end tests and
// benchmarks alike: built into the tests' support library and, without Qt Test, into the
// benchmarks' rig library.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <filesystem>

namespace mfd::test {

// How the simulated unit is started, beyond its own options.
struct SimSetup {
    bool announce = false;   // a link in the announce folder; otherwise --no-announce
    QString runtimeDir;      // its XDG_RUNTIME_DIR, where it announces, when not empty
    bool keepErrors = false; // its stderr kept for errors() rather than passed on
    bool listen = false;     // served on a TCP port (--listen) instead of a pty
    QString listenOn = QStringLiteral("127.0.0.1:0"); // its --listen HOST:PORT, a free port by default
    bool reportLine = false; // its port's line settings kept for lineSettings() (--report-line)
};

class SimProcess {
public:
    using Setup = SimSetup;

    // Starts mfd-sim with the given options, storing in a temporary folder of its own, which
    // goes with this object even when the unit is killed and cannot clean up after itself.
    // Waits, up to 10 s for a unit slow to start (a loaded machine, a sanitizer build), for its
    // PORT (or, listening, LISTEN) line and, unless --quiet, its ROOT line.
    explicit SimProcess(const QStringList &options = {}, const Setup &setup = {});
    // Stops the unit (stop(), and kill() when that is not enough) and empties its folder.
    ~SimProcess();

    SimProcess(const SimProcess &) = delete;
    SimProcess &operator=(const SimProcess &) = delete;

    bool started() const { return !port_.isEmpty() || !listenAddress_.isEmpty(); }
    QString port() const { return port_; }
    // Where a listening unit takes its client ("LISTEN 127.0.0.1:NNNNN"), as host and port.
    QString listenAddress() const { return listenAddress_; }
    QString listenHost() const { return listenAddress_.section(QLatin1Char(':'), 0, -2); }
    quint16 listenPort() const { return quint16(listenAddress_.section(QLatin1Char(':'), -1).toUInt()); }
    // The link it announced its port at ("ANNOUNCED ..."), if it did.
    QString announced() const { return announced_; }
    // The folder the unit said it stores under ("ROOT ..."), once it has said so.
    QString root() const { return root_; }
    qint64 pid() const { return proc_.processId(); }

    // Where the unit keeps the file at relative, a path under its folder in the bytes it uses
    // (an SD name is Windows-1251 bytes).
    std::filesystem::path storedPath(const QByteArray &relative) const;
    // The file it stored at relative, whole, or "<missing>".
    QByteArray stored(const QString &relative) const;

    // Every frame the unit received so far, as "A6 01 20" (with --hex, which prints them).
    QStringList frames();
    // Waits up to ms for at least n frames; whether they came.
    bool waitForFrames(int n, int ms = 10000);
    // The line settings its port's user set, as "921600 8N2", oldest first (Setup::reportLine).
    QStringList lineSettings();
    // Waits up to ms until settings are among the line settings reported; whether they came. Not
    // only the latest: a bridge that closes the port may set it back before the test looks.
    bool waitForLineSettings(const QString &settings, int ms = 10000);
    // What it said on stderr so far, with Setup::keepErrors.
    QByteArray errors();

    // Ends the unit as the run script and a user at the terminal do (SIGTERM); whether it ended
    // within ms.
    bool stop(int ms = 5000);
    // The unit vanishes, as a pulled cable would make it (SIGKILL). Reap::Later does not wait
    // for it to end, for a caller whose own time is being measured.
    enum class Reap { Now, Later };
    void kill(Reap reap = Reap::Now);

private:
    void takeLine(const QString &line);

    QTemporaryDir rootDir_;
    QProcess proc_;
    QString port_;
    QString listenAddress_;
    QStringList lineSettings_;
    QString announced_;
    QString root_;
    QByteArray pending_;
    QByteArray errors_;
    QStringList frames_;
};

// What a unit started with --state-file holds under a key of its dump ("config", "extra",
// "gears", "gamma12"), or nothing before it has written one.
QByteArray unitState(const QString &stateFile, const QString &key);

} // namespace mfd::test
