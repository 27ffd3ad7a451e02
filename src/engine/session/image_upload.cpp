#include "engine/session/image_upload.h"
#include "engine/base/plain_text.h"
#include "engine/base/arith.h"
#include "engine/unit/protocol.h"
#include "engine/unit/states.h"
#include "engine/unit/trace.h"
#include "engine/unit/frames.h"

#include "engine/session/local_files.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <limits>
#include <memory>
#include <stdexcept>

namespace mfd {

namespace {

// The most an image for a disk may hold, from the sizes the unit gave at this session's opening
// (a megabyte counted as 2^20 bytes); no limit before they are known.
qint64 diskBytes(int disk, const std::optional<std::array<std::uint8_t, 4>> &diskMb)
{
    if (!diskMb || disk < 0 || std::size_t(disk) >= diskMb->size())
        return std::numeric_limits<qint64>::max();
    return qint64((*diskMb)[std::size_t(disk)]) << 20;
}

QString unreadableText(const QString &path, const QString &reason)
{
    return QStringLiteral("Cannot read file \"%1\". %2").arg(path, reason);
}

// Why an image is not sent, whatever the unit would say: not a regular file, larger than its
// disk, or empty (nothing to send would still go out as a block of zeros over the disk's start).
std::optional<QString> refusalOf(const QString &path, FileProblem problem, qint64 size, int disk,
                                 const std::optional<std::array<std::uint8_t, 4>> &diskMb)
{
    const QString name = QFileInfo(path).fileName();
    if (problem == FileProblem::NotRegular)
        return QStringLiteral("\"%1\" is not a regular file: nothing was sent").arg(path);
    if (problem == FileProblem::TooLarge || size > diskBytes(disk, diskMb))
        return QStringLiteral("%1 is %2 bytes, larger than disk %3 (%4 MB, %5 bytes): nothing was sent")
            .arg(name)
            .arg(size)
            .arg(disk)
            .arg(diskMb ? (*diskMb)[std::size_t(disk)] : 0)
            .arg(diskBytes(disk, diskMb));
    if (problem == FileProblem::None && size == 0)
        return QStringLiteral("%1 is empty (0 bytes): nothing was sent").arg(name);
    return std::nullopt;
}

class ImageUpload {
public:
    explicit ImageUpload(SessionDriver &driver) : driver_(driver) {}

    void open(Session &s)
    {
        Link &link = driver_.link();
        s.receivedAtFrame = beginFrame(link);
        // A restarted upload holds one file, never the abandoned one beside it.
        s.fileData = QByteArray();
        const QString path = rq().fileName;
        FileContent content = readRegularFile(QFile::encodeName(path), Links::Follow, diskBytes(s));
        if (content.problem == FileProblem::Missing)
            return; // looked for again on every pass until it exists
        if (content.problem == FileProblem::Unreadable)
            throw std::runtime_error(unreadableText(path, content.reason).toStdString());
        if (const auto why = refusalOf(path, content.problem, content.size, rq().disk, s.diskMb))
            return refuse(*why);
        s.fileData = std::move(content.data);
        s.fileSize = s.fileData.size();
        s.filePos = 0;
        s.upload = UploadProgress::Image;
        s.fileShown = fileName();
        s.fileAcked = 0;
        view().showProgress(0, s.fileSize, true);
        events().fileStarted(fileName());
        sendTransferFrame(link, imageStartFrame(rq().disk), FrameBody::None);
        rq().state = State::ImageStartAck;
        view().showTransferStatus(QStringLiteral("Loading file ") + fileName() + QStringLiteral(" to External Flash..."));
    }

    void startAck(Session &s)
    {
        if (awaitLead(driver_, s, lead::ImageStart) != AckWait::Lead)
            return;
        rq().state = State::ImageSendBlock;
        rq().uploadStartMs = driver_.clock().nowMs();
    }

    void sendBlock(Session &s)
    {
        Link &link = driver_.link();
        s.receivedAtFrame = beginFrame(link);
        s.filePos += static_cast<qint64>(fillImageBlock(s.blockBuf, s.fileData, s.filePos));
        s.blockSum = sum8(s.blockBuf.begin(), s.blockBuf.end());
        sendTransferFrame(link, imageBlockFrame(s.blockBuf), FrameBody::Data);
        view().showBytesSent(s.filePos);
        rq().state = State::ImageBlockAck;
    }

