#pragma once
// The values that live for one run of "Connect" (a nested "Connect" gets its own set).

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>

#include "engine/file_handle.h"
#include "engine/protocol.h"
#include "engine/states.h"
#include "engine/upload_progress.h"

namespace mfd {

// A file of an SD batch, fixed when the batch starts: later folder changes do not move it.
struct BatchFile {
    QByteArray localPath; // as the file system spells it, any encoding
    QString shownName;    // the name as the user reads it
    QByteArray rawName;   // the name's bytes on the PC
    bool utf8Name = true; // false: a name from another system, taken as Windows-1251 bytes
};

struct Session {
    std::uint32_t RxMark = 0;
    std::uint32_t PauseMark = 0;
    std::int32_t ConnectTries = 0;
    // When this run began, for the wire trace's time stamps (its first traced pass when the run
    // was not started by "Connect").
    std::optional<std::uint32_t> StartMark;

    // Bytes 5 and 6 of the extra coding record as this session's unit gave them, none until it
    // has: a save reads them first, and never hands one car's bytes to the next.
    std::optional<std::array<std::uint8_t, 2>> ExtraCodingCarried;

    // Which records a reply of this session carried (extra coding, configuration, gearbox, by
    // Record): a save of one that was not asks first, and a configuration save reads it first.
    std::array<bool, 3> RecordRead{};

    // The flash disks' sizes in MB and the card's in units of 16 MB (0: no card) as the unit
    // gave them at this session's opening.
    std::optional<std::array<std::uint8_t, 4>> DiskMb;
    std::optional<std::uint8_t> SdUnits;

    // Transfers (SD folder and flash image uploads).
    QList<BatchFile> BatchList;
    QStringList BatchFailures;   // each file not written, with the reason
    QSet<QString> BatchCardNames; // unit paths started in this batch, letter case folded
    QString FailReason;          // why the current file is not written
    int BatchIndex = 0;
    int BatchFailed = 0; // files of the batch not written, so a partial batch is not called done
    State ReturnState = State::DiskQuery;
    // The upload under way, from its first frame to its end however it ends, and how far the
    // unit took it: the file under way by its status name (empty between files), the bytes of it
    // acknowledged with the right checksum, and the batch's files written and not written.
    std::optional<UploadProgress::Kind> Upload;
    QString FileShown;
    qint64 FileAcked = 0;
    QStringList BatchWritten;
    QStringList BatchNotWritten;
    QByteArray FileData; // an image, read whole: its disk bounds it
    FileHandle SdFile;   // the SD file under way, read a frame at a time: nothing bounds it
    qint64 FileSize = 0; // the file under way's size as it started: no more of it is sent
    qint64 FilePos = 0;
    QString DevicePath;
    std::array<std::uint8_t, ImageBlockSize> BlockBuf{};
    std::uint8_t BlockSum = 0;
};

} // namespace mfd
