#include "engine/session/requests.h"
#include "engine/unit/command_table.h"
#include "engine/session/session_driver.h"
#include "engine/unit/config_record.h"
#include "engine/unit/gamma_tables.h"
#include "engine/base/arith.h"

#include <algorithm>

namespace mfd {

std::optional<int> gammaTableOf(State st)
{
    for (std::size_t i = 0; i < gamma::Tables.size(); ++i)
        if (gamma::Tables[i].setState == st)
            return int(i);
    return std::nullopt;
}

namespace {

std::vector<std::uint8_t> payloadOf(SessionDriver &driver, const Request &request)
{
    PendingRequest &rq = driver.pending();
    switch (request.payload) {
    case Payload::None:
        return {};
    case Payload::Arg:
        return {rq.arg};
    case Payload::Gamma:
        return rq.gammaTable;
    }
    return {};
}

std::optional<RecordBytes> &lastRead(Session &s, const RecordRow &row) { return s.lastRead[recordIndex(row.record)]; }

// A reply the driver has seen arrive whole, into the transfer buffer: the session has read the
// record.
std::span<const std::uint8_t> takeRecord(SessionDriver &driver, Session &s, const RecordRow &row)
{
    PendingRequest &rq = driver.pending();
    takeReply(driver.link(), row.reply, rq.xferBuf.data());
    const std::span<const std::uint8_t> bytes(rq.xferBuf.data(), row.size);
    lastRead(s, row) = RecordBytes(bytes.begin(), bytes.end());
    return bytes;
}

void sendSave(SessionDriver &driver, Session &s, const RecordRow &row)
{
    PendingRequest &rq = driver.pending();
    RecordBytes bytes(rq.xferBuf.begin(), rq.xferBuf.begin() + row.size);
    // The unit's own bytes: those a read of this session brought (the save reads first when none
    // has), never what another record's transfer or another car's session left in the buffer.
    if (const auto &read = lastRead(s, row); row.keptBy == KeptBy::Engine && read)
        std::copy_n(read->begin() + row.keptFirst, row.keptCount, bytes.begin() + row.keptFirst);
    s.receivedAtFrame = sendCommand(driver.link(), rq.code, row.savePayload(bytes));
    // What a later save builds on is what the unit now holds.
    std::copy(bytes.begin(), bytes.end(), rq.lastKnown[recordIndex(row.record)].begin());
    rq.state = State::Idle;
    driver.events().recordSaved(row, bytes);
}

} // namespace

void sendThen(SessionDriver &driver, Session &s, const Request &request)
{
    PendingRequest &rq = driver.pending();
    s.receivedAtFrame = sendCommand(driver.link(), rq.code, payloadOf(driver, request));
    rq.state = request.next;
}

void readRecord(SessionDriver &driver, Session &s, const RecordRow &row)
{
    PendingRequest &rq = driver.pending();
    // The code is the request's: Read Config shares its state with the commands the
    // configuration record answers.
    s.receivedAtFrame = sendCommand(driver.link(), rq.code);
    rq.state = row.replyState;
}

void awaitRecord(SessionDriver &driver, Session &s, const RecordRow &row)
{
    if (!driver.arrived(s, row.reply.awaited))
        return;
    PendingRequest &rq = driver.pending();
    const std::span<const std::uint8_t> bytes = takeRecord(driver, s, row);
    std::copy(bytes.begin(), bytes.end(), rq.lastKnown[recordIndex(row.record)].begin());
    rq.state = State::Idle;
    driver.events().recordReceived(row, bytes);
}

// Whether the record must be kept before this save: the session has a keeper and has not kept
// it yet.
bool mustKeep(SessionDriver &driver, const Session &s, const RecordRow &row)
{
    return driver.keeper() && !s.kept[recordIndex(row.record)];
}

// Hands the unit's record to the keeper; false, with the request given up and the reason told,
// when it could not be kept: then nothing of the save goes out.
bool keepRecord(SessionDriver &driver, Session &s, const RecordRow &row, std::span<const std::uint8_t> bytes)
{
    std::optional<std::int32_t> number;
    if (const auto &config = s.lastRead[recordIndex(Record::Config)])
        number = config::decode(asRecord<config::Record>(*config)).number;
    std::optional<DiskSizes> disks;
    if (s.diskMb)
        disks = DiskSizes{*s.diskMb, s.sdUnits.value_or(0)};
    const KeepResult kept = driver.keeper()->keep({row, bytes, number, disks});
    if (!kept.error.isEmpty()) {
        driver.pending().state = State::Idle;
        driver.events().recordNotKept(row, kept.error);
        return false;
    }
    s.kept[recordIndex(row.record)] = true;
    driver.events().recordKept(row, kept.file);
    return true;
}

void saveRecord(SessionDriver &driver, Session &s, const RecordRow &row)
{
    const bool keep = mustKeep(driver, s, row);
    if (const auto &read = lastRead(s, row); read || (row.keptBy == KeptBy::Nothing && !keep)) {
        if (keep && !keepRecord(driver, s, row, *read))
            return;
        sendSave(driver, s, row);
        return;
    }
    // The request keeps its code and the record to save: only the read goes out now.
    s.receivedAtFrame = sendCommand(driver.link(), row.readCode);
    driver.pending().state = row.readBeforeSave;
}

void awaitBeforeSave(SessionDriver &driver, Session &s, const RecordRow &row)
{
    PendingRequest &rq = driver.pending();
    if (driver.arrived(s, row.reply.awaited)) {
        // Only the bytes the unit keeps are taken: the transfer buffer keeps what the user set,
        // which is what is saved. The read shows nowhere: no page changes for it.
        std::array<std::uint8_t, RecordMax> got{};
        takeReply(driver.link(), row.reply, got.data());
        lastRead(s, row) = RecordBytes(got.begin(), got.begin() + row.size);
        if (mustKeep(driver, s, row) && !keepRecord(driver, s, row, std::span(got.data(), row.size)))
            return;
        std::copy_n(got.begin() + row.keptFirst, row.keptCount, rq.xferBuf.begin() + row.keptFirst);
        rq.state = row.saveState;
        return;
    }
    if (driver.waitedMs() < std::uint32_t(driver.durations().answerTimeoutMs))
        return;
    const QString awaiting = awaitingText(rq.state, since(driver.link().totalReceived(), s.receivedAtFrame));
    rq.state = State::Idle;
    driver.events().saveAbandoned(row, awaiting);
}

void registerRequestSteps(SessionDriver &driver)
{
    // The mark is taken for every frame, though a request that awaits no reply counts no bytes:
    // whatever the unit answers stays queued until the next sending step purges it.
    for (const Request &request : Requests)
        driver.registerStep(request.state, [&driver, &request](Session &s) { sendThen(driver, s, request); });
    for (const RecordRow &row : RecordRows) {
        driver.registerStep(row.readState, [&driver, &row](Session &s) { readRecord(driver, s, row); });
        driver.registerStep(row.replyState, [&driver, &row](Session &s) { awaitRecord(driver, s, row); });
        driver.registerStep(row.saveState, [&driver, &row](Session &s) { saveRecord(driver, s, row); });
        // Polled, for the answer time-out; the save leaves as soon as the read is answered.
        driver.registerStep(row.readBeforeSave, [&driver, &row](Session &s) { awaitBeforeSave(driver, s, row); },
                            driver.durations().quietCheckMs);
        driver.runAtOnce(row.saveState);
    }
}

} // namespace mfd
