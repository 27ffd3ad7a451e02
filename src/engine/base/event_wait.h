#pragma once
// How a front end runs its events between the driver's passes, window or not.

#include <functional>

class QDeadlineTimer;
class QTimer;

namespace mfd {

// Runs the handlers of whatever has happened. With wait set, first sleeps until an event comes (a
// received byte, a click, a timer), or at most maxWaitMs when that is positive, by pollTimer (a
// single-shot timer the caller keeps), so an idle driver costs no processor time.
void runEvents(bool wait, int maxWaitMs, QTimer &pollTimer);

// Runs the application's events until done() holds (true), or deadline passes or a signal asks
// the tool to stop (false). Any event wakes it and done() is asked again, so a peer whose data
// keeps coming never stretches it, as it would a Qt waitFor... call; the window goes on painting
// and taking clicks meanwhile.
bool waitUntil(const QDeadlineTimer &deadline, const std::function<bool()> &done);
// One round of the application's events, once one comes or deadline passes.
void awaitEvents(const QDeadlineTimer &deadline);

} // namespace mfd
