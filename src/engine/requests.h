#pragma once
// Every request a page action (or a command line) can leave for the driver that sends one 0xA6
// frame: what the frame carries, the reply it awaits and the state that follows. Two steps serve
// the whole table: one sends and moves on, the other waits for a record and hands it on.

#include "engine/protocol.h"
#include "engine/states.h"

#include <cstdint>
#include <optional>

namespace mfd {

class Link;
class SessionDriver;
struct Session;

// What a request's frame carries after its code.
enum class Payload {
    None,        // the code alone
    Arg,         // ReqArg
    ExtraCoding, // the 8 bytes of the extra coding record, bytes 5 and 6 this session's own
    Config,      // the 26 bytes of the configuration record
    Gearbox,     // each gear's number, then 0x00
    Gamma,       // the table of the request's gamma state
};

// The record a reply carries.
enum class Record { ExtraCoding, Config, Gearbox };

struct Request {
    int state; // the code that goes out is the one in ReqCode
    Payload payload;
    int next; // the state after sending: Idle, or the reply's
};

struct RecordReply {
    int state;
    Record record;
    ReplyShape shape;
};

inline constexpr Request Requests[] = {
    {state::Command, Payload::None, state::Idle},
    {state::CommandArg, Payload::Arg, state::Idle},
    {state::SaveExtraCoding, Payload::ExtraCoding, state::Idle},
    {state::SaveConfig, Payload::Config, state::Idle},
    {state::ReadExtraCoding, Payload::None, state::ExtraCodingReply},
    // Read Config, Reset all BC, Reset SERVICE Records, Wipe system sector: all answer with the
    // configuration record.
    {state::ConfigCommand, Payload::None, state::ConfigReply},
    {state::GammaHx8375b, Payload::Gamma, state::Idle},
    {state::GammaCommand, Payload::None, state::Idle}, // save or default
    {state::GammaHx8357c, Payload::Gamma, state::Idle},
    {state::GammaIli9486, Payload::Gamma, state::Idle},
    {state::SaveGearbox, Payload::Gearbox, state::Idle},
    {state::ReadGearbox, Payload::None, state::GearboxReply},
};

inline constexpr RecordReply RecordReplies[] = {
    {state::ExtraCodingReply, Record::ExtraCoding, reply::ExtraCoding},
    {state::ConfigReply, Record::Config, reply::Config},
    {state::GearboxReply, Record::Gearbox, reply::Gearbox},
};

// The gamma table a set state sends: 0 HX8375B, 1 HX8357C, 2 ILI9486.
std::optional<int> gammaTableOf(int state);

// The two steps.
void sendThen(SessionDriver &driver, Session &s, const Request &request);
void awaitRecord(SessionDriver &driver, Session &s, const RecordReply &reply);

// Registers a step for every row of both tables.
void registerRequestSteps(SessionDriver &driver);

// Reads a reply the driver has seen arrive whole: the leading bytes dropped unseen, then the
// data (shape.awaited - shape.dropped bytes).
void takeReply(Link &link, ReplyShape shape, std::uint8_t *data);

} // namespace mfd
