#pragma once
// The engine's one face, for the window and the command-line tool alike: calls in (each leaves
// the request the driver's next pass serves), events out (UnitEvents), and the value sources the
// engine pulls as a frame leaves. The request itself is the driver's own.
//
// A request replaces one still waiting: the last click wins. It never goes out while the unit
// still owes an answer to an earlier frame (it waits for it, at most the answer time-out), and
// one made during an upload stops the upload once the frame under way is answered, which is told
// as uploadStopped. What an action would stop or overwrite, and whether a record was read in this
// session, are asked here, so that both front ends ask the user the same things.

#include "engine/unit/commands.h"
#include "engine/unit/config_record.h"
#include "engine/unit/extra_coding_record.h"
#include "engine/session/requests.h"
#include "engine/session/session_driver.h"
#include "engine/session/sources.h"
#include "engine/session/unit_events.h"

#include <QString>
#include <vector>

namespace mfd {

class UnitSession {
public:
    UnitSession(Link &link, Clock &clock, DriverView &view, const Durations &durations = DefaultDurations);
    UnitSession(const UnitSession &) = delete;
    UnitSession &operator=(const UnitSession &) = delete;

    // Every listener hears every event, in the order they were added.
    void listen(UnitEvents &listener);
    // Where the engine takes what a frame carries as it leaves (gearbox values, gamma tables) or
    // as a batch starts (the SD files); a front end fills them in once, or around one request.
    ValueSources &sources() { return driver_.sources(); }

    // A one-shot command of the table: its code alone (Plain, Configured, a gamma save or
    // default), or with an argument (WithArg: arg's low byte).
    void send(const UnitCommand &command, int arg = 0);
    // Asks for a record; it arrives as an event.
    void read(Record record);
    // "Save Config": the record goes out as given, and a later save builds on it.
    void write(const config::Record &record);
    // "Save Extra Encode": values or a whole record, copied now; bytes 5 and 6 go out as this
    // session's unit gave them, read first when the session has not read them yet (and nothing
    // is saved, saveAbandoned tells, when the unit does not send them).
    void write(const extra::Values &values);
    void write(const extra::Record &record);
    // "Save" of the gearbox: the values are taken from sources().gearbox as the frame leaves.
    void writeGearbox();
    // "Set GAMMA" of table 0 (HX8375B), 1 (HX8357C) or 2 (ILI9486): the table is taken from
    // sources().gamma as the frame leaves.
    void setGamma(int table);
    // The files of sources().sdBatch, taken as the batch starts, into the card's folder `to`.
    void uploadSd(const QString &to);
    // An image to flash disk 0 to 3; a file that does not exist yet is looked for until it does.
    void uploadImage(const QString &file, int disk);
    // The firmware page's "Send": state 140, which no step serves.
    void sendFirmware(const QString &file);
    // Stops the upload under way once the unit has answered the frame under way (or the answer
    // time-out has passed); told as uploadStopped. Nothing happens when none is under way.
    void stopUpload();
    // "Exit": the session ends after the pass under way (after the upload has stopped, when
    // stopUpload came first).
    void exit() { driver_.requestExit(); }

    // The upload under way in the running session, and how far the unit took it; nothing when
    // none is (an action then stops nothing).
    std::optional<UploadProgress> uploadUnderWay() const { return driver_.uploadUnderWay(); }
    // Whether a reply of the running session carried the record: a save of values not read from
    // this unit is asked about first.
    bool recordRead(Record record) const;
    // Why an image would be refused (see imageRefusal in image_upload.h), with the disk sizes of
    // the running session: checked before the user is asked to overwrite the disk.
    std::optional<QString> imageRefusal(const QString &file, int disk) const;
    // The port the session uses, as the user named it.
    QString port() const { return driver_.portName(); }
    // The command that reads a record.
    static const UnitCommand &readCommand(Record record);

    // The configuration record last received or saved: "Save Config" keeps its byte 19.
    const config::Record &configRecord() const { return driver_.pending().configRecord; }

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
    // Where the session is: Idle once a request is done.
    State state() const { return driver_.pending().state; }
    // Bytes received when the frame now answered went out (for a front end that runs the passes).
    std::uint32_t rxMark() const { return session_.rxMark; }
    // The unit's bytes 5 and 6 of the extra coding as this session has read them, if it has (for
    // a front end that runs the passes).
    std::optional<std::array<std::uint8_t, 2>> extraCodingCarried() const { return session_.extraCodingCarried; }

    // The engine underneath, for tests that step it pass by pass.
    SessionDriver &driver() { return driver_; }

private:
    // Hands each event on to every listener.
    class Listeners : public UnitEvents {
    public:
        std::vector<UnitEvents *> all;
        void sessionOpened(const DiskSizes &sizes) override;
        void configReceived(const config::Record &record) override;
        void extraCodingReceived(const extra::Record &record) override;
        void gearboxReceived(const gearbox::Record &record) override;
        void fileStarted(const QString &name) override;
        void fileEnded(const QString &name, const std::optional<QString> &whyNot) override;
        void saveAbandoned(Record record, const QString &awaiting) override;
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
