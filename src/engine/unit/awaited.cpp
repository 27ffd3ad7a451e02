/*
 * Says what the session is waiting for in a state and how many bytes that is, checking the record
 * table first and then the other waits. answerBytes gives a command code's reply size, and
 * awaitingText words a wait together with the bytes that have come.
 */
#include "engine/unit/awaited.h"
#include "engine/unit/command_table.h"
#include "engine/unit/protocol.h"
#include "engine/unit/record_table.h"

#include <algorithm>

namespace mfd {

namespace {

// The waits for something other than a record.
struct Wait {
    State state;
    const char *what;
    std::uint32_t bytes;
};
constexpr Wait Waits[] = {
    {State::DiskReply, "the disk sizes", reply::DiskSizes.awaited},
    {State::SdStartAck, "the card's answer to a file's start", reply::Ack},
    {State::SdBlockAck, "the card's acknowledgement of a block", reply::Ack},
    {State::SdEndAck, "the card's answer to a file's end", reply::Ack},
    {State::ImageStartAck, "the flash disk's answer to the image's start", reply::Ack},
    {State::ImageBlockAck, "the flash disk's acknowledgement of a block", reply::Ack},
};

} // namespace

Awaited awaitedIn(State st)
{
    if (const RecordRow *row = recordAwaitedIn(st))
        return {QString::fromLatin1(row->words), row->reply.awaited};
    for (const Wait &wait : Waits)
        if (wait.state == st)
            return {QString::fromLatin1(wait.what), wait.bytes};
    // A state with no wait gives an empty Awaited, whose empty text makes awaitingText return
    // nothing.
    return {};
}

std::uint32_t answerBytes(std::uint8_t code)
{
    const UnitCommand *row = commandOf(code);
    if (!row)
        return 0;
    if (row->kind == CommandKind::Session)
        return awaitedIn(State::DiskReply).bytes;
    // Other commands are matched to the record whose read state is the command's state; no match
    // gives 0.
    for (const RecordRow &record : RecordRows)
        if (record.readState == row->state)
            return record.reply.awaited;
    return 0;
}

QString awaitingText(State st, std::uint32_t arrived)
{
    const Awaited awaited = awaitedIn(st);
    if (awaited.what.isEmpty())
        return {};
    return QStringLiteral("awaiting %1, %2 of %3 bytes arrived")
        .arg(awaited.what)
        .arg(std::min(arrived, awaited.bytes))
        .arg(awaited.bytes);
}

} // namespace mfd
