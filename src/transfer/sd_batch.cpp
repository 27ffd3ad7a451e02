/*
 * Uploads a list of local files to the unit's SD card as a chain of session states.
 * registerSdSteps binds each state to a method of one shared SdBatch; each method does one step
 * and sets rq().SessionState to the next. Per file, the path goes in a start frame and its
 * acknowledgement is awaited, then data blocks follow, each acknowledged with a checksum, then an
 * end frame and its acknowledgement. Refusals and checksum mismatches lead to SdFileError, which
 * records the reason and moves on. Batch progress lives in the Session: BatchList, BatchIndex, the
 * failures and the case-folded card names already used.
 */
#include "transfer/sd_batch.h"
#include "session/arith.h"
#include "session/protocol.h"
#include "session/states.h"
#include "session/trace.h"
#include "transfer/code_page.h"
#include "transfer/frames.h"
#include "transfer/local_files.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <memory>

namespace mfd {

namespace {

// Characters a FAT card cannot hold in a name; a backslash the unit would take for a folder.
constexpr char16_t FatForbidden[] = u"\\:*?\"<>|";

class SdBatch {
public:
    explicit SdBatch(SessionDriver &driver) : driver_(driver) {}

    // Takes the files from the frontend's sdBatch source; with no source or no files the session
    // goes back to Idle. Otherwise the counters and shown failures are reset and file 0 starts,
    // with ReturnState bringing each finished file to SdFileDone.
    void batchStart(Session &s)
    {
        const ValueSource<QList<BatchFile>> *source = driver_.frontend().sdBatch;
        const QList<BatchFile> files = source ? source->values() : QList<BatchFile>();
        if (files.isEmpty()) {
            s.BatchList.clear();
            rq().SessionState = state::Idle;
            return;
        }
        s.BatchList = files;
        s.BatchIndex = 0;
        s.ReturnState = state::SdFileDone;
        s.BatchFailed = 0;
        s.BatchFailures.clear();
        s.BatchCardNames.clear();
        view().showTransferFailures({});
        rq().SessionState = state::SdNextFile;
    }

    void startCurrent(Session &) { rq().SessionState = state::SdOpenFile; }

    void nextFile(Session &s)
    {
        // The list is non-empty here, so size() - 1 is at least 0. With 3 files, index 2 fails 2 <
        // 2, so the batch ends and its outcome is shown.
        if (s.BatchIndex < s.BatchList.size() - 1) {
            ++s.BatchIndex;
            rq().SessionState = state::SdNextFile;
            return;
        }
        view().showTransferStatus(sdBatchOutcome(s.BatchFailed, int(s.BatchList.size())));
        view().showTransferFailures(s.BatchFailures);
        rq().SessionState = state::Idle;
    }

    void openFile(Session &s)
    {
        Link &link = driver_.link();
        // awaitLead counts received bytes from RxMark, so only replies to this frame are
        // considered.
        s.RxMark = beginFrame(link);
        // A restarted upload holds one file, never the abandoned one beside it.
        s.FileData = QByteArray();
        // An index outside the list returns to Idle without counting a failure.
        if (s.BatchIndex < 0 || s.BatchIndex >= s.BatchList.size()) {
            rq().SessionState = state::Idle;
            return;
        }
        const BatchFile &file = s.BatchList.at(s.BatchIndex);
        const SdTarget target = sdTarget(rq().SdFolder, file);
        s.DevicePath = target.devicePath;
        // Without bytes sdTarget has refused the path, and its reason becomes the failure.
        if (!target.pathBytes)
            return refuse(s, target.refusal);
        // The card ignores letter case: a second name differing only in case would land on the first.
        const QString cardName = s.DevicePath.toCaseFolded();
        if (s.BatchCardNames.contains(cardName))
            return refuse(s, QStringLiteral("the card already has this name from this batch (letter case aside)"));
        // Links::Refuse: a link among the files is reported as not a regular file, not read.
        FileContent content = readRegularFile(file.localPath, Links::Refuse);
        if (content.problem == FileProblem::Missing)
            return refuse(s, QStringLiteral("the file has vanished from its folder"));
        if (content.problem != FileProblem::None)
            return refuse(s, QStringLiteral("the file cannot be read: ") + content.reason);
        // The name is claimed only after the file has been read, so a refused file leaves the name
        // free for a later one.
        s.BatchCardNames.insert(cardName);
        s.FileData = std::move(content.data);
        s.FilePos = 0;
        view().showProgress(0, s.FileData.size(), true);
        view().showFileStarted(file.shownName);
        sendTransferFrame(link, sdStartFrame(*target.pathBytes), FrameBody::Path);
        rq().SessionState = state::SdStartAck;
        view().showTransferStatus(QStringLiteral("Loading file ") + file.shownName + QStringLiteral(" to SD..."));
        rq().TickMark = driver_.clock().Now();
    }

