/*
 * Turns each front-end call into a request for the driver, and hands the driver's events on to
 * every listener. Each call captures the values it sends and submits a function that fills the
 * PendingRequest when the driver takes it. Uploads and firmware set the state directly; the other
 * calls go through request(). open and pass let a front end run passes on the member session
 * itself, and the query calls read whichever session the driver currently holds.
 */
#include "engine/session/unit_session.h"
#include "engine/unit/gamma_tables.h"
#include "engine/session/image_upload.h"
#include "engine/session/unit_steps.h"

#include <algorithm>

namespace mfd {

// listeners_ is declared before driver_, so it is already constructed when the driver is given a
// reference to it.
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
             || command.kind == CommandKind::AnsweredByConfig);
    // The kind and state are read now, so the submitted function holds only copies and never the
    // command itself.
    const bool withArg = command.kind == CommandKind::WithArg;
    const State state = *command.state;
    const std::uint8_t code = command.code;
    driver_.submit([=](PendingRequest &rq) {
        if (withArg)
            rq.arg = static_cast<std::uint8_t>(arg & 0xFF);
        rq.request(state, code);
    });
}

void UnitSession::read(const RecordRow &row)
{
    // The row is captured by reference, so it must still exist when the driver takes the request.
    driver_.submit([&row](PendingRequest &rq) { rq.request(row.readState, row.readCode); });
}

void UnitSession::write(const RecordRow &row, std::span<const std::uint8_t> bytes)
{
    // At most row.size bytes are kept, and longer input is cut off.
    const RecordBytes copy(bytes.begin(), bytes.begin() + std::min(bytes.size(), row.size));
    driver_.submit([&row, copy](PendingRequest &rq) {
        // The buffer is zeroed up to row.size first, so shorter input is padded: 5 bytes for an
        // 8-byte row leave the last 3 zero.
        std::fill_n(rq.xferBuf.begin(), row.size, 0);
        std::copy(copy.begin(), copy.end(), rq.xferBuf.begin());
        rq.request(row.saveState, row.saveCode);
    });
}

void UnitSession::setGamma(int table, std::vector<std::uint8_t> bytes)
{
    // at() throws std::out_of_range for a table outside 0 to 2, before anything is submitted.
    const State state = gamma::Tables.at(std::size_t(table)).setState;
    driver_.submit([state, bytes = std::move(bytes)](PendingRequest &rq) {
        rq.gammaTable = bytes;
        rq.request(state, code::SetGamma);
    });
}

void UnitSession::uploadSd(const QString &to, QList<BatchFile> files)
{
    driver_.submit([to, files = std::move(files)](PendingRequest &rq) {
        rq.sdFolder = to;
        rq.sdFiles = files;
        rq.state = State::SdBatchStart;
    });
}

void UnitSession::uploadImage(const QString &file, int disk)
{
    driver_.submit([file, disk](PendingRequest &rq) {
        rq.fileName = file;
        rq.disk = static_cast<std::uint8_t>(disk);
        rq.state = State::ImageOpen;
    });
}

void UnitSession::sendFirmware(const QString &file, std::uint8_t target)
{
    driver_.submit([file, target](PendingRequest &rq) {
        rq.state = State::FirmwareSend;
        rq.fileName = file;
        rq.firmwareTarget = target;
    });
}

void UnitSession::stopUpload()
{
    if (driver_.uploadUnderWay())
        driver_.submit([](PendingRequest &rq) { rq.state = State::Idle; });
}

std::optional<RecordBytes> UnitSession::recordRead(const RecordRow &row) const
{
    const Session *s = driver_.current();
    // Without a current session nothing has been read, so the result is empty.
    return s ? s->lastRead[recordIndex(row.record)] : std::nullopt;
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
    // The member session becomes the driver's current one only after the port has opened; a failed
    // open leaves the state as it was.
    driver_.setCurrent(&session_);
    pending().state = State::SessionOpening;
    return true;
}

// Each forwarder calls the listeners in the order listen added them.
void UnitSession::Listeners::sessionOpened(const DiskSizes &sizes)
{
    for (UnitEvents *l : all)
        l->sessionOpened(sizes);
}

void UnitSession::Listeners::recordReceived(const RecordRow &row, std::span<const std::uint8_t> bytes)
{
    for (UnitEvents *l : all)
        l->recordReceived(row, bytes);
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

void UnitSession::Listeners::saveAbandoned(const RecordRow &row, const QString &awaiting)
{
    for (UnitEvents *l : all)
        l->saveAbandoned(row, awaiting);
}

void UnitSession::Listeners::recordSaved(const RecordRow &row, std::span<const std::uint8_t> bytes)
{
    for (UnitEvents *l : all)
        l->recordSaved(row, bytes);
}

void UnitSession::Listeners::recordKept(const RecordRow &row, const QString &file)
{
    for (UnitEvents *l : all)
        l->recordKept(row, file);
}

void UnitSession::Listeners::recordNotKept(const RecordRow &row, const QString &why)
{
    for (UnitEvents *l : all)
        l->recordNotKept(row, why);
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
