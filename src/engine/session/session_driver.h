#pragma once
// The engine behind "Connect": the connect loop, the polling loop, and the session opening.
// Each pass shows the state and the received total, performs the one step of the current state,
// and lets the window process its events. Between passes it waits for an event instead of
// spinning whenever a pass could not have changed anything.

#include "engine/base/arith.h"
#include "engine/base/clock.h"
#include "engine/session/driver_view.h"
#include "engine/base/durations.h"
#include "engine/link/link.h"
#include "engine/session/pending_request.h"
#include "engine/session/record_keeper.h"
#include "engine/session/session.h"
#include "engine/link/trace_link.h"
#include "engine/session/unit_events.h"
#include "engine/session/upload_progress.h"

#include <functional>
#include <map>
#include <vector>

namespace mfd {

// What the user is told when the port went away during a session: the cable or adapter, or a
// bridge's connection.
QString portLostText(const QString &port);

// States that only tell how a file or a batch ended and send nothing: a request waiting its turn,
// "Exit" and a signal all let them run, so that what the unit took is told.
bool tellsAnEnd(State state);

class SessionDriver {
public:
    using Step = std::function<void(Session &)>;

    // How the loop waits after a pass that changed nothing: until an event arrives, or, for a
    // state that polls something other than the link, at most a short while.
    struct StepEntry {
        Step step;
        int pollMs = 0;
        // A pass that enters this state is followed by the next pass at once, without the
        // window's turn between them: the frame an acknowledgement calls for leaves before any
        // paint, timer or click is handled.
        bool atOnce = false;
    };

    SessionDriver(Link &link, Clock &clock, DriverView &view, UnitEvents &events);

    // The link the steps use: in a pass traced on "mfd.trace", one that notes what goes by.
    Link &link() { return *stepLink_; }
    QString portName() const { return link_.portName(); }
    Clock &clock() { return clock_; }
    // What the loop and the steps wait for; set before the steps are registered, which take
    // their poll intervals from it.
    const Durations &durations() const { return durations_; }
    void setDurations(const Durations &d) { durations_ = d; }
    DriverView &view() { return view_; }
    UnitEvents &events() { return events_; }
    // The request the next pass serves: the steps move it on from state to state.
    PendingRequest &pending() { return pending_; }
    const PendingRequest &pending() const { return pending_; }
    // Where each record goes before the session's first save of it; none keeps nothing (and a
    // save that needs no kept bytes then reads nothing first).
    RecordKeeper *keeper() const { return keeper_; }
    void setKeeper(RecordKeeper *keeper) { keeper_ = keeper; }

    void registerStep(State state, Step step, int pollMs = 0);
    // Marks a registered state as one the driver enters at once (see StepEntry::atOnce).
    void runAtOnce(State state);
    // What the steps of states hold from one pass to the next (an open file) is let go by
    // release before any pass in another state: a request that overwrites the state abandons it.
    void releaseOnLeaving(std::vector<State> states, Step release);

    // The port to use from now on, whether picked in a chooser, typed, or given on a command
    // line: the one place the link's port changes. A port chosen during a session is switched to
    // at once (a failure to open it goes to the window's report); the driver polls on regardless.
    void choosePort(const QString &path);

    // "Connect": returns once "Exit" has ended the session, or when a step failed
    // (the error goes out as an event and the port is left open).
    void connect();
    // A front end's request, applied to the request slots now, or, while the unit still owes an
    // answer to a frame already sent or an upload is under way, once the answer has come (or the
    // answer time-out has passed). Requests left meanwhile wait in order, so the newest wins as
    // if each had been applied at once; an upload they take the place of is stopped and told
    // (UnitEvents::uploadStopped). No frame ever goes out while an earlier one's answer is due.
    void submit(std::function<void(PendingRequest &)> request);
    // True while a request would wait its turn (see submit).
    bool mustWait() const;
    // "Exit": the session ends after the pass under way (and after those telling how an
    // upload's last file ended, which send nothing), or, after an upload was asked to stop, once
    // it has stopped and been told.
    void requestExit();

