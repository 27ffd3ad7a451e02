#include "engine/session/sd_batch.h"
#include "engine/base/plain_text.h"
#include "engine/base/arith.h"
#include "engine/unit/protocol.h"
#include "engine/unit/states.h"
#include "engine/unit/trace.h"
#include "engine/base/code_page.h"
#include "engine/unit/frames.h"
#include "engine/session/local_files.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <string_view>

namespace mfd {

namespace {

// Characters a FAT card cannot hold in a name; a backslash the unit would take for a folder.
constexpr char16_t FatForbidden[] = u"\\:*?\"<>|";

class SdBatch {
public:
    explicit SdBatch(SessionDriver &driver) : driver_(driver) {}

    void batchStart(Session &s)
    {
        s.sdFile.reset();
        const ValueSource<QList<BatchFile>> *source = driver_.sources().sdBatch;
        const QList<BatchFile> files = source ? source->values() : QList<BatchFile>();
        if (files.isEmpty()) {
            s.batchList.clear();
            rq().state = State::Idle;
            return;
        }
        s.batchList = files;
        s.batchIndex = 0;
        s.upload = UploadProgress::SdBatch;
        s.fileShown.clear();
        s.batchWritten.clear();
        s.batchNotWritten.clear();
        s.returnState = State::SdFileDone;
        s.batchFailed = 0;
        s.batchFailures.clear();
        s.batchCardNames.clear();
        view().showTransferFailures({});
        rq().state = State::SdNextFile;
    }

    void startCurrent(Session &) { rq().state = State::SdOpenFile; }

    void nextFile(Session &s)
    {
        if (s.batchIndex < s.batchList.size() - 1) {
            ++s.batchIndex;
            rq().state = State::SdNextFile;
            return;
        }
        view().showTransferStatus(sdBatchOutcome(s.batchFailed, int(s.batchList.size())));
        view().showTransferFailures(s.batchFailures);
        s.upload.reset();
        rq().state = State::Idle;
    }

    void openFile(Session &s)
    {
        Link &link = driver_.link();
        s.receivedAtFrame = beginFrame(link);
        // A restarted upload holds one file, never the abandoned one beside it.
        s.sdFile.reset();
        if (s.batchIndex < 0 || s.batchIndex >= s.batchList.size()) {
            s.upload.reset();
            rq().state = State::Idle;
            return;
        }
        const BatchFile &file = s.batchList.at(s.batchIndex);
        const SdTarget target = sdTarget(rq().sdFolder, file);
        s.devicePath = target.devicePath;
        // The unit said 0 for the card: there is none to write to, whatever the file's size.
        if (s.sdUnits && *s.sdUnits == 0)
            return refuse(s, QStringLiteral("the unit reports no SD card: nothing was sent"));
        if (!target.pathBytes)
            return refuse(s, target.refusal);
        // The card ignores letter case: a second name differing only in case would land on the first.
        const QString cardName = s.devicePath.toCaseFolded();
        if (s.batchCardNames.contains(cardName))
            return refuse(s, QStringLiteral("the card already has this name from this batch (letter case aside)"));
        OpenedFile opened = openRegularFile(file.localPath, Links::Refuse);
        if (opened.problem == FileProblem::Missing)
            return refuse(s, QStringLiteral("the file has vanished from its folder"));
        if (opened.problem != FileProblem::None)
            return refuse(s, QStringLiteral("the file cannot be read: ") + opened.reason);
        if (opened.size > cardBytes(s))
            return refuse(s, QStringLiteral("%1 is %2 bytes, larger than the card (%3 MB, %4 bytes): nothing was sent")
                                 .arg(plainText(file.shownName))
                                 .arg(opened.size)
                                 .arg(16 * int(*s.sdUnits))
                                 .arg(cardBytes(s)));
        s.batchCardNames.insert(cardName);
        s.sdFile = std::move(opened.handle);
        s.fileSize = opened.size;
        s.filePos = 0;
        s.fileShown = file.shownName;
        s.fileAcked = 0;
        view().showProgress(0, s.fileSize, true);
        events().fileStarted(file.shownName);
        sendTransferFrame(link, sdStartFrame(*target.pathBytes), FrameBody::Path);
        rq().state = State::SdStartAck;
        view().showTransferStatus(QStringLiteral("Loading file ") + plainText(file.shownName) + QStringLiteral(" to SD..."));
        rq().uploadStartMs = driver_.clock().nowMs();
    }

    void startAck(Session &s)
    {
        if (awaitLead(driver_, s, lead::SdStart) == AckWait::Lead)
            rq().state = State::SdSendBlock;
    }

