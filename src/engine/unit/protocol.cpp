/*
 * Builds handshake and command frames and sends them over a Link one byte at a time. sendCommand
 * takes the receive mark before sending, so its reply is counted from there, and takeReply reads a
 * reply that has already arrived.
 */
#include "engine/unit/protocol.h"
#include "engine/link/link.h"

namespace mfd {

std::vector<std::uint8_t> handshakeFrame()
{
    std::vector<std::uint8_t> f;
    f.reserve(6);
    f.push_back(lead::Handshake);
    // Like a command's second byte, 0x04 counts the bytes after it: the four bytes of the access
    // code.
    f.push_back(0x04);
    for (std::uint8_t b : ServiceAccessCode)
        f.push_back(b);
    return f;
}

std::vector<std::uint8_t> commandFrame(std::uint8_t code, const std::vector<std::uint8_t> &payload)
{
    std::vector<std::uint8_t> f;
    f.reserve(3 + payload.size());
    f.push_back(lead::Command);
    // This counts the code byte plus the payload, so it fits the one length byte only while the
    // payload is at most 254 bytes.
    f.push_back(static_cast<std::uint8_t>(1 + payload.size()));
    f.push_back(code);
    for (std::uint8_t b : payload)
        f.push_back(b);
    return f;
}

std::uint32_t beginFrame(Link &link)
{
    // Clearing the input before taking the count drops stale bytes, so the mark starts at this
    // frame's reply.
    link.clearInput();
    return link.totalReceived();
}

void sendBytes(Link &link, const std::vector<std::uint8_t> &bytes)
{
    for (std::uint8_t b : bytes)
        link.writeByte(b);
}

std::uint32_t sendCommand(Link &link, std::uint8_t code, const std::vector<std::uint8_t> &payload)
{
    const std::uint32_t mark = beginFrame(link);
    sendBytes(link, commandFrame(code, payload));
    return mark;
}

void sendHandshake(Link &link)
{
    link.clearBuffers();
    sendBytes(link, handshakeFrame());
}

void takeReply(Link &link, ReplyShape shape, std::uint8_t *data)
{
    for (std::uint32_t i = 0; i < shape.dropped; ++i)
        link.readByte();
    // awaited must be at least dropped, and data needs room for awaited - dropped bytes: 8 for
    // ExtraCoding's {10, 2}.
    for (std::uint32_t i = 0; i < shape.awaited - shape.dropped; ++i)
        data[i] = link.readByte();
}

} // namespace mfd
