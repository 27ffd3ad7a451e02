#pragma once
// What the unit owes in each state that waits for it, in words and bytes: what both front ends
// say of a wait that went on too long, and what the driver lets a request wait for.

#include "engine/unit/states.h"

#include <QString>
#include <cstdint>

namespace mfd {

// What a state waits for from the unit, in words ("the gearbox record"), and how many bytes; an
// empty text for a state that waits for nothing.
struct Awaited {
    QString what;
    std::uint32_t bytes = 0;
};
Awaited awaitedIn(State state);
// The same, as both front ends tell a wait that went on too long: "awaiting the gearbox record,
// 3 of 8 bytes arrived" (arrived: bytes received since the request's frame went out, counted
// up to the reply's length); empty for a state that waits for nothing.
QString awaitingText(State state, std::uint32_t arrived);

// How many bytes the unit answers a 0xA6 frame of this code with: the record a read brings,
// the disk sizes; 0 for a command it does not answer.
std::uint32_t answerBytes(std::uint8_t code);

} // namespace mfd
