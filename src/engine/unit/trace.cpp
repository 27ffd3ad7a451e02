/*
 * Turns the bytes a session pass sends or takes into one-line trace texts. Sent bytes are split
 * into frames by lead byte and declared length, and each frame is named from its own bytes. Taken
 * bytes make one line, named from the state that took them through the record table or the awaited
 * acknowledgement. traceLine gives every line one shape, which isSentTraceLine reads back by its
 * arrow.
 */
#include "engine/unit/trace.h"
#include "engine/unit/command_table.h"
#include "engine/unit/record_table.h"
#include "engine/base/plain_text.h"
#include "engine/unit/protocol.h"
#include "engine/unit/states.h"
#include "engine/base/code_page.h"

#include <algorithm>
#include <optional>

namespace mfd {

// With QtInfoMsg as the default, both categories leave debug messages off until a logging rule
// switches them on.
Q_LOGGING_CATEGORY(lcSession, "mfd.session", QtInfoMsg)
Q_LOGGING_CATEGORY(lcTrace, "mfd.trace", QtInfoMsg)

QString hexByte(std::uint8_t b)
{
    // Base 16, uppercase, padded to two digits: 10 gives "0x0A".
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

namespace {


// A file name from the wire, as plain text on one line, quoted: control characters, the
// backslash and the quote escaped.
QString plainPath(std::span<const std::uint8_t> bytes)
{
    // Backslash and quote are escaped before plainText, so the quotes sentName puts around the
    // path close only where the path ends.
    QString text = fromWindows1251(QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())));
    text.replace(QLatin1Char('\\'), QStringLiteral("\\x5C")).replace(QLatin1Char('"'), QStringLiteral("\\x22"));
    return plainText(text);
}

// Blocks of a transfer counted from 1: the block that ends at filePos.
qint64 blockNumber(qint64 filePos, qint64 blockSize) { return std::max<qint64>(1, (filePos + blockSize - 1) / blockSize); }

// The lead byte an acknowledgement of this state starts with, and whether a checksum follows it.
struct AwaitedAck {
    std::uint8_t lead = 0;
    bool checksum = false;
};
// Only acknowledgement states have an entry; takenName names the others' bytes by the state's
// number. Block acknowledgements carry a checksum after the lead byte; start and end
// acknowledgements do not.
std::optional<AwaitedAck> ackOf(State st)
{
    switch (st) {
    case State::SdStartAck: return AwaitedAck{lead::SdStart};
    case State::SdBlockAck: return AwaitedAck{lead::SdData, true};
    case State::SdEndAck: return AwaitedAck{lead::SdEnd};
    case State::ImageStartAck: return AwaitedAck{lead::ImageStart};
    case State::ImageBlockAck: return AwaitedAck{lead::ImageBlock, true};
    default: return std::nullopt;
    }
}

} // namespace

QString hexBytes(std::span<const std::uint8_t> bytes)
{
    // A frame of more than 40 bytes shows only its first 16 and its length, so a 1026-byte image
    // block ends in "… (1026 bytes)". A frame of exactly 40 bytes is shown whole.
    const std::size_t shown = bytes.size() > TraceWholeMax ? TraceHeadBytes : bytes.size();
    QString out;
    out.reserve(int(shown * 3 + 24));
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0)
            out += QLatin1Char(' ');
        out += QString::asprintf("%02X", bytes[i]);
    }
    if (shown < bytes.size())
        out += QStringLiteral(" \u2026 (%1 bytes)").arg(bytes.size());
    return out;
}

QString requestName(std::uint8_t c, std::span<const std::uint8_t> payload)
{
    const UnitCommand *command = commandOf(c);
    if (!command)
        return QStringLiteral("command %1").arg(hexByte(c));
    const QString text = QString::fromLatin1(command->traceName);
    // The commands that carry a number say it.
    if (command->kind == CommandKind::WithArg && payload.size() == 1)
        return text + QLatin1Char(' ') + QString::number(payload[0]);
    return text;
}

std::optional<std::size_t> declaredFrameLength(std::span<const std::uint8_t> bytes)
{
    // The lead byte and the length byte must both be present before a length can be known.
    if (bytes.size() < 2)
        return std::nullopt;
    switch (bytes[0]) {
    case lead::ImageBlock:
        // An image block declares no length: it is always two leading bytes plus ImageBlockSize
        // bytes of data.
        return 2 + ImageBlockSize;
    case lead::Handshake:
    case lead::Command:
    case lead::ImageStart:
    case lead::SdStart:
    case lead::SdData:
    case lead::SdEnd:
        // Every other frame says how many bytes follow its second.
        return 2 + std::size_t(bytes[1]);
    default:
        return std::nullopt;
    }
}

