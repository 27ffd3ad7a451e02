#pragma once
// What the engine tells a front end about the unit: the session opened, a record the unit sent,
// what became of each file sent to it, and anything the user must read. Each has an empty default,
// so a listener overrides only what it shows.

#include "engine/unit/record_table.h"
#include "engine/session/upload_progress.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace mfd {

class UnitEvents {
public:
    virtual ~UnitEvents() = default;

    // The session is open: the unit answered the disk-size query.
    virtual void sessionOpened(const DiskSizes &) {}

    // A record the unit sent, as it sent it (row.size bytes).
    virtual void recordReceived(const RecordRow &, std::span<const std::uint8_t>) {}

    // A file of an upload, by the name the status texts give it: as it starts, and as it ends,
    // written (no reason) or with the reason it was not (a file refused before it starts only
    // ends).
    virtual void fileStarted(const QString &) {}
    virtual void fileEnded(const QString &, const std::optional<QString> &) {}

    // A save that needed the unit's own record first was given up, nothing of it sent: the unit
    // did not answer the read within the answer time-out. awaiting says what was awaited and how
    // much of it came ("awaiting the extra coding record, 0 of 10 bytes arrived").
    virtual void saveAbandoned(const RecordRow &, const QString &) {}

    // A save went out: the record's bytes as the frame carried them, the unit's kept bytes
    // included. The unit does not answer a save; a read tells what it took.
    virtual void recordSaved(const RecordRow &, std::span<const std::uint8_t>) {}

    // Before the session's first save of a record, the unit's record as it was: kept in file, or
    // not kept for the reason given, and then nothing of the save was sent.
    virtual void recordKept(const RecordRow &, const QString &) {}
    virtual void recordNotKept(const RecordRow &, const QString &) {}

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
