#pragma once
// What the engine tells a front end about the unit: the session opened, a record the unit sent,
// what became of each file sent to it, and anything the user must read. Each has an empty default,
// so a listener overrides only what it shows.

#include "engine/config_record.h"
#include "engine/extra_coding_record.h"
#include "engine/gearbox.h"
#include "engine/requests.h"
#include "engine/upload_progress.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace mfd {

// The sizes the unit gives at a session's opening; 0 means absent.
struct DiskSizes {
    std::array<std::uint8_t, 4> diskMb{}; // flash disks 0 to 3, in MB
    std::uint8_t sdUnits = 0;             // the SD card, in units of 16 MB
    int sdMb() const { return 16 * sdUnits; }
};

class UnitEvents {
public:
    virtual ~UnitEvents() = default;

    // The session is open: the unit answered the disk-size query.
    virtual void sessionOpened(const DiskSizes &) {}

    // A record the unit sent, as it sent it.
    virtual void configReceived(const config::Record &) {}
    virtual void extraCodingReceived(const extra::Record &) {}
    virtual void gearboxReceived(const gearbox::Record &) {}

    // A file of an upload, by the name the status texts give it: as it starts, and as it ends,
    // written (no reason) or with the reason it was not (a file refused before it starts only
    // ends).
    virtual void fileStarted(const QString &) {}
    virtual void fileEnded(const QString &, const std::optional<QString> &) {}

    // A save that needed the unit's own record first was given up, nothing of it sent: the unit
    // did not answer the read within the answer time-out. awaiting says what was awaited and how
    // much of it came ("awaiting the extra coding record, 0 of 10 bytes arrived").
    virtual void saveAbandoned(Record, const QString &) {}

    // An upload was stopped before its end at the front end's request (stopUpload, or a request
    // that took its place), once the unit had answered the frame under way or its time-out had
    // passed; how far it got.
    virtual void uploadStopped(const UploadProgress &) {}

    // The port went away during the session (a cable pulled, a unit switched off, a bridge's
    // connection ended): why, in words, and the upload it cut short, if one was under way. The
    // session has ended by then, as after "Exit".
    virtual void portLost(const QString &, const std::optional<UploadProgress> &) {}

    // Something went wrong that the user must read.
    virtual void error(const QString &) {}
};

} // namespace mfd