std::size_t frameLength(std::span<const std::uint8_t> bytes)
{
    // A declared length beyond the bytes present is cut to them, and an unknown lead takes
    // everything left. Every non-empty span therefore yields at least one byte, so the loop in
    // traceLines always ends.
    return std::min(declaredFrameLength(bytes).value_or(bytes.size()), bytes.size());
}

QString sentName(std::span<const std::uint8_t> frame, const TraceContext &context)
{
    if (frame.empty())
        return QString();
    // The body starts after the lead and length bytes; a frame of two bytes or fewer has none.
    const std::span<const std::uint8_t> body = frame.size() > 2 ? frame.subspan(2) : std::span<const std::uint8_t>();
    switch (frame[0]) {
    case lead::Handshake:
        return QStringLiteral("handshake");
    case lead::Command:
        if (body.empty())
            return QStringLiteral("command frame without a code");
        return requestName(body[0], body.subspan(1));
    case lead::SdStart:
        return QStringLiteral("SD start \"%1\"").arg(plainPath(body));
    case lead::SdData:
        // Block numbers come from the position after the pass. With 250-byte blocks, position 500
        // gives (500+249)/250 = 2, position 501 gives 3, and position 0 is raised to 1.
        return QStringLiteral("SD data frame %1, %2 byte%3")
            .arg(blockNumber(context.filePos, SdBlockMax))
            .arg(body.size())
            .arg(body.size() == 1 ? "" : "s");
    case lead::SdEnd:
        return QStringLiteral("SD end");
    case lead::ImageStart:
        return body.empty() ? QStringLiteral("image start") : QStringLiteral("image start, disk %1").arg(body[0]);
    case lead::ImageBlock:
        return QStringLiteral("image block %1").arg(blockNumber(context.filePos, ImageBlockSize));
    default:
        return QStringLiteral("unknown frame");
    }
}

QString takenName(std::span<const std::uint8_t> bytes, const TraceContext &context)
{
    if (context.state == State::DiskReply)
        return QStringLiteral("disk sizes");
    if (const RecordRow *row = recordAwaitedIn(context.state))
        return QString::fromLatin1(row->traceName);
    const auto ack = ackOf(context.state);
    if (!ack)
        return QStringLiteral("bytes taken in state %1").arg(static_cast<int>(context.state));
    const QString awaited = QStringLiteral("acknowledgement ") + hexByte(ack->lead);
    // An empty take, or one whose first byte is not the awaited lead, is reported as unexpected.
    if (bytes.empty() || bytes[0] != ack->lead)
        return QStringLiteral("unexpected byte, awaiting ") + awaited;
    // The unit's checksum is shown beside the sum of the block last sent, so a mismatch is visible
    // on the line. A take with only the lead byte is named without a checksum.
    if (ack->checksum && bytes.size() >= 2)
        return awaited
               + QStringLiteral(" checksum %1 (block sum %2)").arg(hexByte(bytes[1]), hexByte(context.blockSum));
    return awaited;
}

namespace {
const QString SentArrow = QStringLiteral(" ms -> ");
const QString TakenArrow = QStringLiteral(" ms <- ");
} // namespace

QString traceLine(std::uint32_t ms, Direction direction, std::span<const std::uint8_t> bytes, const QString &what)
{
    return QStringLiteral("%1%2%3 | %4")
        .arg(ms, 8)
        .arg(direction == Direction::ToUnit ? SentArrow : TakenArrow, hexBytes(bytes), what);
}

bool isSentTraceLine(const QString &line)
{
    // The arrow must come before " | ". A name after the bar that happens to contain " ms -> "
    // does not make a received line count as sent.
    const qsizetype arrow = line.indexOf(SentArrow);
    return arrow >= 0 && arrow < line.indexOf(QStringLiteral(" | "));
}

QStringList traceLines(std::uint32_t ms, Direction direction, std::span<const std::uint8_t> bytes,
                       const TraceContext &context)
{
    QStringList lines;
    // Taken bytes make one line whatever their length, and an empty take makes none.
    if (direction == Direction::FromUnit) {
        if (!bytes.empty())
            lines << traceLine(ms, direction, bytes, takenName(bytes, context));
        return lines;
    }
    // One pass may write several frames; each gets its own line, all with the same time.
    while (!bytes.empty()) {
        const std::span<const std::uint8_t> frame = bytes.first(frameLength(bytes));
        lines << traceLine(ms, direction, frame, sentName(frame, context));
        bytes = bytes.subspan(frame.size());
    }
    return lines;
}

} // namespace mfd
