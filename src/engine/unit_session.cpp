/*
 * Turns the front end's calls into requests for the session driver, which the constructor builds
 * over the link, clock and view with this session's listener fan-out before registering the unit
 * steps. The send, read, write, gamma and upload calls never talk to the unit. Instead they fill
 * the slot pending() returns and then either call request() with a state and command code or set
 * the state outright. Listeners passes each driver event to every UnitEvents given to listen(), in
 * the order they were added.
 */
#include "engine/unit_session.h"
#include "engine/gamma_tables.h"
#include "engine/unit_steps.h"

#include <algorithm>

namespace mfd {

UnitSession::UnitSession(Link &link, Clock &clock, DriverView &view, const Durations &durations)
    : driver_(link, clock, view, listeners_)
{
    // The steps take their poll intervals as they are registered.
    driver_.setDurations(durations);
    registerUnitSteps(driver_);
}

// Only the pointer is kept, so the listener has to stay alive as long as the session can raise
// events; a listener added twice hears each event twice.
void UnitSession::listen(UnitEvents &listener) { listeners_.all.push_back(&listener); }

void UnitSession::send(const UnitCommand &command, int arg)
{
    // Records and gamma tables carry what their own calls copy or name.
    Q_ASSERT(command.kind == CommandKind::Plain || command.kind == CommandKind::WithArg
             || command.kind == CommandKind::Configured);
    // Only WithArg commands carry the argument, and only its low byte: arg 300 goes out as 44;
    // other kinds leave pending().arg untouched.
    if (command.kind == CommandKind::WithArg)
        pending().arg = static_cast<std::uint8_t>(arg & 0xFF);
    pending().request(command.state, command.code);
}

void UnitSession::read(Record record)
{
    // Any record besides Config and ExtraCoding reads the gearbox record.
    const std::uint8_t code = record == Record::Config        ? code::ReadConfig
                              : record == Record::ExtraCoding ? code::ReadExtraCoding
                                                              : code::ReadGearbox;
    const UnitCommand &row = commandRow(code);
    pending().request(row.state, row.code);
}

void UnitSession::write(const config::Record &record)
{
    // The record is kept twice: as the configuration record and as the transfer buffer's contents.
    pending().configRecord = record;
    pending().xferBuf = record;
    pending().request(State::SaveConfig, code::SaveConfig);
}

void UnitSession::write(const extra::Values &values)
{
    // Bytes 5 and 6 stay as they are here; the step puts this session's in as the frame leaves.
    write(extra::encode(values, pending().xferBuf[5], pending().xferBuf[6]));
}

void UnitSession::write(const extra::Record &record)
{
    // Only the record's length is copied to the front of the buffer; any bytes after it keep what
    // they held.
    std::copy(record.begin(), record.end(), pending().xferBuf.begin());
    pending().request(State::SaveExtraCoding, code::SaveExtraCoding);
}

void UnitSession::writeGearbox() { pending().request(State::SaveGearbox, code::SaveGearbox); }

// A table outside the gamma list makes at() throw std::out_of_range; a negative table becomes a
// huge size_t, so -1 throws too.
void UnitSession::setGamma(int table) { pending().request(gamma::Tables.at(std::size_t(table)).setState, code::SetGamma); }

void UnitSession::uploadSd(const QString &to)
{
    pending().sdFolder = to;
    pending().state = State::SdBatchStart;
}

void UnitSession::uploadImage(const QString &file, int disk)
{
    pending().fileName = file;
    pending().disk = static_cast<std::uint8_t>(disk);
    pending().state = State::ImageOpen;
}

void UnitSession::sendFirmware(const QString &file)
{
    pending().state = State::FirmwareSend;
    pending().fileName = file;
}

bool UnitSession::open()
{
    // A failed open returns before pending() is touched, so the state stays as it was.
    if (!driver_.tryOpen())
        return false;
    pending().state = State::SessionOpening;
    return true;
}

void UnitSession::Listeners::sessionOpened(const DiskSizes &sizes)
{
    for (UnitEvents *l : all)
        l->sessionOpened(sizes);
}

void UnitSession::Listeners::configReceived(const config::Record &record)
{
    for (UnitEvents *l : all)
        l->configReceived(record);
}

void UnitSession::Listeners::extraCodingReceived(const extra::Record &record)
{
    for (UnitEvents *l : all)
        l->extraCodingReceived(record);
}

void UnitSession::Listeners::gearboxReceived(const gearbox::Record &record)
{
    for (UnitEvents *l : all)
        l->gearboxReceived(record);
}

void UnitSession::Listeners::fileStarted(const QString &name)
{
    for (UnitEvents *l : all)
        l->fileStarted(name);
}

void UnitSession::Listeners::fileEnded(const QString &name, const std::optional<QString> &whyNot)
{
    for (UnitEvents *l : all)
        l->fileEnded(name, whyNot);
}

void UnitSession::Listeners::saveAbandoned(Record record, const QString &awaiting)
{
    for (UnitEvents *l : all)
        l->saveAbandoned(record, awaiting);
}

void UnitSession::Listeners::error(const QString &text)
{
    for (UnitEvents *l : all)
        l->error(text);
}

} // namespace mfd
