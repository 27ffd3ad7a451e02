#pragma once
// One session with a unit from the command line, on the same engine face as the window: a serial
// port, opened as the window opens it (handshake, the disk-size query), then one request at a
// time, each run until the session is idle again, and closed.

#include "cli/cli_view.h"
#include "engine/base/clock.h"
#include "engine/link/link.h"
#include "engine/session/record_run.h"
#include "engine/session/unit_session.h"

#include <functional>
#include <memory>
#include <optional>

namespace mfd::cli {

// The program's exit status.
enum Status {
    Ok = 0,
    Failed = 1,         // a file could not be read or written, a record read back differs
    BadCommandLine = 2, // or a bad document: nothing was sent
    PortWontOpen = 3,
    NoAnswer = 4,       // the unit said nothing for the time-out
    TransferFailed = 5, // a file or image was not written
    PortVanished = 6,   // the port went away during the session (cable, adapter, power)
    Interrupted = 128,  // plus the signal's number
};

class PortSession {
public:
    // link: the serial port's, or the dry run's.
    PortSession(std::unique_ptr<Link> link, const QString &port, CliView &view, const Durations &durations);
    ~PortSession();

    // Where the unit's records are kept before they are overwritten; none keeps nothing.
    void keepRecordsIn(RecordKeeper *keeper) { unit_.keepRecordsIn(keeper); }
    // Opens the port and the session; PortWontOpen says why through the view.
    Status open();
    // Leaves a request through the face and runs the session until it is idle again.
    Status run(const std::function<void(UnitSession &)> &request);
    // Starts a job of the engine's on the unit's records and runs the session until it has
    // ended; result is what it reports (how far it got, when the session stopped it first).
    Status runRecords(const std::function<void(RecordRun &, RecordRun::Done)> &start, RecordRunResult &result);
    // Closes the port once the frame under way has gone out.
    void close();

    UnitSession &unit() { return unit_; }

private:
    // Runs passes until finished says so (by default: the session is idle again), the unit has
    // said nothing for the answer time-out, the port is gone or a signal came.
    Status runUntil(const std::function<bool()> &finished);
    // Says that the unit did not answer, naming what was awaited (empty: nothing in particular).
    void tellNoAnswer(const QString &awaiting);

    // A save the engine gave up because the unit did not send what it reads first, or because
    // the unit's record could not be kept before it.
    struct Abandoned : UnitEvents {
        std::optional<QString> awaiting;
        std::optional<QString> notKept;
        void saveAbandoned(const RecordRow &, const QString &a) override { awaiting = a; }
        void recordNotKept(const RecordRow &row, const QString &why) override;
        void recordKept(const RecordRow &row, const QString &file) override;
    };

    CliView &view_;
    Durations durations_;
    std::unique_ptr<Link> link_;
    SteadyClock clock_;
    UnitSession unit_;
    RecordRun records_{unit_};
    Abandoned abandoned_;
};

} // namespace mfd::cli
