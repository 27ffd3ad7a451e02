#pragma once
// Every request a page action (or a command line) can leave for the driver that sends one 0xA6
// frame: what the frame carries, the reply it awaits and the state that follows. Two steps serve
// the whole table: one sends and moves on, the other waits for a record and hands it on.

#include "engine/unit/protocol.h"
#include "engine/unit/record_table.h"
#include "engine/unit/states.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace mfd {

class Link;
class SessionDriver;
struct Session;

// What a request's frame carries after its code.
enum class Payload {
    None,  // the code alone
    Arg,   // the argument byte
    Gamma, // the table of the request's gamma state
};

// A one-shot request; the records' reads and saves are served from RecordRows.
struct Request {
    State state; // the code that goes out is the pending request's
    Payload payload;
    State next; // the state after sending: Idle, or the reply's
};

inline constexpr Request Requests[] = {
    {State::Command, Payload::None, State::Idle},
    {State::CommandArg, Payload::Arg, State::Idle},
    {State::GammaHx8375b, Payload::Gamma, State::Idle},
    {State::GammaCommand, Payload::None, State::Idle}, // save or default
    {State::GammaHx8357c, Payload::Gamma, State::Idle},
    {State::GammaIli9486, Payload::Gamma, State::Idle},
};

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

// The gamma table a set state sends: 0 HX8375B, 1 HX8357C, 2 ILI9486.
std::optional<int> gammaTableOf(State state);

// The steps: a one-shot request's; a record's read, its reply, its save and the read a save
// makes first when it keeps bytes of the unit's that this session has not read (given up, with
// nothing saved, when the unit does not answer within the answer time-out).
void sendThen(SessionDriver &driver, Session &s, const Request &request);
void readRecord(SessionDriver &driver, Session &s, const RecordRow &row);
void awaitRecord(SessionDriver &driver, Session &s, const RecordRow &row);
void saveRecord(SessionDriver &driver, Session &s, const RecordRow &row);
void awaitBeforeSave(SessionDriver &driver, Session &s, const RecordRow &row);

// Registers a step for every row of both tables.
void registerRequestSteps(SessionDriver &driver);

} // namespace mfd
