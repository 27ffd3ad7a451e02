#include "engine/session/unit_session.h"
#include "engine/unit/gamma_tables.h"
#include "engine/session/image_upload.h"
#include "engine/session/unit_steps.h"

#include <algorithm>

namespace mfd {

UnitSession::UnitSession(Link &link, Clock &clock, DriverView &view, const Durations &durations)
    : driver_(link, clock, view, listeners_)
{
    // The steps take their poll intervals as they are registered.
    driver_.setDurations(durations);
    registerUnitSteps(driver_);
}

void UnitSession::listen(UnitEvents &listener) { listeners_.all.push_back(&listener); }

void UnitSession::send(const UnitCommand &command, int arg)
{
    // Records and gamma tables carry what their own calls copy or name.
    Q_ASSERT(command.kind == CommandKind::Plain || command.kind == CommandKind::WithArg
             || command.kind == CommandKind::Configured);
    const bool withArg = command.kind == CommandKind::WithArg;
    const State state = command.state;
    const std::uint8_t code = command.code;
    driver_.leave([=](PendingRequest &rq) {
        if (withArg)
            rq.arg = static_cast<std::uint8_t>(arg & 0xFF);
        rq.request(state, code);
    });
}

const UnitCommand &UnitSession::readCommand(Record record)
{
    return commandRow(record == Record::Config        ? code::ReadConfig
                      : record == Record::ExtraCoding ? code::ReadExtraCoding
                                                      : code::ReadGearbox);
}

void UnitSession::read(Record record)
{
    const UnitCommand &row = readCommand(record);
    driver_.leave([&row](PendingRequest &rq) { rq.request(row.state, row.code); });
}

void UnitSession::write(const config::Record &record)
{
    driver_.leave([record](PendingRequest &rq) {
        rq.xferBuf = record;
        rq.request(State::SaveConfig, code::SaveConfig);
    });
}

void UnitSession::write(const extra::Values &values)
{
    // Bytes 5 and 6 go out as this session's unit gave them: the step puts them in as the frame
    // leaves.
    write(extra::encode(values, 0, 0));
}

void UnitSession::write(const extra::Record &record)
{
    driver_.leave([record](PendingRequest &rq) {
        std::copy(record.begin(), record.end(), rq.xferBuf.begin());
        rq.request(State::SaveExtraCoding, code::SaveExtraCoding);
    });
}

void UnitSession::writeGearbox()
{
    driver_.leave([](PendingRequest &rq) { rq.request(State::SaveGearbox, code::SaveGearbox); });
}

void UnitSession::setGamma(int table)
{
    const State state = gamma::Tables.at(std::size_t(table)).setState;
    driver_.leave([state](PendingRequest &rq) { rq.request(state, code::SetGamma); });
}

void UnitSession::uploadSd(const QString &to)
{
    driver_.leave([to](PendingRequest &rq) {
        rq.sdFolder = to;
        rq.state = State::SdBatchStart;
    });
}

void UnitSession::uploadImage(const QString &file, int disk)
{
    driver_.leave([file, disk](PendingRequest &rq) {
        rq.fileName = file;
        rq.disk = static_cast<std::uint8_t>(disk);
        rq.state = State::ImageOpen;
    });
}

void UnitSession::sendFirmware(const QString &file)
{
    driver_.leave([file](PendingRequest &rq) {
        rq.state = State::FirmwareSend;
        rq.fileName = file;
    });
}

void UnitSession::stopUpload()
{
    if (driver_.uploadUnderWay())
        driver_.leave([](PendingRequest &rq) { rq.state = State::Idle; });
}

bool UnitSession::recordRead(Record record) const
{
    const Session *s = driver_.current();
    return s && s->recordRead[std::size_t(record)];
}

std::optional<QString> UnitSession::imageRefusal(const QString &file, int disk) const
{
    const Session *s = driver_.current();
    const std::optional<std::array<std::uint8_t, 4>> sizes = s ? s->diskMb : std::nullopt;
    return mfd::imageRefusal(file, disk, sizes);
}

bool UnitSession::open()
{
    if (!driver_.tryOpen())
        return false;
    driver_.setCurrent(&session_);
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

void UnitSession::Listeners::uploadStopped(const UploadProgress &progress)
{
    for (UnitEvents *l : all)
        l->uploadStopped(progress);
}

void UnitSession::Listeners::portLost(const QString &why, const std::optional<UploadProgress> &stopped)
{
    for (UnitEvents *l : all)
        l->portLost(why, stopped);
}

void UnitSession::Listeners::error(const QString &text)
{
    for (UnitEvents *l : all)
        l->error(text);
}

} // namespace mfd
