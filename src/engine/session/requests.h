#pragma once
// Every request a page action (or a command line) can leave for the driver that sends one 0xA6
// frame: what the frame carries, the reply it awaits and the state that follows. Two steps serve
// the whole table: one sends and moves on, the other waits for a record and hands it on.

#include "engine/unit/awaited.h"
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
