#pragma once
// The unit's end of the line: its replies wait in order, each until its time, and, when the line
// is paced, leave no faster than an 8N2 line at the chosen baud would carry them.

#include "engine/unit.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace mfd::sim {

class PacedLine {
public:
    using Clock = std::chrono::steady_clock;

    // At baud 0 the line is as fast as the pseudo-terminal goes.
    explicit PacedLine(unsigned baud);

    bool paced() const { return paced_; }

    // The moment n bytes read at now would have crossed the line: a frame they end is answered
    // no earlier. Unpaced, now.
    Clock::time_point arrived(std::size_t n, Clock::time_point now);

    // Takes a frame's replies (leaving the vector empty), the first to leave no earlier than
    // from, and none before the replies already waiting.
    void queue(std::vector<Reply> &replies, Clock::time_point from);

    // Forgets the replies still waiting: their line went away.
    void drop()
    {
        output_.clear();
        held_ = 0;
    }

    // How many bytes of replies wait to be written.
    std::size_t held() const { return held_; }

    enum class Written {
        Caught,  // everything due has gone
        Blocked, // the pseudo-terminal is full: wait until it can take more
        Failed,  // the write failed; errno says why
    };
    // Writes to fd what is due at now.
    Written writeDue(int fd, Clock::time_point now);

    // How long from now the caller may sleep before the next write is due; none when nothing
    // waits. A paced reply's last stretch is left to be waited out on the clock: a sleeping
    // process wakes around 0.1 ms late on a virtual machine, which a UART never is.
    std::optional<Clock::duration> sleepFor(Clock::time_point now) const;

private:
    struct Chunk {
        std::vector<std::uint8_t> bytes;
        std::size_t done = 0;
        Clock::time_point notBefore;
    };
    // A paced reply leaves in chunks of at most a millisecond of line time, each written once
    // its last byte would have crossed the line: never earlier than a UART would deliver it.
    std::size_t chunkSize(std::size_t left) const;
    Clock::time_point chunkEnd(const Chunk &c, std::size_t n) const;

    bool paced_;
    Clock::duration perChar_;
    std::size_t charsPerMs_;
    std::deque<Chunk> output_;  // replies, in order, each not before its time
    std::size_t held_ = 0;      // their bytes not yet written
    Clock::time_point txFree_{}; // when the paced line has sent everything written so far
    Clock::time_point rxFree_{}; // when the last byte read so far would have crossed the line
};

} // namespace mfd::sim
