/*
 * Uploads a list of local files to the unit's SD card one after another, as a chain of driver
 * states: each registered step does one thing, sets the pending request's next state and returns,
 * and all per-file and per-batch progress lives in Session. A batch starts from the pending
 * request's sdFiles. Each file is opened and checked, announced with a start frame naming its card
 * path, sent in blocks each acknowledged with its checksum, and closed with an end frame. A
 * refusal or a checksum mismatch goes through SdFileError, which records the failure and, like a
 * clean end, returns to SdFileDone to take the next file or report the batch.
 */
#include "engine/session/sd_batch.h"
#include "engine/base/plain_text.h"
#include "engine/base/arith.h"
#include "engine/unit/protocol.h"
#include "engine/unit/states.h"
#include "engine/unit/trace.h"
#include "engine/unit/card_paths.h"
#include "engine/unit/frames.h"
#include "engine/session/local_files.h"

#include <algorithm>
#include <limits>
#include <memory>

namespace mfd {

namespace {

// One SdBatch serves every registered step and holds only the driver, so nothing of an upload is
// kept here between passes.
class SdBatch {
public:
    explicit SdBatch(SessionDriver &driver) : driver_(driver) {}

    void batchStart(Session &s)
    {
        // A file an earlier batch left open is closed before the list is replaced.
        s.sdFile.reset();
        const QList<BatchFile> files = rq().sdFiles;
        // An empty list goes straight to Idle: no upload is marked and nothing is shown.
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
        // Both endAck and fileError go on to returnState, so every file, written or not, passes
        // through SdFileDone, which picks the next one.
        s.returnState = State::SdFileDone;
        s.batchFailed = 0;
        s.batchFailures.clear();
        s.batchCardNames.clear();
        // Failures listed by an earlier batch are cleared from view before this one runs.
        view().showTransferFailures({});
        rq().state = State::SdNextFile;
    }

    void startCurrent(Session &) { rq().state = State::SdOpenFile; }

    void nextFile(Session &s)
    {
        // batchIndex moves only after a file has ended: with 3 files, indexes 0 and 1 move on, and
        // index 2 reports the outcome.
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
        // An index outside the list ends the upload and goes idle with no outcome shown.
        if (s.batchIndex < 0 || s.batchIndex >= s.batchList.size()) {
            s.upload.reset();
            rq().state = State::Idle;
            return;
        }
        const BatchFile &file = s.batchList.at(s.batchIndex);
        const SdTarget target = sdTarget(rq().sdFolder, file.shownName, file.rawName, file.utf8Name);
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
        // Links::Refuse: a link in the folder is not followed to whatever it names.
        OpenedFile opened = openRegularFile(file.localPath, Links::Refuse);
        if (opened.problem == FileProblem::Missing)
            return refuse(s, QStringLiteral("the file has vanished from its folder"));
        if (opened.problem != FileProblem::None)
            return refuse(s, QStringLiteral("the file cannot be read: ") + opened.reason);
        // sdUnits 4 gives 4 × 16 MB = 67,108,864 bytes; a file of 67,108,865 bytes is refused
        // before any frame goes out.
        if (opened.size > cardBytes(s))
            return refuse(s, QStringLiteral("%1 is %2 bytes, larger than the card (%3 MB, %4 bytes): nothing was sent")
                                 .arg(plainText(file.shownName))
                                 .arg(opened.size)
                                 .arg(16 * int(*s.sdUnits))
                                 .arg(cardBytes(s)));
        // The name is taken only once every check has passed, so a refused file does not block a
        // later one of the same name.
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
        // The rate's clock starts only once the start frame is out.
        rq().uploadStartMs = driver_.clock().nowMs();
    }

    void startAck(Session &s)
    {
        // Only the awaited lead moves on to the first block; otherwise the state is left as
        // awaitLead leaves it.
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
        // A short read means the file shrank since it was opened: what was checked at the open is
        // what is sent, never a shorter file.
        if (piece.bytes < n)
            return refuse(s, QStringLiteral("the file became shorter while it was sent (%1 of its %2 bytes)")
                                 .arg(s.filePos + qint64(piece.bytes))
                                 .arg(s.fileSize));
        s.receivedAtFrame = beginFrame(link);
        // filePos moves before the acknowledgement, so blockAck compares it with fileSize to
        // choose what follows, while fileAcked lags until the checksum matches.
        s.filePos += static_cast<qint64>(n);
        // Kept for blockAck to compare with the checksum the unit returns for this block.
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
        // The next state is chosen first and overridden on a mismatch: with fileSize 2500, filePos
        // 2000 leads to SdSendBlock and 2500 to SdSendEnd.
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
        // Closed and cleared before the end is told, so a listener finds no file held.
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
        // Collected for the list shown once the batch ends, each entry the card path with its
        // reason.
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
        // Only the reason and the state are set here: fileError, on the next pass, closes the file
        // and counts the failure.
        s.failReason = reason;
        rq().state = State::SdFileError;
    }

    // The most a file may hold, from the card size the unit gave at this session's opening (16 MB
    // units, a megabyte counted as 2^20 bytes as for the disks); no limit before it is known.
    static qint64 cardBytes(const Session &s)
    {
        // sdUnits 2 gives 2 × (16 << 20) = 33,554,432 bytes; a card of 0 units never gets here, as
        // openFile refuses it first.
        return s.sdUnits ? qint64(*s.sdUnits) * (qint64(16) << 20) : std::numeric_limits<qint64>::max();
    }

    SessionDriver &driver_;
};

} // namespace

QString sdBatchOutcome(int failed, int total)
{
    // failed 2 of total 5 gives "2 of 5 files not loaded to SD".
    if (failed == 0)
        return QStringLiteral("Files is loaded to SD...");
    return QStringLiteral("%1 of %2 files not loaded to SD").arg(failed).arg(total);
}

void registerSdSteps(SessionDriver &driver)
{
    // Shared and captured by each step's function, so the object lives as long as the driver keeps
    // any of them.
    auto batch = std::make_shared<SdBatch>(driver);
    // Turns a member function into a driver step bound to the one shared object.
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
                              // The upload mark is cleared only when it is this batch's, so a mark
                              // of another upload kind stays.
                              if (s.upload == UploadProgress::SdBatch)
                                  s.upload.reset();
                          });
}

} // namespace mfd
