#include "engine/session/requests.h"
#include "engine/unit/commands.h"
#include "engine/unit/config_record.h"
#include "engine/session/session_driver.h"
#include "engine/unit/gamma_tables.h"
#include "engine/base/arith.h"

#include <algorithm>
#include <type_traits>

namespace mfd {

// One source per table: ValueSources::gamma follows gamma::Tables.
static_assert(std::tuple_size_v<std::remove_cv_t<decltype(gamma::Tables)>> == GammaTables);

std::optional<int> gammaTableOf(State st)
{
    for (std::size_t i = 0; i < gamma::Tables.size(); ++i)
        if (gamma::Tables[i].setState == st)
            return int(i);
    return std::nullopt;
}

Awaited awaitedIn(State st)
{
    switch (st) {
    case State::DiskReply:
        return {QStringLiteral("the disk sizes"), reply::DiskSizes.awaited};
    case State::ExtraCodingReply:
    case State::ExtraCodingBeforeSave:
        return {QStringLiteral("the extra coding record"), reply::ExtraCoding.awaited};
    case State::ConfigReply:
    case State::ConfigBeforeSave:
        return {QStringLiteral("the configuration record"), reply::Config.awaited};
    case State::GearboxReply:
        return {QStringLiteral("the gearbox record"), reply::Gearbox.awaited};
    case State::SdStartAck:
        return {QStringLiteral("the card's answer to a file's start"), reply::Ack};
    case State::SdBlockAck:
        return {QStringLiteral("the card's acknowledgement of a block"), reply::Ack};
    case State::SdEndAck:
        return {QStringLiteral("the card's answer to a file's end"), reply::Ack};
    case State::ImageStartAck:
        return {QStringLiteral("the flash disk's answer to the image's start"), reply::Ack};
    case State::ImageBlockAck:
        return {QStringLiteral("the flash disk's acknowledgement of a block"), reply::Ack};
    default:
        return {};
    }
}

std::uint32_t answerBytes(std::uint8_t code)
{
    const UnitCommand *row = commandOf(code);
    if (!row)
        return 0;
    if (row->kind == CommandKind::Session)
        return awaitedIn(State::DiskReply).bytes;
    for (const Request &request : Requests)
        if (request.state == row->state)
            return awaitedIn(request.next).bytes;
    return 0;
}

QString awaitingText(State st, std::uint32_t arrived)
{
    const Awaited awaited = awaitedIn(st);
    if (awaited.what.isEmpty())
        return {};
    return QStringLiteral("awaiting %1, %2 of %3 bytes arrived")
        .arg(awaited.what)
        .arg(std::min(arrived, awaited.bytes))
        .arg(awaited.bytes);
}

namespace {

std::vector<std::uint8_t> payloadOf(SessionDriver &driver, Session &s, const Request &request)
{
    PendingRequest &rq = driver.pending();
    const ValueSources &front = driver.sources();
    switch (request.payload) {
    case Payload::None:
        return {};
    case Payload::Arg:
        return {rq.arg};
    case Payload::ExtraCoding:
        // Bytes 5 and 6 are the unit's own: those a read of this session brought (the save
        // reads first when none has), never what a configuration transfer or another car's
        // session left in the buffer.
        if (s.extraCodingCarried) {
            rq.xferBuf[5] = (*s.extraCodingCarried)[0];
            rq.xferBuf[6] = (*s.extraCodingCarried)[1];
        }
        return {rq.xferBuf.begin(), rq.xferBuf.begin() + ExtraCodingSize};
    case Payload::Config:
        return {rq.xferBuf.begin(), rq.xferBuf.end()};
    case Payload::Gearbox:
        return gearbox::savePayload(front.gearbox ? front.gearbox->values() : gearbox::Values{});
    case Payload::Gamma: {
        const auto table = gammaTableOf(request.state);
        const ValueSource<std::vector<std::uint8_t>> *source = table ? front.gamma[*table] : nullptr;
        return source ? source->values() : std::vector<std::uint8_t>{};
    }
    }
    return {};
}

} // namespace

void sendThen(SessionDriver &driver, Session &s, const Request &request)
{
    PendingRequest &rq = driver.pending();
    s.rxMark = sendCommand(driver.link(), rq.code, payloadOf(driver, s, request));
    // What a later save builds on is what the unit now holds.
    if (request.payload == Payload::Config)
        rq.configRecord = rq.xferBuf;
    rq.state = request.next;
}

void takeReply(Link &link, ReplyShape shape, std::uint8_t *data)
{
    for (std::uint32_t i = 0; i < shape.dropped; ++i)
        link.readByte();
    for (std::uint32_t i = 0; i < shape.awaited - shape.dropped; ++i)
        data[i] = link.readByte();
}

void awaitRecord(SessionDriver &driver, Session &s, const RecordReply &reply)
{
    if (!driver.arrived(s, reply.shape.awaited))
        return;
    PendingRequest &rq = driver.pending();
    UnitEvents &events = driver.events();
    s.recordRead[std::size_t(reply.record)] = true;
    switch (reply.record) {
    case Record::ExtraCoding: {
        takeReply(driver.link(), reply.shape, rq.xferBuf.data());
        extra::Record record;
        std::copy_n(rq.xferBuf.begin(), record.size(), record.begin());
        s.extraCodingCarried = {record[5], record[6]};
        events.extraCodingReceived(record);
        break;
    }
    case Record::Config:
        takeReply(driver.link(), reply.shape, rq.xferBuf.data());
        rq.configRecord = rq.xferBuf;
        events.configReceived(rq.configRecord);
        break;
    case Record::Gearbox: {
        gearbox::Record gears{};
        takeReply(driver.link(), reply.shape, gears.data());
        events.gearboxReceived(gears);
        break;
    }
    }
    rq.state = State::Idle;
}

namespace {

// The read a save makes first, for the bytes the unit keeps: its code, the state that awaits its
// reply, and the reply's shape.
struct ReadFirst {
    Record record;
    std::uint8_t readCode;
    State awaiting;
    ReplyShape shape;
};
constexpr ReadFirst ReadsFirst[] = {
    {Record::ExtraCoding, code::ReadExtraCoding, State::ExtraCodingBeforeSave, reply::ExtraCoding},
    {Record::Config, code::ReadConfig, State::ConfigBeforeSave, reply::Config},
};

} // namespace

void saveReadingFirst(SessionDriver &driver, Session &s, const Request &save, Record record)
{
    if (s.recordRead[std::size_t(record)]) {
        sendThen(driver, s, save);
        return;
    }
    for (const ReadFirst &r : ReadsFirst)
        if (r.record == record) {
            // The request keeps its code and the record to save: only the read goes out now.
            s.rxMark = sendCommand(driver.link(), r.readCode);
            driver.pending().state = r.awaiting;
        }
}

void awaitBeforeSave(SessionDriver &driver, Session &s, Record record)
{
    PendingRequest &rq = driver.pending();
    const ReadFirst *r = nullptr;
    for (const ReadFirst &each : ReadsFirst)
        if (each.record == record)
            r = &each;
    if (driver.arrived(s, r->shape.awaited)) {
        // Only the bytes the unit keeps are taken: the page keeps what the user set, which is
        // what is saved.
        std::array<std::uint8_t, ConfigRecordSize> got{};
        takeReply(driver.link(), r->shape, got.data());
        s.recordRead[std::size_t(record)] = true;
        if (record == Record::ExtraCoding) {
            s.extraCodingCarried = {got[5], got[6]};
            rq.state = State::SaveExtraCoding;
        } else {
            rq.xferBuf[config::KeptByte] = got[config::KeptByte];
            rq.state = State::SaveConfig;
        }
        return;
    }
    if (driver.waitedMs() < std::uint32_t(driver.durations().answerTimeoutMs))
        return;
    const QString awaiting = awaitingText(rq.state, since(driver.link().totalReceived(), s.rxMark));
    rq.state = State::Idle;
    driver.events().saveAbandoned(record, awaiting);
}

void registerRequestSteps(SessionDriver &driver)
{
    // The mark is taken for every frame, though a request that awaits no reply counts no bytes:
    // whatever the unit answers stays queued until the next sending step purges it.
    for (const Request &request : Requests) {
        if (request.payload == Payload::ExtraCoding)
            driver.registerStep(request.state, [&driver, &request](Session &s) {
                saveReadingFirst(driver, s, request, Record::ExtraCoding);
            });
        else if (request.payload == Payload::Config)
            driver.registerStep(request.state,
                                [&driver, &request](Session &s) { saveReadingFirst(driver, s, request, Record::Config); });
        else
            driver.registerStep(request.state, [&driver, &request](Session &s) { sendThen(driver, s, request); });
    }
    for (const RecordReply &reply : RecordReplies)
        driver.registerStep(reply.state, [&driver, &reply](Session &s) { awaitRecord(driver, s, reply); });
    // Polled, for the answer time-out; the save leaves as soon as the read is answered.
    for (const auto &[st, record] : {std::pair{State::ExtraCodingBeforeSave, Record::ExtraCoding},
                                     std::pair{State::ConfigBeforeSave, Record::Config}}) {
        const Record r = record;
        driver.registerStep(st, [&driver, r](Session &s) { awaitBeforeSave(driver, s, r); }, driver.durations().quietCheckMs);
    }
    driver.runAtOnce(State::SaveExtraCoding);
    driver.runAtOnce(State::SaveConfig);
}

} // namespace mfd