    // The session of the run under way (the innermost "Connect", or the passes a front end
    // runs itself); nullptr when none runs.
    const Session *current() const { return current_; }
    // The upload under way in the current session, and how far the unit took it.
    std::optional<UploadProgress> uploadUnderWay() const;
    // Depth of nested "Connect" runs; 0 when no session runs.
    int running() const { return depth_; }

    // One try of the connect loop: close, set the baud rate, open, purge. False when any failed.
    bool tryOpen();
    // One pass of the polling loop. s becomes the session the face answers about (current()),
    // until a later pass or "Connect" names another: it must outlive the face's use.
    void pass(Session &s);

    // True when at least n bytes have arrived since receivedAtFrame and wait unread. The second half
    // guards against a mark taken on another port (after a port switch the total restarts from
    // 0, so the wrapped difference is huge while nothing is there to read).
    bool arrived(const Session &s, std::uint32_t n) const;

    // How long the current state has lasted: since the pass that entered it, or that found it
    // set by a request.
    std::uint32_t waitedMs() { return since(clock_.nowMs(), stateSinceMs_); }

    // Used by the passes a front end runs itself (UnitSession::pass).
    void setCurrent(Session *s) { current_ = s; }

    // What a front end that runs one request at a time (the command line) checks around each
    // pass of the polling loop; the window's "Connect" runs the loop until "Exit" without one.
    class LoopWatch {
    public:
        virtual ~LoopWatch() = default;
        // Before a pass: true ends the loop, before any frame of that pass goes out.
        virtual bool stopBeforePass() = 0;
        // After it: true ends the loop. changed: the pass moved the state, or bytes came.
        virtual bool stopAfterPass(bool changed) = 0;
        // The longest wait for an event before the next check; 0 sets no bound of its own.
        virtual int maxWaitMs() = 0;
    };
    // Runs passes until "Exit" (a port lost ends it too) or until watch ends it; between passes
    // that changed nothing it waits for whichever comes first, a received byte, an event, or the
    // next thing a timer must tell.
    void runPollingLoop(Session &s, LoopWatch *watch = nullptr);

private:
    void runConnectLoop(Session &s);
    // Whether "Exit" ends the session now: not while a state tells how an upload ended.
    bool exitDue() const;
    // A fault of the link (the device went away) ends the session: the upload under way is told
    // with it, and the loop ends as after "Exit".
    void reportLinkFault(Session &s);
    // Whether a request waiting its turn may take the current state's place now: not while the
    // unit's answer to the last frame is due (up to the answer time-out), nor in a state that only
    // tells how a file ended.
    bool mayCut();
    void applyQueued(Session &s);
    std::optional<UploadProgress> progressOf(const Session &s) const;
    void stepSessionOpening(Session &s);
    void stepDiskQuery(Session &s);
    void stepDiskReply(Session &s);
    // Notes when the state changes, and tells the view of a reply awaited past the notice time
    // (and that the wait ended, once it does).
    void watchAnswer(const Session &s);
    // The first half of it: true when the state is not the one last noted (the wait restarts).
    bool noteStateChange();
    // Milliseconds until a state that awaits a reply is due to be told; 0 when nothing is due.
    int untilNoAnswerNotice();
    // Says on "mfd.trace" what the pass of state sent and took.
    void traceRuns(const Session &s, State state);

    Link &link_;
    TraceLink traceLink_{link_};
    Link *stepLink_ = &link_;
    Clock &clock_;
    DriverView &view_;
    UnitEvents &events_;
    PendingRequest pending_;
    RecordKeeper *keeper_ = nullptr;
    std::map<State, StepEntry> steps_;
    struct StateResource {
        std::vector<State> states;
        Step release;
    };
    std::vector<StateResource> stateResources_;
    Durations durations_;
    std::vector<std::function<void(PendingRequest &)>> queued_;
    Session *current_ = nullptr;
    int depth_ = 0;
    // The state the last pass ended in, since when, and what the view was told of its wait.
    State watched_ = State::Idle;
    std::uint32_t stateSinceMs_ = 0;
    QString noAnswerTold_;
};

} // namespace mfd
