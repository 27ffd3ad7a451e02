#pragma once
// What the SD and image upload steps share: waiting for an acknowledgement without ever reading a
// byte that has not arrived.

#include "engine/session/session_driver.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace mfd {

enum class AckWait { Waiting, OtherByte, Lead };

// An acknowledgement whose second byte is not examined (0xAA, 0xAC, 0xA3): once two bytes have
// arrived since receivedAtFrame, takes one byte per pass until the lead byte comes. A noise byte read in
// an earlier pass counts among the two, so only a byte that waits unread is taken.
AckWait awaitLead(SessionDriver &driver, const Session &s, std::uint8_t lead);

// An acknowledgement with a checksum (0xAB, 0xA4): as above, but a byte is taken only while two
// wait unread, so after a late lead byte the checksum is never read before it has arrived.
struct ChecksumAck {
    AckWait wait;
    std::uint8_t checksum = 0;
};
ChecksumAck awaitChecksumAck(SessionDriver &driver, const Session &s, std::uint8_t lead);

// A block's acknowledgement has arrived: shows the rate and the progress. Returns what went
// wrong when the unit's checksum is not the block's ("<what> N: sent sum .., the unit answered
// .."), frames counted from 1 in blocks of blockSize bytes; nothing when they agree.
std::optional<QString> blockAcknowledged(SessionDriver &driver, const Session &s, std::uint8_t checksum,
                                         const QString &what, qint64 blockSize);

} // namespace mfd
