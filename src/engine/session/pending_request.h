#pragma once
// The request a front end leaves, through UnitSession, for the driver's next pass: one for the
// whole run, kept by the driver. A request replaces the one still waiting, and one made during an
// upload abandons the upload.

#include <QList>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "engine/session/local_files.h"
#include "engine/unit/protocol.h"
#include "engine/unit/record_table.h"
#include "engine/unit/states.h"

namespace mfd {

struct PendingRequest {
    // The state the next pass runs: a request's own, then those its steps move on to.
    State state = State::DiskQuery;
    bool exitRequested = false;
    std::uint8_t code = 0;
    std::uint8_t arg = 0;
    std::uint8_t disk = 0;
    // Where a firmware file goes (0xA4 os.pr, 0xA6 firmware.rs, 0xA7 firmware.bk, 0xA5
    // firmware.pr): set by the firmware page's "Send", read by no step yet.
    std::uint8_t firmwareTarget = 0;
    QString fileName;
    QString sdFolder;
    // What a request sends, taken when it was asked for: a request that waits its turn still sends
    // what the user saw at the click. A record to save is copied into xferBuf (where a record read
    // lands too), a gamma table into gammaTable, an SD batch's files into sdFiles.
    std::vector<std::uint8_t> gammaTable;
    QList<BatchFile> sdFiles;
    std::array<std::uint8_t, RecordMax> xferBuf{};
    // Each record as last received or saved, by recordIndex (zeros before either): a front end
    // that builds the record it saves builds it on this one, and so keeps the unit's bytes.
    std::array<std::array<std::uint8_t, RecordMax>, RecordCount> lastKnown{};
    // When the file under way began to be acknowledged, for its rate.
    std::uint32_t uploadStartMs = 0;

    void request(State st, std::uint8_t c)
    {
        code = c;
        state = st;
    }
};

} // namespace mfd
