/*
 * Runs Qt events for the front ends. runEvents is one round that may sleep until something
 * happens. awaitEvents bounds that round by a deadline. waitUntil repeats it, asking done() after
 * each round, and gives up at the deadline or once SignalCatcher's count moves.
 */
#include "engine/base/event_wait.h"
#include "platform/console.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

namespace mfd {

void runEvents(bool wait, int maxWaitMs, QTimer &pollTimer)
{
    if (!wait) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return;
    }
    if (maxWaitMs > 0)
        pollTimer.start(maxWaitMs);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    pollTimer.stop();
}

bool waitUntil(const QDeadlineTimer &deadline, const std::function<bool()> &done)
{
    const int signalsBefore = SignalCatcher::count();
    while (!done()) {
        if (deadline.hasExpired() || SignalCatcher::count() != signalsBefore)
            return false;
        awaitEvents(deadline);
    }
    return true;
}

void awaitEvents(const QDeadlineTimer &deadline)
{
    QTimer limit;
    limit.setSingleShot(true);
    // The wait is at least 1 ms, because runEvents arms no timer for zero or less and would then
    // sleep until some unrelated event arrives.
    runEvents(true, int(std::max<qint64>(1, deadline.remainingTime())), limit);
}

} // namespace mfd
