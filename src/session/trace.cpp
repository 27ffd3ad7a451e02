/*
 * Formats wire faults as one-line text for the "mfd.session" category, which is created with info
 * as its default level, so debug messages stay silent unless enabled.
 */
#include "session/trace.h"

namespace mfd {

Q_LOGGING_CATEGORY(lcSession, "mfd.session", QtInfoMsg)

QString hexByte(std::uint8_t b)
{
    // Pads to two upper-case digits: 10 gives "a", then "A", then "0A", so the result is "0x0A".
    return QStringLiteral("0x") + QString::number(b, 16).toUpper().rightJustified(2, QLatin1Char('0'));
}

QString checksumMismatch(const QString &frameKind, qint64 frame, std::uint8_t sent, std::uint8_t acknowledged)
{
    return QStringLiteral("%1 %2: sent checksum %3, acknowledged %4")
        .arg(frameKind)
        .arg(frame)
        .arg(hexByte(sent), hexByte(acknowledged));
}

QString unexpectedByte(std::uint8_t expected, std::uint8_t received)
{
    return QStringLiteral("expected %1, received %2").arg(hexByte(expected), hexByte(received));
}

} // namespace mfd
