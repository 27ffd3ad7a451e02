#pragma once
// What went wrong on the wire, said once in one form: a reply that is not what the step expected
// goes to the logging category "mfd.session" at debug level, which prints nothing unless
// QT_LOGGING_RULES="mfd.session.debug=true" asks for it.

#include <QLoggingCategory>
#include <QString>
#include <cstdint>

namespace mfd {

Q_DECLARE_LOGGING_CATEGORY(lcSession)

// "0x3A": a byte as the unit's documentation writes it.
QString hexByte(std::uint8_t b);

// "image block 3: sent checksum 0x3A, acknowledged 0x3B" (frames counted from 1).
QString checksumMismatch(const QString &frameKind, qint64 frame, std::uint8_t sent, std::uint8_t acknowledged);

// "expected 0xA4, received 0x55": a byte read while an acknowledgement's lead byte was awaited.
QString unexpectedByte(std::uint8_t expected, std::uint8_t received);

} // namespace mfd
