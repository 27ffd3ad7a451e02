#include "cli/port_session.h"
#include "cli/interruption.h"
#include "engine/link/link_address.h"
#include "cli/output.h"
#include "engine/session/requests.h"

#include <QElapsedTimer>
#include <algorithm>

namespace mfd::cli {

PortSession::PortSession(std::unique_ptr<Link> link, const QString &port, CliView &view, const Durations &durations)
    : view_(view), durations_(durations), link_(std::move(link)), unit_(*link_, clock_, view_, durations_)
{
    unit_.listen(view_);
    unit_.listen(abandoned_);
    unit_.choosePort(port);
}

PortSession::~PortSession() { close(); }

Status PortSession::open()
{
    if (!unit_.open())
        return PortWontOpen;
    return runUntil({});
}

Status PortSession::run(const std::function<void(UnitSession &)> &request)
{
    request(unit_);
    return runUntil({});
}

Status PortSession::runRecords(const std::function<void(RecordRun &, RecordRun::Done)> &start, RecordRunResult &result)
{
    bool ended = false;
    start(records_, [&](const RecordRunResult &r) {
        result = r;
        ended = true;
    });
    const Status status = runUntil([&] { return ended; });
    // Stopped by a time-out, a signal or the port lost: the job says how far it got.
    records_.sessionEnded();
    return status;
}

namespace {

// One request's run: until the session is idle again, the unit has said nothing for the answer
// time-out (counted from the last sign of life: a byte received or a step taken), the port is
// gone, or a signal came.
class UntilIdle : public SessionDriver::LoopWatch {
public:
    UntilIdle(UnitSession &unit, Link &link, const Durations &durations, const std::function<bool()> &abandoned,
              const std::function<bool()> &finished)
        : unit_(unit), link_(link), durations_(durations), abandoned_(abandoned), finished_(finished)
    {
        quiet_.start();
    }

    std::optional<Status> status;

    bool stopBeforePass() override
    {
        // Before the next frame: the last one went out whole. A pass that only tells how a file
        // ended sends nothing, and runs first, so a file the unit took whole is told as written.
        if (SignalCatcher::caught() != 0 && !tellsAnEnd(unit_.state()))
            status = Interrupted;
        return status.has_value();
    }

    bool stopAfterPass(bool changed) override
    {
        // The engine has told what the system said and what the unit took; the port is closed
        // by then.
        if (!link_.isOpen())
            status = PortVanished;
        // The engine's own time-out on a read a save needs first: the same time-out as below.
        else if (abandoned_())
            status = NoAnswer;
        else if (finished_ ? finished_() : unit_.state() == State::Idle)
            status = Ok;
        else if (changed)
            quiet_.restart();
        else if (maxWaitMs() <= 0)
            status = NoAnswer;
        return status.has_value();
    }

    int maxWaitMs() override
    {
        return int(std::min<qint64>(durations_.answerTimeoutMs - quiet_.elapsed(), durations_.quietCheckMs));
    }

private:
    UnitSession &unit_;
    Link &link_;
    const Durations &durations_;
    std::function<bool()> abandoned_;
    std::function<bool()> finished_;
    QElapsedTimer quiet_;
};

} // namespace

void PortSession::Abandoned::recordNotKept(const RecordRow &row, const QString &why)
{
    notKept = notKeptText(row, why);
}

void PortSession::Abandoned::recordKept(const RecordRow &row, const QString &file)
{
    printNote(QStringLiteral("%1 as the unit held it is kept in %2").arg(QString::fromLatin1(row.words), file));
    QJsonObject &report = jsonReport();
    QJsonObject kept = report[QStringLiteral("kept")].toObject();
    kept[QString::fromLatin1(row.kind)] = file;
    report[QStringLiteral("kept")] = kept;
}

Status PortSession::runUntil(const std::function<bool()> &finished)
{
    abandoned_.awaiting.reset();
    abandoned_.notKept.reset();
    UntilIdle watch(unit_, *link_, durations_, [this] { return abandoned_.awaiting.has_value(); }, finished);
    unit_.runPasses(watch);
    // A session the engine ended itself has lost its port.
    const Status status = watch.status.value_or(PortVanished);
    if (status == PortVanished && !view_.portLostTold)
        view_.error(portLostText(link_->portName()));
    if (status == Ok && abandoned_.notKept) {
        view_.error(*abandoned_.notKept);
        return Failed;
    }
    if (status == NoAnswer)
        tellNoAnswer(abandoned_.awaiting ? *abandoned_.awaiting
                                         : awaitingText(unit_.state(), link_->totalReceived() - unit_.receivedAtFrame()));
    return status;
}

void PortSession::tellNoAnswer(const QString &awaiting)
{
    view_.error(QStringLiteral("the unit on %1 did not answer within %2 ms%3; check the link type (--link %4, "
                               "%5 baud), that the unit is powered, and the cable")
                    .arg(link_->portName())
                    .arg(durations_.answerTimeoutMs)
                    .arg(awaiting.isEmpty() ? QString() : QStringLiteral(": ") + awaiting)
                    .arg(linkTypeName(view_.linkType()))
                    .arg(baudRate(view_.linkType())));
}

void PortSession::close()
{
    if (!link_->isOpen())
        return;
    link_->finishWriting(durations_.frameDrainMs);
    link_->close();
}

} // namespace mfd::cli