    void startAck(Session &s)
    {
        // Any other byte is logged and the state stays at SdStartAck, so later bytes are read on
        // later runs.
        if (awaitLead(driver_, s, lead::SdStart) == AckWait::Lead)
            rq().SessionState = state::SdSendBlock;
    }

    void sendBlock(Session &s)
    {
        Link &link = driver_.link();
        s.RxMark = beginFrame(link);
        // When n is 0, as for an empty file, the copy is skipped and the checksum covers no bytes,
        // but a data frame is still sent.
        const std::size_t n = sdBlockLength(s.FileData.size(), s.FilePos);
        if (n > 0)
            std::memcpy(s.BlockBuf.data(), s.FileData.constData() + s.FilePos, n);
        s.FilePos += static_cast<qint64>(n);
        s.BlockSum = sum8(s.BlockBuf.begin(), s.BlockBuf.begin() + static_cast<std::ptrdiff_t>(n));
        sendTransferFrame(link, sdDataFrame(s.BlockBuf.data(), n), FrameBody::Data);
        // The count shown includes this block before its acknowledgement arrives.
        view().showBytesSent(s.FilePos);
        rq().SessionState = state::SdBlockAck;
    }

    void blockAck(Session &s)
    {
        const ChecksumAck ack = awaitChecksumAck(driver_, s, lead::SdData);
        if (ack.wait != AckWait::Lead)
            return;
        const auto mismatch = blockAcknowledged(driver_, s, ack.checksum, QStringLiteral("data frame"), SdBlockMax);
        // The next state is chosen first and then overridden on a mismatch, so a bad checksum
        // stops the file even when blocks remain.
        rq().SessionState = s.FilePos < s.FileData.size() ? state::SdSendBlock : state::SdSendEnd;
        if (mismatch) {
            s.FailReason = *mismatch;
            qCDebug(lcSession).noquote() << s.DevicePath + QStringLiteral(": ") + s.FailReason;
            rq().SessionState = state::SdFileError;
        }
    }

    void sendEnd(Session &s)
    {
        s.RxMark = beginFrame(driver_.link());
        sendTransferFrame(driver_.link(), sdEndFrame(), FrameBody::None);
        rq().SessionState = state::SdEndAck;
    }

    void endAck(Session &s)
    {
        if (awaitLead(driver_, s, lead::SdEnd) != AckWait::Lead)
            return;
        view().showFileEnded(s.DevicePath, true);
        view().showTransferStatus(QStringLiteral("File ") + s.DevicePath + QStringLiteral(" written"));
        // The data is released, then ReturnState (SdFileDone) moves the batch to the next file.
        s.FileData = QByteArray();
        rq().SessionState = s.ReturnState;
    }

    void fileError(Session &s)
    {
        view().showFileEnded(s.DevicePath, false);
        view().showTransferStatus(QStringLiteral("File ") + s.DevicePath + QStringLiteral(" error"));
        s.FileData = QByteArray();
        // Counts the failure and records "path: reason"; FailReason is then cleared so it cannot
        // carry into the next file's message.
        ++s.BatchFailed;
        s.BatchFailures << s.DevicePath + QStringLiteral(": ") + s.FailReason;
        s.FailReason.clear();
        rq().SessionState = s.ReturnState;
    }

private:
    Slots &rq() { return driver_.requests(); }
    DriverView &view() { return driver_.view(); }

