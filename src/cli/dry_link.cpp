/*
 * Stands in for a serial link: every byte the session writes is queued in sent_, each whole frame
 * is cut off its front and a made-up reply is appended to received_, which read hands out from
 * unread_. Frame length comes from declaredFrameLength on the front of sent_. read never waits; it
 * throws when asked for more than has been queued. open clears the replies but not sent_, which
 * only clearBuffers empties.
 */
#include "cli/dry_link.h"
#include "engine/base/arith.h"
#include "engine/unit/command_table.h"
#include "engine/unit/protocol.h"
#include "engine/session/requests.h"
#include "engine/unit/trace.h"

#include <algorithm>

namespace mfd::cli {

void DryLink::writeByte(int value)
{
    const auto b = static_cast<std::uint8_t>(value);
    write(&b, 1);
}

void DryLink::write(const std::uint8_t *data, std::size_t count)
{
    // Bytes written while closed are dropped, not kept for a later open.
    if (!open_)
        return;
    sent_.insert(sent_.end(), data, data + count);
    answerWholeFrames();
}

void DryLink::writeText(const QByteArray &text)
{
    write(reinterpret_cast<const std::uint8_t *>(text.constData()), std::size_t(text.size()));
}

void DryLink::read(std::uint8_t *buffer, std::size_t count)
{
    // available() is received_ less what was read, so asking beyond it throws LinkError instead of
    // waiting.
    if (count > available())
        throw LinkError("read of more bytes than have arrived");
    std::copy_n(received_.begin() + std::ptrdiff_t(unread_), count, buffer);
    unread_ += count;
}

void DryLink::answerWholeFrames()
{
    while (true) {
        const std::optional<std::size_t> length = declaredFrameLength(sent_);
        if (!length) {
            // A byte no frame starts with is dropped, as the unit drops it.
            if (sent_.size() >= 2)
                sent_.erase(sent_.begin());
            return;
        }
        // A frame not yet whole waits for later writes.
        if (sent_.size() < *length)
            return;
        const std::vector<std::uint8_t> frame(sent_.begin(), sent_.begin() + std::ptrdiff_t(*length));
        sent_.erase(sent_.begin(), sent_.begin() + std::ptrdiff_t(*length));
        const std::uint8_t lead = frame[0];
        const auto body = frame.begin() + 2;
        switch (lead) {
        case lead::Command: {
            // The reply's length comes from answerBytes for the command code in frame[2], or 0
            // when the frame has no third byte; every byte is zero.
            const std::uint32_t n = answerBytes(frame.size() > 2 ? frame[2] : 0);
            std::vector<std::uint8_t> reply(n, 0);
            // For disk sizes the first byte stays zero and the rest are 0xFF, the largest values:
            // with n = 5 the reply is 00 FF FF FF FF.
            if (frame.size() > 2 && frame[2] == code::DiskSizes)
                std::fill(reply.begin() + 1, reply.end(), std::uint8_t{0xFF});
            answer(reply);
            break;
        }
        case lead::ImageBlock:
        case lead::SdData:
            // The acknowledgement repeats the lead and the 8-bit sum of the body from the third
            // byte to the frame's end, so the session's checksum check passes.
            answer({lead, sum8(body, frame.end())});
            break;
        case lead::ImageStart:
        case lead::SdStart:
        case lead::SdEnd:
            answer({lead, 0x00});
            break;
        default: // the handshake is not answered
            break;
        }
    }
}

void DryLink::answer(const std::vector<std::uint8_t> &bytes)
{
    received_.insert(received_.end(), bytes.begin(), bytes.end());
    // total_ counts every byte queued since open, whether read or not.
    total_ += std::uint32_t(bytes.size());
}

} // namespace mfd::cli
