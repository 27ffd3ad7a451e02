/*
 * Runs one command-line session with a unit on the shared engine. The constructor wires the driver
 * to the link, clock and view, gives it the durations and the unit steps, and picks the port. Both
 * open and run leave work in the driver's pending slots and then loop in runUntilIdle until the
 * state is back to Idle. close lets the frame under way finish before the port closes, and the
 * destructor calls it.
 */
#include "cli/unit_session.h"
#include "cli/interruption.h"
#include "engine/unit_steps.h"

#include <QElapsedTimer>
#include <algorithm>

namespace mfd::cli {

UnitSession::UnitSession(const QString &port, CliView &view, const Durations &durations)
    : view_(view), durations_(durations), driver_(link_, clock_, view_)
{
    driver_.setDurations(durations_);
    registerUnitSteps(driver_);
    driver_.choosePort(port);
}

UnitSession::~UnitSession() { close(); }

Status UnitSession::open()
{
    if (!driver_.tryOpen())
        return PortWontOpen;
    // Setting SessionOpening is what makes the passes below carry out the handshake.
    driver_.pending().state = State::SessionOpening;
    return runUntilIdle();
}

Status UnitSession::run(const std::function<void(PendingRequest &)> &request)
{
    request(driver_.pending());
    return runUntilIdle();
}

Status UnitSession::runUntilIdle()
{
    // The time-out counts from the last sign of life: a byte received or a step taken.
    QElapsedTimer quiet;
    quiet.start();
    while (true) {
        // The signal is checked between passes, never in the middle of one.
        if (SignalCatcher::caught() != 0)
            return Interrupted; // before the next frame: the last one went out whole
        const State before = driver_.pending().state;
        const std::uint32_t total = link_.totalReceived();
        driver_.pass(session_);
        if (auto fault = link_.takeFault()) {
            view_.reportError(*fault);
            return NoAnswer;
        }
        if (driver_.pending().state == State::Idle)
            return Ok;
        // A changed state or new bytes restart the time-out and go straight to the next pass
        // without waiting.
        if (driver_.pending().state != before || link_.totalReceived() != total) {
            quiet.restart();
            continue;
        }
        // With answerTimeoutMs 2000 and 1500 ms quiet, left is 500, so the wait below is at most
        // min(500, quietCheckMs).
        const qint64 left = durations_.answerTimeoutMs - quiet.elapsed();
        if (left <= 0) {
            view_.reportError(QStringLiteral("the unit on %1 did not answer within %2 ms (state %3)")
                                  .arg(link_.portName())
                                  .arg(durations_.answerTimeoutMs)
                                  .arg(static_cast<int>(driver_.pending().state)));
            return NoAnswer;
        }
        // The wait is capped at quietCheckMs, so the signal and the time-out are checked again at
        // least that often.
        view_.processEvents(true, int(std::min<qint64>(left, durations_.quietCheckMs)));
    }
}

void UnitSession::close()
{
    // When the port is not open there is no frame to drain.
    if (!link_.isOpen())
        return;
    link_.finishWriting(durations_.frameDrainMs);
    link_.close();
}

} // namespace mfd::cli
