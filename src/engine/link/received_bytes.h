#pragma once
// The bytes a link has received and the driver has not read yet, in the order they came.

#include "engine/link/link.h"

#include <QByteArray>
#include <algorithm>
#include <cstdint>
#include <cstring>

namespace mfd {

class ReceivedBytes {
public:
    // A unit or line that chatters while the driver reads nothing (idle, or a one-shot command)
    // must not grow the shell without limit. Like a serial driver's full input queue, bytes that
    // arrive while UnreadMax wait unread are dropped: the newest ones, so what is held stays in
    // the order it came. They count in the received total, as the port did receive them, but no
    // step ever reads one: steps read only held bytes, and the next frame's purge empties the
    // queue before its reply is awaited.
    static constexpr qsizetype UnreadMax = 8192;

    void take(const char *data, qsizetype count)
    {
        if (count <= 0)
            return;
        if (pos_ == held_.size()) {
            held_.clear();
            pos_ = 0;
        } else if (pos_ > held_.size() / 2) {
            held_.remove(0, pos_);
            pos_ = 0;
        }
        total_ += static_cast<std::uint32_t>(count);
        const qsizetype room = std::max<qsizetype>(0, UnreadMax - (held_.size() - pos_));
        held_.append(data, std::min(count, room));
    }
    std::size_t available() const { return std::size_t(held_.size() - pos_); }
    // Wraps at 2^32, as the driver's byte counts do.
    std::uint32_t total() const { return total_; }
    void read(std::uint8_t *buffer, std::size_t count)
    {
        if (available() < count)
            throw LinkError("read of a byte that has not arrived");
        std::memcpy(buffer, held_.constData() + pos_, count);
        pos_ += static_cast<qsizetype>(count);
    }
    // What waits unread goes; the total stays.
    void drop()
    {
        held_.clear();
        pos_ = 0;
    }
    // A new connection: nothing held, nothing received.
    void reset()
    {
        drop();
        total_ = 0;
    }

private:
    QByteArray held_;
    qsizetype pos_ = 0;
    std::uint32_t total_ = 0;
};

} // namespace mfd
