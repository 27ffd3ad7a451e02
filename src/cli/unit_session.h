#pragma once
// One session with a unit from the command line, on the same engine as the window: opened as the
// window opens it (handshake, the disk-size query), then one request at a time, each run until the
// driver is idle again, and closed.

#include "cli/cli_view.h"
#include "engine/clock.h"
#include "engine/serial_link.h"
#include "engine/session_driver.h"
#include "engine/pending_request.h"

#include <functional>

namespace mfd::cli {

// The program's exit status.
enum Status {
    Ok = 0,
    Failed = 1,         // a file could not be read or written, a record read back differs
    BadCommandLine = 2, // or a bad document: nothing was sent
    PortWontOpen = 3,
    NoAnswer = 4,       // the unit said nothing for the time-out
    TransferFailed = 5, // a file or image was not written
    Interrupted = 128,  // plus the signal's number
};

class UnitSession {
public:
    UnitSession(const QString &port, CliView &view, const Durations &durations);
    ~UnitSession();

    // Opens the port and the session; PortWontOpen says why through the view.
    Status open();
    // Leaves a request (request fills the slots) and runs the driver until it is idle again.
    Status run(const std::function<void(PendingRequest &)> &request);
    // Closes the port once the frame under way has gone out.
    void close();

    SessionDriver &driver() { return driver_; }
    Session &session() { return session_; }
    PendingRequest &requests() { return driver_.pending(); }
    Frontend &frontend() { return driver_.frontend(); }

private:
    Status runUntilIdle();

    CliView &view_;
    Durations durations_;
    SerialLink link_;
    SteadyClock clock_;
    SessionDriver driver_;
    Session session_;
};

template <class T>
struct FixedSource : ValueSource<T> {
    T value{};
    T values() const override { return value; }
};

template <class T>
struct KeptRecord : RecordSink<T> {
    std::optional<T> last;
    void received(const T &record) override { last = record; }
};

} // namespace mfd::cli