    // The file is not sent; the batch goes on with the next one.
    void refuse(Session &s, const QString &reason)
    {
        s.FailReason = reason;
        rq().SessionState = state::SdFileError;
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
        // C0 controls below 0x20, DEL and the C1 range 0x7F to 0x9F are caught before the FAT
        // list: a tab (0x09) gives the control-character reason.
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            return QStringLiteral("the card cannot hold a name with a control character");
        // The message names the character found: "a:b" gives "the card cannot hold a name with :".
        if (std::u16string_view(FatForbidden).find(u) != std::u16string_view::npos)
            return QStringLiteral("the card cannot hold a name with %1").arg(c);
    }
    return std::nullopt;
}

} // namespace

// Checks the card folder alone: no control or FAT-forbidden character, no "." or ".." part, every
// character in Windows-1251, and at most SdPathMax - 1 characters.
std::optional<QString> sdFolderRefusal(const QString &sdFolder)
{
    if (const auto bad = forbiddenCharacter(sdFolder))
        return bad;
    // Empty parts are skipped, so "/" and "a//b/" pass; only whole "." or ".." parts are refused,
    // not "..x".
    for (const QString &part : sdFolder.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return QStringLiteral("the card's folder cannot have a \"%1\" part").arg(part);
    if (!toWindows1251(sdFolder))
        return QStringLiteral("a character in the card's folder has no Windows-1251 code");
    if (sdFolder.size() >= SdPathMax)
        return QStringLiteral("the card's folder is longer than %1 characters").arg(SdPathMax - 1);
    return std::nullopt;
}

// Builds the card path as folder plus shown name, adding no separator between them. refusal is set
// exactly when pathBytes is left empty.
SdTarget sdTarget(const QString &sdFolder, const BatchFile &file)
{
    SdTarget t;
    t.devicePath = sdFolder + file.shownName;
    if (const auto bad = forbiddenCharacter(file.shownName)) {
        t.refusal = *bad;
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
    // Without bytes, length is blamed when the shown path is over SdPathMax characters, and a
    // character otherwise.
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
    // No failures gives the success text; 2 failures out of 5 gives "2 of 5 files not loaded to
    // SD".
    if (failed == 0)
        return QStringLiteral("Files is loaded to SD...");
    return QStringLiteral("%1 of %2 files not loaded to SD").arg(failed).arg(total);
}

void registerSdSteps(SessionDriver &driver)
{
    // One SdBatch serves every step; each step lambda holds the shared_ptr, so the object lives as
    // long as any registered step.
    auto batch = std::make_shared<SdBatch>(driver);
    // Turns a member function into a Session callback bound to that one object.
    const auto step = [batch](void (SdBatch::*f)(Session &)) {
        return [batch, f](Session &s) { ((*batch).*f)(s); };
    };
    driver.registerStep(state::SdBatchStart, step(&SdBatch::batchStart));
    driver.registerStep(state::SdNextFile, step(&SdBatch::startCurrent));
    driver.registerStep(state::SdFileDone, step(&SdBatch::nextFile));
    driver.registerStep(state::SdOpenFile, step(&SdBatch::openFile));
    driver.registerStep(state::SdStartAck, step(&SdBatch::startAck));
    driver.registerStep(state::SdSendBlock, step(&SdBatch::sendBlock));
    driver.registerStep(state::SdBlockAck, step(&SdBatch::blockAck));
    driver.registerStep(state::SdSendEnd, step(&SdBatch::sendEnd));
    driver.registerStep(state::SdEndAck, step(&SdBatch::endAck));
    driver.registerStep(state::SdFileError, step(&SdBatch::fileError));
    // From an acknowledgement to the next frame, and from one file to the next, nothing else runs.
    for (int st : {state::SdSendBlock, state::SdSendEnd, state::SdFileDone, state::SdNextFile, state::SdOpenFile})
        driver.runAtOnce(st);
}

} // namespace mfd
