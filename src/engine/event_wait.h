#pragma once
// How a front end runs its events between the driver's passes, window or not.

class QTimer;

namespace mfd {

// Runs the handlers of whatever has happened. With wait set, first sleeps until an event comes (a
// received byte, a click, a timer), or at most maxWaitMs when that is positive, by pollTimer (a
// single-shot timer the caller keeps), so an idle driver costs no processor time.
void runEvents(bool wait, int maxWaitMs, QTimer &pollTimer);

} // namespace mfd
