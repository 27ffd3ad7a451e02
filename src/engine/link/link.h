#pragma once
// The serial link as the session driver sees it: exactly the operations the steps use, plus
// available(), so that no step ever reads a byte that has not arrived.

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace mfd {

// Raised by open() when the port cannot be opened, and by read() when asked for more
// bytes than have arrived (a programming error: the port has no read time-out, so a real read
// there would freeze the window).
class LinkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Link {
public:
    virtual ~Link() = default;

    // Opens the chosen port (closing it first if open): resets totalReceived to 0 and throws
    // LinkError when the port cannot be opened.
    virtual void open() = 0;
    // Closes the port; closing a closed port does nothing.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // The port the chooser selected; a port switch while open is the window's business.
    virtual void setPortName(const QString &name) = 0;
    virtual QString portName() const = 0;
    // Why the name given can never be opened (a malformed network address), found as it is
    // given, so a front end can tell it before anything opens; nothing for any other name.
    virtual std::optional<QString> nameRefusal() const { return std::nullopt; }

    // Used from the next open on, and at once if the port is open.
    virtual void setBaudRate(int bitsPerSecond) = 0;
    virtual int baudRate() const = 0;

    // Purges both directions (bytes waiting to be sent and received bytes not yet read).
    virtual void clearBuffers() = 0;
    // Purges received bytes not yet read. totalReceived keeps its value.
    virtual void clearInput() = 0;

    // Sends the low 8 bits of value. Does nothing while the port is closed; never throws.
    virtual void writeByte(int value) = 0;
    // Sends count bytes; may return before they have left.
    virtual void write(const std::uint8_t *data, std::size_t count) = 0;
    // Sends the bytes of an 8-bit text, no length, no terminator.
    virtual void writeText(const QByteArray &text) = 0;
    // Hands what was sent and still waits in the link to the port now, in one write. A link
    // that writes as it is sent has nothing to do.
    virtual void flush() {}
    // Waits, at most maxMs, until what was sent has left for the device: before a close that
    // must not cut a frame short. A link that has nothing in flight returns at once.
    virtual void finishWriting(int maxMs) { (void)maxMs; }

    // Takes the next count received bytes. Throws LinkError if fewer than count wait unread.
    virtual void read(std::uint8_t *buffer, std::size_t count) = 0;
    // Received bytes that wait unread.
    virtual std::size_t available() const = 0;
    // Running count of bytes received since the port was opened, wrapping modulo 2^32.
    virtual std::uint32_t totalReceived() const = 0;

    // A failure of the open link (the device vanished), reported once; the link is closed by then.
    virtual std::optional<QString> takeFault() = 0;

    std::uint8_t readByte()
    {
        std::uint8_t b = 0;
        read(&b, 1);
        return b;
    }
};

} // namespace mfd
