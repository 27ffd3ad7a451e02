/*
 * Reads the lead byte of the unit's acknowledgement once enough bytes have arrived, returning
 * Waiting, Lead or OtherByte. A wrong byte is consumed and logged at debug level.
 */
#include "transfer/transfer_steps.h"
#include "session/arith.h"
#include "session/trace.h"

namespace mfd {

AckWait awaitLead(SessionDriver &driver, const Session &s, std::uint8_t lead)
{
    Link &link = driver.link();
    if (since(link.TotalReceived(), s.RxMark) < reply::Ack || link.Available() < 1)
        return AckWait::Waiting;
    const std::uint8_t b = link.ReadByte();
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
    if (const std::uint8_t b = link.ReadByte(); b != lead) {
        qCDebug(lcSession).noquote() << unexpectedByte(lead, b);
        return {AckWait::OtherByte};
    }
    // The byte after the lead is the unit's checksum, returned together with Lead.
    return {AckWait::Lead, link.ReadByte()};
}

} // namespace mfd