    void sendBlock(Session &s)
    {
        Link &link = driver_.link();
        const std::size_t n = sdBlockLength(s.fileSize, s.filePos);
        const PieceRead piece = readPiece(s.sdFile, s.filePos, reinterpret_cast<char *>(s.blockBuf.data()), n);
        // Nothing goes out that is not the file as it was when it started.
        if (!piece.error.isEmpty())
            return refuse(s, QStringLiteral("the file cannot be read: ") + piece.error);
        if (piece.bytes < n)
            return refuse(s, QStringLiteral("the file became shorter while it was sent (%1 of its %2 bytes)")
                                 .arg(s.filePos + qint64(piece.bytes))
                                 .arg(s.fileSize));
        s.receivedAtFrame = beginFrame(link);
        s.filePos += static_cast<qint64>(n);
        s.blockSum = sum8(s.blockBuf.begin(), s.blockBuf.begin() + static_cast<std::ptrdiff_t>(n));
        sendTransferFrame(link, sdDataFrame(s.blockBuf.data(), n), FrameBody::Data);
        view().showBytesSent(s.filePos);
        rq().state = State::SdBlockAck;
    }

    void blockAck(Session &s)
    {
        const ChecksumAck ack = awaitChecksumAck(driver_, s, lead::SdData);
        if (ack.wait != AckWait::Lead)
            return;
        const auto mismatch = blockAcknowledged(driver_, s, ack.checksum, QStringLiteral("data frame"), SdBlockMax);
        rq().state = s.filePos < s.fileSize ? State::SdSendBlock : State::SdSendEnd;
        if (!mismatch)
            s.fileAcked = s.filePos;
        if (mismatch) {
            s.failReason = *mismatch;
            qCDebug(lcSession).noquote() << plainText(s.devicePath) + QStringLiteral(": ") + s.failReason;
            rq().state = State::SdFileError;
        }
    }

    void sendEnd(Session &s)
    {
        s.receivedAtFrame = beginFrame(driver_.link());
        sendTransferFrame(driver_.link(), sdEndFrame(), FrameBody::None);
        rq().state = State::SdEndAck;
    }

    void endAck(Session &s)
    {
        if (awaitLead(driver_, s, lead::SdEnd) != AckWait::Lead)
            return;
        s.sdFile.reset();
        s.fileShown.clear();
        s.batchWritten << s.devicePath;
        endIfLast(s);
        rq().state = s.returnState;
        events().fileEnded(s.devicePath, std::nullopt);
        view().showTransferStatus(QStringLiteral("File ") + plainText(s.devicePath) + QStringLiteral(" written"));
    }

    void fileError(Session &s)
    {
        const QString why = s.failReason;
        s.sdFile.reset();
        ++s.batchFailed;
        s.batchFailures << plainText(s.devicePath) + QStringLiteral(": ") + why;
        s.batchNotWritten << s.devicePath;
        s.fileShown.clear();
        s.failReason.clear();
        endIfLast(s);
        rq().state = s.returnState;
        events().fileEnded(s.devicePath, why);
        view().showTransferStatus(QStringLiteral("File ") + plainText(s.devicePath) + QStringLiteral(" error"));
    }

private:
    PendingRequest &rq() { return driver_.pending(); }
    DriverView &view() { return driver_.view(); }
    UnitEvents &events() { return driver_.events(); }

    // Once the batch's last file has ended, the upload is over before that end is told: whoever
    // hears it finds none under way. The batch's outcome follows at once.
    static void endIfLast(Session &s)
    {
        if (s.batchIndex >= s.batchList.size() - 1)
            s.upload.reset();
    }

    // The file is not sent, or no more of it; the batch goes on with the next one.
    void refuse(Session &s, const QString &reason)
    {
        s.failReason = reason;
        rq().state = State::SdFileError;
    }

    // The most a file may hold, from the card size the unit gave at this session's opening (16 MB
    // units, a megabyte counted as 2^20 bytes as for the disks); no limit before it is known.
    static qint64 cardBytes(const Session &s)
    {
        return s.sdUnits ? qint64(*s.sdUnits) * (qint64(16) << 20) : std::numeric_limits<qint64>::max();
    }

    SessionDriver &driver_;
};

} // namespace

namespace {

// Why the card cannot take text as part of a path, if it cannot: a control character (a name
// from a crafted archive could hold an escape sequence), or one FAT forbids.
std::optional<QString> forbiddenCharacter(const QString &text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            return QStringLiteral("the card cannot hold a name with a control character");
        if (std::u16string_view(FatForbidden).find(u) != std::u16string_view::npos)
            return QStringLiteral("the card cannot hold a name with %1").arg(c);
    }
    return std::nullopt;
}

// A FAT card drops the dots and spaces that end a name, so "a." and "a" would be one name there.
std::optional<QString> changedByTheCard(const QString &name)
{
    if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        return QStringLiteral("the card cannot hold a name that ends in a dot or a space (%1)").arg(quotedValue(name));
    return std::nullopt;
}

} // namespace

