/*
 * Polls for the unit's acknowledgements during SD and image uploads and settles each acknowledged
 * block. The two wait functions return Waiting until enough bytes have arrived since the frame
 * left, so a step can call them on every pass. blockAcknowledged then shows the rate and progress
 * and compares the unit's checksum with the block's.
 */
#include "engine/session/transfer_steps.h"
#include "engine/base/arith.h"
#include "engine/unit/trace.h"
#include "engine/session/throughput.h"

#include <algorithm>

namespace mfd {

AckWait awaitLead(SessionDriver &driver, const Session &s, std::uint8_t lead)
{
    Link &link = driver.link();
    if (since(link.totalReceived(), s.receivedAtFrame) < reply::Ack || link.available() < 1)
        return AckWait::Waiting;
    const std::uint8_t b = link.readByte();
    if (b == lead)
        return AckWait::Lead;
    qCDebug(lcSession).noquote() << unexpectedByte(lead, b);
    return AckWait::OtherByte;
}

ChecksumAck awaitChecksumAck(SessionDriver &driver, const Session &s, std::uint8_t lead)
{
    if (!driver.arrived(s, reply::Ack))
        return {AckWait::Waiting};
    Link &link = driver.link();
    if (const std::uint8_t b = link.readByte(); b != lead) {
        qCDebug(lcSession).noquote() << unexpectedByte(lead, b);
        return {AckWait::OtherByte};
    }
    // The lead byte matched, so the next byte read is the unit's checksum.
    return {AckWait::Lead, link.readByte()};
}

std::optional<QString> blockAcknowledged(SessionDriver &driver, const Session &s, std::uint8_t checksum,
                                         const QString &what, qint64 blockSize)
{
    DriverView &view = driver.view();
    view.showRate(throughput(std::uint64_t(s.filePos), driver.clock().nowMs(), driver.pending().uploadStartMs));
    view.showProgress(s.filePos, s.fileSize, false);
    if (checksum == s.blockSum)
        return std::nullopt;
    // The frame number is filePos divided by blockSize, rounded up: 2500 bytes in 1024-byte blocks
    // gives frame 3. A filePos of 0 would give 0, so it is raised to 1.
    const qint64 frame = std::max<qint64>(1, (s.filePos + blockSize - 1) / blockSize);
    return checksumMismatch(what, frame, s.blockSum, checksum);
}

} // namespace mfd
