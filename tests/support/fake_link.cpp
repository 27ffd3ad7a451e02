/*
 * Plays a serial link for tests: delivered bytes wait in a queue that reads take in order, each
 * call is logged in ops, and sent bytes pile up in sent. Calls that change the link's state flush
 * first, so written marks how many bytes had been sent before the change.
 */
#include "fake_link.h"

namespace mfd {

void FakeLink::deliver(const QByteArray &bytes)
{
    for (char c : bytes)
        rx_.push_back(static_cast<std::uint8_t>(c));
    // Counts every delivered byte since the last successful open; reads and clears leave it as it
    // is.
    total_ += static_cast<std::uint32_t>(bytes.size());
}

void FakeLink::deliver(std::initializer_list<int> bytes)
{
    QByteArray b;
    for (int v : bytes)
        b.append(static_cast<char>(v));
    deliver(b);
}

void FakeLink::injectFault(const QString &message)
{
    // Marks the link closed, so later writes are dropped and close() logs nothing.
    active_ = false;
    rx_.clear();
    fault_ = message;
}

void FakeLink::close()
{
    flush();
    if (active_)
        ops << QStringLiteral("close");
    active_ = false;
}

void FakeLink::open()
{
    flush();
    ops << QStringLiteral("open");
    // A positive count falls by one per failure (2 gives two throws, then success); a negative one
    // fails every time. "open" is logged either way.
    if (failOpens != 0) {
        if (failOpens > 0)
            --failOpens;
        throw LinkError(openError.toStdString());
    }
    active_ = true;
    ++opens;
    total_ = 0;
    rx_.clear();
}

void FakeLink::setBaudRate(int bps)
{
    flush();
    baud_ = bps;
    ops << QStringLiteral("baud %1").arg(bps);
}

void FakeLink::clearBuffers()
{
    flush();
    ops << QStringLiteral("clearBuffers");
    rx_.clear();
}

void FakeLink::clearInput()
{
    flush();
    ops << QStringLiteral("clearInput");
    rx_.clear();
}

void FakeLink::writeByte(int value)
{
    if (!active_)
        return;
    const auto b = static_cast<std::uint8_t>(value & 0xFF);
    sent.push_back(b);
    ops << QStringLiteral("char ") + QString::asprintf("%02X", b);
}

void FakeLink::write(const std::uint8_t *data, std::size_t count)
{
    if (!active_)
        return;
    sent.insert(sent.end(), data, data + count);
    ops << QStringLiteral("data %1").arg(count);
}

void FakeLink::writeText(const QByteArray &text)
{
    if (!active_)
        return;
    for (char c : text)
        sent.push_back(static_cast<std::uint8_t>(c));
    ops << QStringLiteral("string %1").arg(text.size());
}

void FakeLink::read(std::uint8_t *buffer, std::size_t count)
{
    // A short queue throws before any byte is taken.
    if (rx_.size() < count)
        throw LinkError("read of a byte that has not arrived");
    for (std::size_t i = 0; i < count; ++i) {
        buffer[i] = rx_.front();
        rx_.pop_front();
    }
}

std::optional<QString> FakeLink::takeFault()
{
    // Hands out the fault once; the next call returns empty.
    auto f = fault_;
    fault_.reset();
    return f;
}

} // namespace mfd
