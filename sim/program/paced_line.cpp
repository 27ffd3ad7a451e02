/*
 * Schedules the unit's replies and, when a baud is set, paces them like an 8N2 line. queue turns
 * replies into time-stamped chunks in one deque; writeDue hands the due ones to the descriptor,
 * and sleepFor tells the caller how long to wait before calling it again. txFree_ and rxFree_
 * track when each direction of the line is next idle, so bytes never cross faster than the baud
 * allows.
 */
#include "paced_line.h"

#include <algorithm>
#include <cerrno>

#include <unistd.h>

namespace mfd::sim {

namespace {

using Clock = PacedLine::Clock;

// How long before a paced reply is due the unit stops sleeping and watches the clock.
constexpr Clock::duration PacedWakeMargin = std::chrono::microseconds(250);

// An 8N2 character is 11 bits on the line.
Clock::duration charTime(unsigned baud)
{
    // 11 bits per character: about 11.94 µs at 921600 baud and about 47.7 µs at 230400;
    // duration_cast truncates to the clock's tick.
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(11.0 / baud));
}

} // namespace

// The initializers read paced_ and perChar_, so they rely on both being declared before
// charsPerMs_. At 921600 baud a millisecond holds 83 whole characters; at 300 baud it holds none,
// and the max raises that to 1.
PacedLine::PacedLine(unsigned baud)
    : paced_(baud > 0),
      perChar_(paced_ ? charTime(baud) : Clock::duration::zero()),
      charsPerMs_(paced_ ? std::max<std::size_t>(1, std::size_t(std::chrono::milliseconds(1) / perChar_)) : 1)
{
}

std::size_t PacedLine::chunkSize(std::size_t left) const { return std::min(left, charsPerMs_); }

Clock::time_point PacedLine::chunkEnd(const Chunk &c, std::size_t n) const
{
    // A chunk starts once the line is idle and the chunk is due, and it ends n character times
    // later.
    return std::max(txFree_, c.notBefore) + perChar_ * std::int64_t(n);
}

Clock::time_point PacedLine::arrived(std::size_t n, Clock::time_point now)
{
    if (!paced_)
        return now;
    // Reads that come faster than the line stack onto the previous end: two 10-byte reads at the
    // same instant at 921600 baud end about 119 µs and 239 µs later.
    rxFree_ = std::max(rxFree_, now) + perChar_ * std::int64_t(n);
    return rxFree_;
}

void PacedLine::queue(std::vector<Reply> &replies, Clock::time_point from)
{
    Clock::time_point at = from;
    // Starting no earlier than the last waiting chunk keeps the deque in time order across frames.
    if (!output_.empty())
        at = std::max(at, output_.back().notBefore);
    for (Reply &r : replies) {
        held_ += r.bytes.size();
        // Delays add up along a frame's replies: two replies with 5 ms each leave at +5 ms and +10
        // ms.
        at += std::chrono::milliseconds(r.delayMs);
        // A byte gap outranks a split when both are set; a one-byte reply goes out whole.
        if (r.byteGapMs > 0 && r.bytes.size() > 1) {
            for (std::size_t i = 0; i < r.bytes.size(); ++i) {
                if (i)
                    at += std::chrono::milliseconds(r.byteGapMs);
                output_.push_back({{r.bytes[i]}, 0, at});
            }
        } else if (r.splitAt > 0 && r.splitAt < r.bytes.size()) {
            output_.push_back({std::vector<std::uint8_t>(r.bytes.begin(), r.bytes.begin() + std::ptrdiff_t(r.splitAt)), 0, at});
            at += std::chrono::milliseconds(r.splitDelayMs);
            output_.push_back({std::vector<std::uint8_t>(r.bytes.begin() + std::ptrdiff_t(r.splitAt), r.bytes.end()), 0, at});
        } else {
            output_.push_back({std::move(r.bytes), 0, at});
        }
    }
    replies.clear();
}

PacedLine::Written PacedLine::writeDue(int fd, Clock::time_point now)
{
    while (!output_.empty()) {
        Chunk &c = output_.front();
        if (c.notBefore > now)
            break;
        std::size_t n = c.bytes.size() - c.done;
        if (paced_) {
            n = chunkSize(n);
            // A paced chunk is written only once its last byte would have finished crossing: 83
            // bytes due at t wait until about t + 0.99 ms.
            if (chunkEnd(c, n) > now)
                break;
            txFree_ = std::max(txFree_, c.notBefore);
        }
        const ssize_t w = write(fd, c.bytes.data() + c.done, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return Written::Blocked;
            return Written::Failed;
        }
        // A short write advances line time only by the bytes taken, and done marks where the chunk
        // resumes, also after Blocked.
        if (paced_)
            txFree_ += perChar_ * w;
        c.done += std::size_t(w);
        held_ -= std::size_t(w);
        if (c.done == c.bytes.size())
            output_.pop_front();
    }
    return Written::Caught;
}

std::optional<Clock::duration> PacedLine::sleepFor(Clock::time_point now) const
{
    if (output_.empty())
        return std::nullopt;
    const Chunk &c = output_.front();
    const Clock::time_point due = paced_ ? chunkEnd(c, chunkSize(c.bytes.size() - c.done)) : c.notBefore;
    // Capped at 60 s, so even a ten-minute --delay is waited out over several sleeps.
    Clock::duration d = std::clamp<Clock::duration>(due - now, Clock::duration::zero(), std::chrono::seconds(60));
    if (paced_)
        d = d > PacedWakeMargin ? d - PacedWakeMargin : Clock::duration::zero();
    return d;
}

} // namespace mfd::sim
