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

#include "engine/base/file_handle.h"
#include "engine/session/local_files.h"
#include "engine/unit/protocol.h"
#include "engine/unit/record_table.h"
#include "engine/unit/states.h"
#include "engine/session/upload_progress.h"

namespace mfd {

struct Session {
    std::uint32_t receivedAtFrame = 0;
    std::uint32_t pauseFromMs = 0;
    std::int32_t connectTries = 0;
    // When this run began, for the wire trace's time stamps (its first traced pass when the run
    // was not started by "Connect").
    std::optional<std::uint32_t> runStartMs;

    // Each record as a reply of this session carried it, by recordIndex; none until one has. A
    // save of one that was not read asks first, and one that keeps the unit's bytes reads them
    // first: one car's bytes are never handed to the next.
    std::array<std::optional<RecordBytes>, RecordCount> lastRead{};
    // Each record kept, by recordIndex, before this session's first save of it.
    std::array<bool, RecordCount> kept{};

    // The flash disks' sizes in MB and the card's in units of 16 MB (0: no card) as the unit
    // gave them at this session's opening.
    std::optional<std::array<std::uint8_t, 4>> diskMb;
    std::optional<std::uint8_t> sdUnits;

    // Transfers (SD folder and flash image uploads).
    QList<BatchFile> batchList;
    QStringList batchFailures;   // each file not written, with the reason
    QSet<QString> batchCardNames; // unit paths started in this batch, letter case folded
    QString failReason;          // why the current file is not written
    int batchIndex = 0;
    int batchFailed = 0; // files of the batch not written, so a partial batch is not called done
    State returnState = State::DiskQuery;
    // The upload under way, from its first frame to its end however it ends, and how far the
    // unit took it: the file under way by its status name (empty between files), the bytes of it
    // acknowledged with the right checksum, and the batch's files written and not written.
    std::optional<UploadProgress::Kind> upload;
    QString fileShown;
    qint64 fileAcked = 0;
    QStringList batchWritten;
    QStringList batchNotWritten;
    QByteArray fileData; // an image, read whole: its disk bounds it
    FileHandle sdFile;   // the SD file under way, read a frame at a time: nothing bounds it
    qint64 fileSize = 0; // the file under way's size as it started: no more of it is sent
    qint64 filePos = 0;
    QString devicePath;
    std::array<std::uint8_t, ImageBlockSize> blockBuf{};
    std::uint8_t blockSum = 0;
};

} // namespace mfd
