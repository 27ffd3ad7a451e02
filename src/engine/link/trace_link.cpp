/*
 * Notes each byte a TraceLink passes on. Writes are noted as ToUnit before they are forwarded, and
 * only while the inner link is open. Reads are noted as FromUnit after the inner link fills the
 * buffer. note joins bytes of one direction into the last run.
 */
#include "engine/link/trace_link.h"

namespace mfd {

void TraceLink::note(Direction direction, const std::uint8_t *bytes, std::size_t count)
{
    // A new run starts only when the direction changes, so ToUnit, ToUnit, FromUnit makes two
    // runs.
    if (runs_.empty() || runs_.back().direction != direction)
        runs_.push_back(Run{direction, {}});
    runs_.back().bytes.insert(runs_.back().bytes.end(), bytes, bytes + count);
}

// A closed link sends nothing, so nothing is noted either.
void TraceLink::writeByte(int value)
{
    if (inner_.isOpen()) {
        const auto b = static_cast<std::uint8_t>(value & 0xFF);
        note(Direction::ToUnit, &b, 1);
    }
    inner_.writeByte(value);
}

void TraceLink::write(const std::uint8_t *data, std::size_t count)
{
    if (inner_.isOpen())
        note(Direction::ToUnit, data, count);
    inner_.write(data, count);
}

void TraceLink::writeText(const QByteArray &text)
{
    if (inner_.isOpen())
        note(Direction::ToUnit, reinterpret_cast<const std::uint8_t *>(text.constData()), std::size_t(text.size()));
    inner_.writeText(text);
}

void TraceLink::read(std::uint8_t *buffer, std::size_t count)
{
    inner_.read(buffer, count);
    note(Direction::FromUnit, buffer, count);
}

} // namespace mfd