    void blockAck(Session &s)
    {
        const std::uint32_t count = since(driver_.link().totalReceived(), s.receivedAtFrame);
        if (count < reply::Ack) {
            view().showAckBytes(count);
            return;
        }
        const ChecksumAck ack = awaitChecksumAck(driver_, s, lead::ImageBlock);
        if (ack.wait != AckWait::Lead)
            return;
        const auto mismatch =
            blockAcknowledged(driver_, s, ack.checksum, QStringLiteral("image block"), qint64(ImageBlockSize));
        rq().state = s.filePos < s.fileSize ? State::ImageSendBlock : State::ImageWritten;
        if (!mismatch)
            s.fileAcked = s.filePos;
        if (mismatch) {
            s.failReason = *mismatch;
            qCDebug(lcSession).noquote() << fileName() + QStringLiteral(": ") + *mismatch;
            rq().state = State::ImageError;
        }
        // Nothing more goes out for this file: from here an action stops nothing, and is not
        // asked about, even while the end is being told.
        if (rq().state != State::ImageSendBlock)
            s.upload.reset();
    }

    void written(Session &s) { finish(s, true); }
    void failed(Session &s) { finish(s, false); }

private:
    PendingRequest &rq() { return driver_.pending(); }

    qint64 diskBytes(const Session &s) { return mfd::diskBytes(rq().disk, s.diskMb); }

    // The file is not sent: said in status panel 1 and in the window's report, and the driver
    // goes back to idle.
    void refuse(const QString &reason)
    {
        events().fileEnded(fileName(), reason);
        view().showTransferStatus(QStringLiteral("File ") + plainText(fileName()) + QStringLiteral(" error"));
        events().error(reason);
        rq().state = State::Idle;
    }
    DriverView &view() { return driver_.view(); }
    UnitEvents &events() { return driver_.events(); }
    QString fileName() { return QFileInfo(rq().fileName).fileName(); }

    void finish(Session &s, bool written)
    {
        // The upload is over before it is told: whoever hears the end finds none under way.
        s.upload.reset();
        s.fileShown.clear();
        s.fileData = QByteArray();
        const QString why = s.failReason;
        s.failReason.clear();
        rq().state = State::Idle;
        events().fileEnded(fileName(), written ? std::nullopt : std::optional<QString>(why));
        const QString outcome = written ? QStringLiteral(" written") : QStringLiteral(" error");
        view().showTransferStatus(QStringLiteral("File ") + plainText(fileName()) + outcome);
    }

    SessionDriver &driver_;
};

} // namespace

std::optional<QString> imageRefusal(const QString &path, int disk, const std::optional<std::array<std::uint8_t, 4>> &diskMb)
{
    const OpenedFile opened = openRegularFile(QFile::encodeName(path), Links::Follow);
    if (opened.problem == FileProblem::Missing)
        return std::nullopt;
    if (opened.problem == FileProblem::Unreadable)
        return unreadableText(path, opened.reason);
    return refusalOf(path, opened.problem, opened.size, disk, diskMb);
}

void registerImageSteps(SessionDriver &driver)
{
    auto upload = std::make_shared<ImageUpload>(driver);
    const auto step = [upload](void (ImageUpload::*f)(Session &)) {
        return [upload, f](Session &s) { ((*upload).*f)(s); };
    };
    // "Send" may name a file that does not exist yet; state 240 looks for it again on a timer.
    driver.registerStep(State::ImageOpen, step(&ImageUpload::open), driver.durations().missingFilePollMs);
    driver.registerStep(State::ImageStartAck, step(&ImageUpload::startAck));
    driver.registerStep(State::ImageSendBlock, step(&ImageUpload::sendBlock));
    driver.registerStep(State::ImageBlockAck, step(&ImageUpload::blockAck));
    driver.registerStep(State::ImageWritten, step(&ImageUpload::written));
    driver.registerStep(State::ImageError, step(&ImageUpload::failed));
    // From an acknowledgement to the next block, or to the telling of the file's end, nothing
    // else runs.
    for (State st : {State::ImageSendBlock, State::ImageWritten, State::ImageError})
        driver.runAtOnce(st);
    driver.releaseOnLeaving({State::ImageOpen, State::ImageStartAck, State::ImageSendBlock, State::ImageBlockAck,
                           State::ImageWritten, State::ImageError},
                          [](Session &s) {
                              if (s.upload != UploadProgress::Image)
                                  return;
                              s.upload.reset();
                              s.fileData = QByteArray();
                          });
}

} // namespace mfd
