#pragma once
// The engine's one face, for the window and the command-line tool alike: calls in (each leaves
// the request the driver's next pass serves, with every value it sends taken at the call), and
// events out (UnitEvents). The request itself is the driver's own.
//
// A request replaces one still waiting: the last click wins. It never goes out while the unit
// still owes an answer to an earlier frame (it waits for it, at most the answer time-out), and
// one made during an upload stops the upload once the frame under way is answered, which is told
// as uploadStopped. What an action would stop or overwrite, and whether a record was read in this
// session, are asked here, so that both front ends ask the user the same things.

#include "engine/unit/command_table.h"
#include "engine/unit/record_table.h"
#include "engine/session/requests.h"
#include "engine/session/session_driver.h"
#include "engine/session/unit_events.h"

#include <QString>
#include <span>
#include <vector>

namespace mfd {

class UnitSession {
public:
    UnitSession(Link &link, Clock &clock, DriverView &view, const Durations &durations = DefaultDurations);
    UnitSession(const UnitSession &) = delete;
    UnitSession &operator=(const UnitSession &) = delete;

    // Every listener hears every event, in the order they were added.
    void listen(UnitEvents &listener);

    // A one-shot command of the table: its code alone (Plain, Configured, a gamma save or
    // default), or with an argument (WithArg: arg's low byte).
    void send(const UnitCommand &command, int arg = 0);
    // Asks for a record; it arrives as recordReceived.
    void read(const RecordRow &row);
    // Saves a record: its bytes copied now (row.size of them). Bytes the unit keeps go out as the
    // row says (see
    // KeptBy): where they are the engine's to put in, and the session has not read them yet,
    // they are read first, and nothing is saved (saveAbandoned tells) when the unit does not send
    // them.
    void write(const RecordRow &row, std::span<const std::uint8_t> bytes);
    // Where each record is kept before the session's first save of it (RecordKeeper); none
    // keeps nothing.
    void keepRecordsIn(RecordKeeper *keeper) { driver_.setKeeper(keeper); }
    // "Set GAMMA" of table 0 (HX8375B), 1 (HX8357C) or 2 (ILI9486) with its bytes, in sending
    // order (gamma::pack).
    void setGamma(int table, std::vector<std::uint8_t> bytes);
    // The files given, in order, into the card's folder `to`.
    void uploadSd(const QString &to, QList<BatchFile> files);
    // An image to flash disk 0 to 3; a file that does not exist yet is looked for until it does.
    void uploadImage(const QString &file, int disk);
    // The firmware page's "Send": state 140, which no step serves, with the file and its target.
    void sendFirmware(const QString &file, std::uint8_t target);
    // Stops the upload under way once the unit has answered the frame under way (or the answer
    // time-out has passed); told as uploadStopped. Nothing happens when none is under way.
    void stopUpload();
    // "Exit": the session ends after the pass under way (after the upload has stopped, when
    // stopUpload came first).
    void exit() { driver_.requestExit(); }

    // The upload under way in the running session, and how far the unit took it; nothing when
    // none is (an action then stops nothing).
    std::optional<UploadProgress> uploadUnderWay() const { return driver_.uploadUnderWay(); }
    // The record as a reply of the running session carried it, if one has: a save of values not
    // read from this unit is asked about first.
    std::optional<RecordBytes> recordRead(const RecordRow &row) const;
    // Why an image would be refused (see imageRefusal in image_upload.h), with the disk sizes of
    // the running session: checked before the user is asked to overwrite the disk.
    std::optional<QString> imageRefusal(const QString &file, int disk) const;
    // The port the session uses, as the user named it.
    QString port() const { return driver_.portName(); }
    // The command that reads a record.
    static const UnitCommand &readCommand(const RecordRow &row) { return commandRow(row.readCode); }

    // The record last received or saved (zeros before either): a front end builds a save of a
    // KeptBy::FrontEnd record on it ("Save Config" keeps its byte 19).
    std::span<const std::uint8_t> lastKnownRecord(const RecordRow &row) const
    {
        return {driver_.pending().lastKnown[recordIndex(row.record)].data(), row.size};
    }

    // The port, chosen in a chooser, typed, or given on a command line (see SessionDriver).
    void choosePort(const QString &path) { driver_.choosePort(path); }
    // "Connect": tries the port until it opens, then runs passes until "Exit".
    void connect() { driver_.connect(); }
    // Depth of nested "Connect" runs; 0 when no session runs.
    int running() const { return driver_.running(); }
    // For a front end that runs the passes itself: one try to open the port (false: the view
    // was told why), then the session's opening; and one pass at a time.
    bool open();
    void pass() { driver_.pass(session_); }
    // The driver's polling loop, for a front end that runs one request at a time: until watch
    // ends it, or the session ends (the port lost).
    void runPasses(SessionDriver::LoopWatch &watch) { driver_.runPollingLoop(session_, &watch); }
    // Where the session is: Idle once a request is done.
    State state() const { return driver_.pending().state; }
    // Bytes received when the frame now answered went out (for a front end that runs the passes).
    std::uint32_t receivedAtFrame() const { return session_.receivedAtFrame; }

    // The engine underneath, for tests that step it pass by pass.
    SessionDriver &driver() { return driver_; }

private:
    // Hands each event on to every listener.
    class Listeners : public UnitEvents {
    public:
        std::vector<UnitEvents *> all;
        void sessionOpened(const DiskSizes &sizes) override;
        void recordReceived(const RecordRow &row, std::span<const std::uint8_t> bytes) override;
        void fileStarted(const QString &name) override;
        void fileEnded(const QString &name, const std::optional<QString> &whyNot) override;
        void saveAbandoned(const RecordRow &row, const QString &awaiting) override;
        void recordSaved(const RecordRow &row, std::span<const std::uint8_t> bytes) override;
        void recordKept(const RecordRow &row, const QString &file) override;
        void recordNotKept(const RecordRow &row, const QString &why) override;
        void uploadStopped(const UploadProgress &progress) override;
        void portLost(const QString &why, const std::optional<UploadProgress> &stopped) override;
        void error(const QString &text) override;
    };

    PendingRequest &pending() { return driver_.pending(); }

    Listeners listeners_;
    SessionDriver driver_;
    Session session_; // for a front end that runs the passes itself
};

} // namespace mfd
