#include "cli/port_session.h"
#include "cli/interruption.h"
#include "engine/link/link_address.h"
#include "engine/session/requests.h"

#include <QElapsedTimer>
#include <algorithm>

namespace mfd::cli {

PortSession::PortSession(std::unique_ptr<Link> link, const QString &port, CliView &view, const Durations &durations)
    : view_(view), durations_(durations), link_(std::move(link)), unit_(*link_, clock_, view_, durations_)
{
    unit_.listen(view_);
    unit_.listen(received_);
    unit_.listen(abandoned_);
    unit_.choosePort(port);
}

PortSession::~PortSession() { close(); }

Status PortSession::open()
{
    if (!unit_.open())
        return PortWontOpen;
    return runUntilIdle();
}

Status PortSession::run(const std::function<void(UnitSession &)> &request)
{
    request(unit_);
    return runUntilIdle();
}

Status PortSession::runUntilIdle()
{
    // The time-out counts from the last sign of life: a byte received or a step taken.
    QElapsedTimer quiet;
    quiet.start();
    abandoned_.awaiting.reset();
    while (true) {
        if (SignalCatcher::caught() != 0)
            return Interrupted; // before the next frame: the last one went out whole
        const State before = unit_.state();
        const std::uint32_t total = link_->totalReceived();
        unit_.pass();
        // The engine has told what the system said and what the unit took; the port is closed
        // by then.
        if (!link_->isOpen()) {
            if (!view_.portLostTold)
                view_.error(portLostText(link_->portName()));
            return PortVanished;
        }
        // The engine's own time-out on a read a save needs first: the same time-out as below.
        if (abandoned_.awaiting) {
            tellNoAnswer(*abandoned_.awaiting);
            return NoAnswer;
        }
        if (unit_.state() == State::Idle)
            return Ok;
        if (unit_.state() != before || link_->totalReceived() != total) {
            quiet.restart();
            continue;
        }
        const qint64 left = durations_.answerTimeoutMs - quiet.elapsed();
        if (left <= 0) {
            tellNoAnswer(awaitingText(unit_.state(), link_->totalReceived() - unit_.rxMark()));
            return NoAnswer;
        }
        view_.processEvents(true, int(std::min<qint64>(left, durations_.quietCheckMs)));
    }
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
