#pragma once
// What the session driver tells whoever shows a session's progress (the window, a command-line
// tool, a test double), in the unit's terms, and the little it asks of it: the connect loop, the
// passes, the transfers' texts and figures. What the unit answered goes out as UnitEvents.
// Nothing here knows a widget.

#include "engine/link/link_type.h"
#include "engine/unit/states.h"

#include <QString>
#include <QStringList>
#include <cstdint>

namespace mfd {

class DriverView {
public:
    virtual ~DriverView() = default;

    // The connect loop: tries that failed so far, and why the last one could not open the port
    // (empty once a try did).
    virtual void showConnectTries(int tries) = 0;
    virtual void showOpenFailure(const QString &why) = 0;
    // From the port's opening to the session's end.
    virtual void showSessionRunning(bool running) = 0;
    // The handshake has gone out: the unit's pages may be used.
    virtual void showHandshakeSent() = 0;
    // Before every pass: the state about to run and the bytes received on the port so far.
    virtual void showPass(State state, std::uint32_t received) = 0;

    // Transfers. A line of text about the file under way or the batch ("Loading file ...",
    // "File ... written"), and each file of the batch that was not written, with the reason.
    virtual void showTransferStatus(const QString &text) = 0;
    virtual void showTransferFailures(const QStringList &failures) = 0;
    // Bytes of the file sent so far, and the rate in bytes per second once acknowledged.
    virtual void showBytesSent(qint64 sent) = 0;
    virtual void showRate(long long bytesPerSecond) = 0;
    // Bytes of an image block's acknowledgement that have arrived, while fewer than two have.
    virtual void showAckBytes(std::uint32_t arrived) = 0;
    // pos of size bytes acknowledged; fileStart for the call made as a file starts, before the
    // unit has acknowledged anything.
    virtual void showProgress(qint64 pos, qint64 size, bool fileStart) = 0;

    // A reply awaited for longer than the notice time (Durations::noAnswerNoticeMs): what is
    // awaited and how much of it came ("awaiting the extra coding record, 3 of 10 bytes
    // arrived"). The wait goes on; an empty text once it has ended (the reply came, or another
    // request took its place).
    virtual void showNoAnswer(const QString &awaiting) = 0;

    virtual LinkType linkType() const = 0;
    // Runs the handlers of whatever the user did since the last call. With wait set, first waits
    // until an event arrives (a received byte, a click, a timer), or at most maxWaitMs when that
    // is positive, so an idle driver costs no processor time.
    virtual void processEvents(bool wait = false, int maxWaitMs = 0) = 0;
};

} // namespace mfd