std::optional<QString> sdFolderRefusal(const QString &sdFolder)
{
    if (const auto bad = forbiddenCharacter(sdFolder))
        return bad;
    for (const QString &part : sdFolder.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return QStringLiteral("the card's folder cannot have a \"%1\" part").arg(part);
    for (const QString &part : sdFolder.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (const auto changed = changedByTheCard(part))
            return changed;
    if (!toWindows1251(sdFolder))
        return QStringLiteral("a character in the card's folder has no Windows-1251 code");
    if (sdFolder.size() >= SdPathMax)
        return QStringLiteral("the card's folder is longer than %1 characters").arg(SdPathMax - 1);
    return std::nullopt;
}

SdTarget sdTarget(const QString &sdFolder, const BatchFile &file)
{
    SdTarget t;
    t.devicePath = sdFolder + file.shownName;
    if (const auto bad = forbiddenCharacter(file.shownName)) {
        t.refusal = *bad;
        return t;
    }
    if (const auto changed = changedByTheCard(file.shownName)) {
        t.refusal = *changed;
        return t;
    }
    if (const auto bad = sdFolderRefusal(sdFolder)) {
        t.refusal = *bad;
        return t;
    }
    // A Windows-1251 byte with no character (0x98) is shown as the replacement character.
    if (file.utf8Name) {
        t.pathBytes = sdPathBytes(t.devicePath);
    } else if (const auto folder = toWindows1251(sdFolder); folder && !file.shownName.contains(QChar::ReplacementCharacter)) {
        // A name from a Windows archive is already in the unit's code page: its bytes go as they are.
        t.pathBytes = *folder + file.rawName;
    }
    if (!t.pathBytes)
        t.refusal = t.devicePath.size() > SdPathMax ? QStringLiteral("the path is longer than %1 characters").arg(SdPathMax)
                                                    : QStringLiteral("a character in the path has no Windows-1251 code");
    else if (t.pathBytes->size() > SdPathMax) {
        t.pathBytes.reset();
        t.refusal = QStringLiteral("the path is longer than %1 characters").arg(SdPathMax);
    }
    return t;
}

QString sdBatchOutcome(int failed, int total)
{
    if (failed == 0)
        return QStringLiteral("Files is loaded to SD...");
    return QStringLiteral("%1 of %2 files not loaded to SD").arg(failed).arg(total);
}

void registerSdSteps(SessionDriver &driver)
{
    auto batch = std::make_shared<SdBatch>(driver);
    const auto step = [batch](void (SdBatch::*f)(Session &)) {
        return [batch, f](Session &s) { ((*batch).*f)(s); };
    };
    driver.registerStep(State::SdBatchStart, step(&SdBatch::batchStart));
    driver.registerStep(State::SdNextFile, step(&SdBatch::startCurrent));
    driver.registerStep(State::SdFileDone, step(&SdBatch::nextFile));
    driver.registerStep(State::SdOpenFile, step(&SdBatch::openFile));
    driver.registerStep(State::SdStartAck, step(&SdBatch::startAck));
    driver.registerStep(State::SdSendBlock, step(&SdBatch::sendBlock));
    driver.registerStep(State::SdBlockAck, step(&SdBatch::blockAck));
    driver.registerStep(State::SdSendEnd, step(&SdBatch::sendEnd));
    driver.registerStep(State::SdEndAck, step(&SdBatch::endAck));
    driver.registerStep(State::SdFileError, step(&SdBatch::fileError));
    // From an acknowledgement to the next frame, and from one file to the next, nothing else runs.
    for (State st : {State::SdSendBlock, State::SdSendEnd, State::SdFileDone, State::SdNextFile, State::SdOpenFile})
        driver.runAtOnce(st);
    // A batch abandoned for another request leaves its file closed, not held until the next batch.
    driver.releaseOnLeaving({State::SdBatchStart, State::SdNextFile, State::SdFileDone, State::SdOpenFile,
                           State::SdStartAck, State::SdSendBlock, State::SdBlockAck, State::SdSendEnd,
                           State::SdEndAck, State::SdFileError},
                          [](Session &s) {
                              s.sdFile.reset();
                              if (s.upload == UploadProgress::SdBatch)
                                  s.upload.reset();
                          });
}

} // namespace mfd
