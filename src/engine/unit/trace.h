#pragma once
// What happened on the wire, said in one form for every front end.
//
// "mfd.session": a reply that is not what the step expected, at debug level.
// "mfd.trace": every frame sent and every reply or acknowledgement taken, one line each, at debug
// level. Both print nothing unless switched on, e.g. QT_LOGGING_RULES="mfd.trace.debug=true".

#include "engine/link/trace_link.h" // Direction
#include "engine/unit/states.h"

#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace mfd {

Q_DECLARE_LOGGING_CATEGORY(lcSession)
Q_DECLARE_LOGGING_CATEGORY(lcTrace)

// "0x3A": a byte as the unit's documentation writes it.
QString hexByte(std::uint8_t b);

// "image block 3: sent checksum 0x3A, acknowledged 0x3B" (frames counted from 1).
QString checksumMismatch(const QString &frameKind, qint64 frame, std::uint8_t sent, std::uint8_t acknowledged);

// "expected 0xA4, received 0x55": a byte read while an acknowledgement's lead byte was awaited.
QString unexpectedByte(std::uint8_t expected, std::uint8_t received);

// --- The wire trace

// Frames up to this many bytes are shown whole; a longer one shows its first TraceHeadBytes.
constexpr std::size_t TraceWholeMax = 40;
constexpr std::size_t TraceHeadBytes = 16;

// "A6 01 20"; a long frame "A4 00 01 02 … (1026 bytes)".
QString hexBytes(std::span<const std::uint8_t> bytes);

// A 0xA6 command by its code: "read config", "brightness 40", "command 0x63" for a code the shell
// never sends.
QString requestName(std::uint8_t code, std::span<const std::uint8_t> payload);

// How long the frame that starts bytes is, by its lead byte and the length it declares; nothing
// while fewer than two bytes are there or for a lead byte the shell never sends.
std::optional<std::size_t> declaredFrameLength(std::span<const std::uint8_t> bytes);

// The bytes of the frame that starts bytes (all of them when its lead byte is not one the shell
// sends, or when it is cut short).
std::size_t frameLength(std::span<const std::uint8_t> bytes);

// What the state that ran was doing when it sent or took bytes.
struct TraceContext {
    State state = State::DiskQuery;
    qint64 filePos = 0;         // the transfer's file position after the pass: numbers its blocks
    std::uint8_t blockSum = 0;  // the sum of the block last sent, which an acknowledgement answers
};

// What a frame the shell sent is, from its bytes: "handshake", "read config",
// "SD start \"/3D/logo.bmp\"", "SD data frame 2, 250 bytes", "image block 3".
QString sentName(std::span<const std::uint8_t> frame, const TraceContext &context);

// What bytes a step took are, from the state that took them: "disk sizes", "config record",
// "acknowledgement 0xA4 checksum 0x3A (block sum 0x3A)".
QString takenName(std::span<const std::uint8_t> bytes, const TraceContext &context);

// "   512 ms -> A6 01 20 | disk-size query"
QString traceLine(std::uint32_t ms, Direction direction, std::span<const std::uint8_t> bytes, const QString &what);

// Whether a trace line is of bytes sent to the unit.
bool isSentTraceLine(const QString &line);

// The lines for the bytes one pass sent (one per frame) or took (one line).
QStringList traceLines(std::uint32_t ms, Direction direction, std::span<const std::uint8_t> bytes,
                       const TraceContext &context);

} // namespace mfd
