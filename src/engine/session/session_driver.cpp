#include "engine/session/session_driver.h"
#include "engine/base/plain_text.h"
#include "engine/base/arith.h"
#include "engine/unit/protocol.h"
#include "engine/link/link_address.h"
#include "engine/unit/awaited.h"
#include "engine/unit/card_paths.h"
#include "engine/unit/trace.h"

#include <algorithm>
#include <exception>

namespace mfd {

bool tellsAnEnd(State st)
{
    return st == State::ImageWritten || st == State::ImageError || st == State::SdFileError || st == State::SdFileDone;
}

QString portLostText(const QString &port)
{
    return isLinkAddress(port) ? QStringLiteral("the connection to %1 ended during the session: check the network, the "
                                                "bridge and the unit's power")
                                     .arg(plainText(port))
                               : QStringLiteral("%1 went away during the session: check the cable, the adapter and the "
                                                "unit's power")
                                     .arg(plainText(port));
}

SessionDriver::SessionDriver(Link &link, Clock &clock, DriverView &view, UnitEvents &events)
    : link_(link), clock_(clock), view_(view), events_(events)
{
    registerStep(State::SessionOpening, [this](Session &s) { stepSessionOpening(s); });
    registerStep(State::DiskQuery, [this](Session &s) { stepDiskQuery(s); });
    registerStep(State::DiskReply, [this](Session &s) { stepDiskReply(s); });
}

void SessionDriver::registerStep(State st, Step step, int pollMs)
{
    steps_[st] = StepEntry{std::move(step), pollMs};
}

void SessionDriver::runAtOnce(State st) { steps_.at(st).atOnce = true; }

void SessionDriver::releaseOnLeaving(std::vector<State> states, Step release)
{
    stateResources_.push_back(StateResource{std::move(states), std::move(release)});
}

bool SessionDriver::arrived(const Session &s, std::uint32_t n) const
{
    return since(link_.totalReceived(), s.receivedAtFrame) >= n && link_.available() >= n;
}

void SessionDriver::choosePort(const QString &path)
{
    link_.setPortName(path);
    if (!link_.isOpen())
        return;
    link_.close();
    try {
        link_.open();
    } catch (const LinkError &e) {
        events_.error(QString::fromUtf8(e.what()));
    }
}

void SessionDriver::submit(std::function<void(PendingRequest &)> request)
{
    if (mustWait())
        queued_.push_back(std::move(request));
    else
        request(pending_);
}

bool SessionDriver::mustWait() const
{
    if (!current_)
        return false;
    return !queued_.empty() || current_->upload || awaitedIn(pending_.state).bytes > 0 || tellsAnEnd(pending_.state);
}

void SessionDriver::requestExit()
{
    // An upload asked to stop is told first; anything else waiting its turn is not worth a wait.
    if (!queued_.empty() && current_ && current_->upload)
        queued_.push_back([](PendingRequest &rq) { rq.exitRequested = true; });
    else
        pending_.exitRequested = true;
}

bool SessionDriver::mayCut()
{
    const State st = pending_.state;
    if (awaitedIn(st).bytes > 0)
        return waitedMs() >= std::uint32_t(durations_.answerTimeoutMs);
    return !tellsAnEnd(st);
}

std::optional<UploadProgress> SessionDriver::uploadUnderWay() const
{
    return current_ ? progressOf(*current_) : std::nullopt;
}

std::optional<UploadProgress> SessionDriver::progressOf(const Session &s) const
{
    if (!s.upload)
        return std::nullopt;
    UploadProgress p;
    p.kind = *s.upload;
    p.file = s.fileShown;
    p.acknowledged = s.fileAcked;
    p.size = s.fileSize;
    p.disk = pending_.disk;
    if (p.kind == UploadProgress::SdBatch) {
        p.written = s.batchWritten;
        p.notWritten = s.batchNotWritten;
        p.batchFiles = int(s.batchList.size());
        // The files go in order: those after the ones ended and the one under way are not begun.
        const qsizetype begun = s.batchWritten.size() + s.batchNotWritten.size() + (s.fileShown.isEmpty() ? 0 : 1);
        for (qsizetype i = begun; i < s.batchList.size(); ++i) {
            const BatchFile &f = s.batchList.at(i);
            p.notStarted << sdTarget(pending_.sdFolder, f.shownName, f.rawName, f.utf8Name).devicePath;
        }
    }
    return p;
}

void SessionDriver::applyQueued(Session &s)
{
    if (const std::optional<UploadProgress> stopped = progressOf(s)) {
        s.upload.reset();
        s.fileShown.clear();
        events_.uploadStopped(*stopped);
    }
    const auto requests = std::move(queued_);
    queued_.clear();
    for (const auto &request : requests)
        request(pending_);
}

void SessionDriver::connect()
{
    struct Depth {
        int &d;
        explicit Depth(int &x) : d(x) { ++d; }
        ~Depth() { --d; }
    } depth(depth_);

    Session s;
    s.runStartMs = clock_.nowMs();
    // The run's session is the one the face answers about, until it ends.
    struct Current {
        Session *&to;
        Session *const was;
        ~Current() { to = was; }
    } current{current_, current_};
    current_ = &s;
    queued_.clear();
    try {
        pending_.exitRequested = false;
        view_.showSessionRunning(false);
        runConnectLoop(s);
        view_.showSessionRunning(true);
        pending_.state = State::SessionOpening;
        runPollingLoop(s);
        link_.close();
    } catch (const std::exception &e) {
        // The session ends here with the port left open; "Connect" starts over.
        events_.error(QString::fromUtf8(e.what()));
    } catch (...) {
        events_.error(QStringLiteral("Unknown error"));
    }
}

bool SessionDriver::tryOpen()
{
    try {
        link_.close();
        link_.setBaudRate(baudRate(view_.linkType()));
        link_.open();
        link_.clearBuffers();
        view_.showOpenFailure(QString());
        return true;
    } catch (const LinkError &e) {
        view_.showOpenFailure(QString::fromUtf8(e.what()));
        return false;
    }
}

void SessionDriver::runConnectLoop(Session &s)
{
    while (!pending_.exitRequested) {
        if (tryOpen())
            return;
        s.pauseFromMs = clock_.nowMs();
        clock_.pauseUntil(s.pauseFromMs, durations_.connectRetryMs);
        ++s.connectTries;
        view_.showConnectTries(s.connectTries);
        view_.processEvents();
    }
}

bool SessionDriver::exitDue() const
{
    // How an upload's file or batch ended is told before the session ends, as it would be
    // without "Exit": it sends nothing.
    return pending_.exitRequested && !tellsAnEnd(pending_.state);
}

void SessionDriver::runPollingLoop(Session &s, LoopWatch *watch)
{
    while (!exitDue()) {
        if (watch && watch->stopBeforePass())
            return;
        const State stateBefore = pending_.state;
        const std::uint32_t totalBefore = link_.totalReceived();
        const std::size_t availableBefore = link_.available();
        const bool activeBefore = link_.isOpen();

        pass(s);

        const bool unchanged = pending_.state == stateBefore && link_.totalReceived() == totalBefore
                               && link_.available() == availableBefore && link_.isOpen() == activeBefore;
        if (watch && watch->stopAfterPass(!unchanged))
            return;
        if (exitDue())
            break;
        if (unchanged) {
            // Nothing a next pass could act on has happened: sleep until an event does.
            const auto it = steps_.find(pending_.state);
            int maxWaitMs = it == steps_.end() ? 0 : it->second.pollMs;
            const auto bound = [&maxWaitMs](int ms) {
                if (ms > 0 && (maxWaitMs <= 0 || ms < maxWaitMs))
                    maxWaitMs = ms;
            };
            // A reply awaited a long while is told without any event: a timer wakes the loop.
            bound(untilNoAnswerNotice());
            // A request waiting for an answer that does not come takes its turn at the time-out.
            if (!queued_.empty() && awaitedIn(pending_.state).bytes > 0) {
                const std::uint32_t waited = waitedMs();
                bound(waited >= std::uint32_t(durations_.answerTimeoutMs)
                          ? 1
                          : int(std::uint32_t(durations_.answerTimeoutMs) - waited));
            }
            if (watch)
                bound(watch->maxWaitMs());
            view_.processEvents(true, maxWaitMs);
            reportLinkFault(s);
        }
    }
}

void SessionDriver::reportLinkFault(Session &s)
{
    const std::optional<QString> fault = link_.takeFault();
    if (!fault)
        return;
    const QString why = *fault + QLatin1Char('\n') + portLostText(link_.portName());
    const std::optional<UploadProgress> stopped = progressOf(s);
    s.upload.reset();
    s.fileShown.clear();
    queued_.clear();
    pending_.state = State::Idle;
    pending_.exitRequested = true;
    // Nothing is awaited any more: a notice of a missing answer would blame the unit.
    noteStateChange();
    events_.portLost(why, stopped);
}

void SessionDriver::pass(Session &s)
{
    current_ = &s;
    if (!queued_.empty() && mayCut())
        applyQueued(s);
    view_.showPass(pending_.state, link_.totalReceived());
    const State before = pending_.state;
    const auto it = steps_.find(before);
    // However the step ends, the steps after it see the link they saw before it.
    struct Route {
        Link *&to;
        Link *const was;
        ~Route() { to = was; }
    } route{stepLink_, stepLink_};
    // The one question an untraced pass asks: uploads run a pass per block.
    const bool traced = lcTrace().isDebugEnabled();
    if (traced) {
        traceLink_.begin();
        if (!s.runStartMs)
            s.runStartMs = clock_.nowMs();
        stepLink_ = &traceLink_;
    }
    for (const StateResource &h : stateResources_)
        if (std::find(h.states.begin(), h.states.end(), before) == h.states.end())
            h.release(s);
    // A request left since the last pass starts its own wait (what has arrived is the step's).
    noteStateChange();
    if (it != steps_.end())
        it->second.step(s);
    // What the step sent leaves now, in one write, before anything else can run.
    link_.flush();
    watchAnswer(s);
    if (traced)
        traceRuns(s, before);
    const auto next = steps_.find(pending_.state);
    if (pending_.state != before && next != steps_.end() && next->second.atOnce)
        return;
    view_.processEvents();
    reportLinkFault(s);
}

bool SessionDriver::noteStateChange()
{
    if (pending_.state == watched_)
        return false;
    watched_ = pending_.state;
    stateSinceMs_ = clock_.nowMs();
    if (!noAnswerTold_.isEmpty()) {
        noAnswerTold_.clear();
        view_.showNoAnswer(QString());
    }
    return true;
}

void SessionDriver::watchAnswer(const Session &s)
{
    if (noteStateChange())
        return;
    const State now = pending_.state;
    if (awaitedIn(now).bytes == 0 || waitedMs() < durations_.noAnswerNoticeMs)
        return;
    // Told again only when more of the reply has come.
    const QString awaiting = awaitingText(now, since(link_.totalReceived(), s.receivedAtFrame));
    if (awaiting != noAnswerTold_) {
        noAnswerTold_ = awaiting;
        view_.showNoAnswer(awaiting);
    }
}

int SessionDriver::untilNoAnswerNotice()
{
    if (pending_.state != watched_ || !noAnswerTold_.isEmpty() || awaitedIn(watched_).bytes == 0)
        return 0;
    const std::uint32_t waited = waitedMs();
    return waited >= durations_.noAnswerNoticeMs ? 1 : int(durations_.noAnswerNoticeMs - waited);
}

void SessionDriver::traceRuns(const Session &s, State st)
{
    const std::uint32_t ms = since(clock_.nowMs(), *s.runStartMs);
    const TraceContext context{st, s.filePos, s.blockSum};
    for (const TraceLink::Run &run : traceLink_.runs())
        for (const QString &line : traceLines(ms, run.direction, run.bytes, context))
            qCDebug(lcTrace).noquote() << line;
}

void SessionDriver::stepSessionOpening(Session &s)
{
    sendHandshake(link());
    pending_.state = State::DiskQuery;
    view_.showHandshakeSent();
    s.pauseFromMs = clock_.nowMs();
}

void SessionDriver::stepDiskQuery(Session &s)
{
    // Whatever the unit said to the handshake arrives during this pause and is purged below.
    clock_.pauseUntil(s.pauseFromMs, durations_.handshakePauseMs);
    s.receivedAtFrame = sendCommand(link(), code::DiskSizes);
    pending_.state = State::DiskReply;
}

void SessionDriver::stepDiskReply(Session &s)
{
    if (!arrived(s, reply::DiskSizes.awaited))
        return;
    // Disks 0 to 3 in MB, then the card in units of 16 MB.
    std::array<std::uint8_t, 5> data{};
    takeReply(link(), reply::DiskSizes, data.data());
    DiskSizes sizes;
    std::copy_n(data.begin(), sizes.diskMb.size(), sizes.diskMb.begin());
    sizes.sdUnits = data.back();
    s.diskMb = sizes.diskMb;
    s.sdUnits = sizes.sdUnits;
    events_.sessionOpened(sizes);
    pending_.state = State::Idle;
}

} // namespace mfd
