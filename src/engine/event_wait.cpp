/*
 * Lets a front end run its pending events, or sleep until the next one with a timer bounding the
 * sleep.
 */
#include "engine/event_wait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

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
    // Stopped so that a timer which has not fired cannot end a later wait early.
    pollTimer.stop();
}

} // namespace mfd
