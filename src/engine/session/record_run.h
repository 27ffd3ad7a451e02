#pragma once
// The unit's records read, previewed, written and read back: several record requests in a row,
// each left once the one before has ended. Both front ends run these jobs here: the window's
// Back up…, Restore… and History…, and `mfd read`, `write`, `backup` and `restore`; they only
// start one, answer its question and show its result.
//
// A read brings records (a backup: all three). A preview reads each record a document holds and
// says what writing it would change, old → new. A restore writes each record of the document as
// its page's save would (the configuration built on a read of the unit's, as "Save Config" builds
// it), then reads each back and compares it with what the save carried.
//
// It listens to the session's events: a record received or saved moves it on; a save given up,
// a record that could not be kept, or the port lost stops it, and what it got so far is told.

#include "engine/unit/record_set.h"
#include "engine/session/unit_events.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace mfd {

class UnitSession;

struct RecordRunResult {
    // Why the run stopped before its end, in words; empty when it ran whole.
    QString failure;
    // The records read (a read's, a backup's, a preview's) as the unit sent them, and the disk
    // sizes of the session.
    PerRecord<RecordBytes> read;
    std::optional<DiskSizes> disks;
    // A preview's: each field that writing would change, "extra: speedLimit: 90 → 100", or for a
    // record that would not change, "extra: the unit holds these values already".
    QStringList changes;
    // A restore's records the unit took, by kind, and what each save carried (the unit's kept
    // bytes in it).
    QStringList written;
    PerRecord<RecordBytes> sent;
    // What the read back found: the kinds that differ, and each field that differs, "extra:
    // speedLimit: written 90, read back 100".
    QStringList differs;
    QStringList differences;
    // For a restore cut short: which records were written and which were not.
    QStringList progress;
};

class RecordRun : public UnitEvents {
public:
    using Done = std::function<void(const RecordRunResult &)>;
    // The step under way (from 1), of how many, and what it does: "reading the gearbox record".
    using Progress = std::function<void(int step, int steps, const QString &doing)>;

    // Listens to unit's events from now on.
    explicit RecordRun(UnitSession &unit);

    bool underWay() const { return running_; }
    void onProgress(Progress progress) { progress_ = std::move(progress); }
    // The disk sizes of the session now open, as the unit gave them.
    const std::optional<DiskSizes> &disks() const { return disks_; }

    // Reads the records of rows, in the table's order; done has them.
    void read(const std::vector<const RecordRow *> &rows, Done done);
    // Reads the three records.
    void backUp(Done done);
    // Reads each record the document gives (checked) and says what writing it would change.
    void preview(const PerRecord<QJsonObject> &records, Done done);
    // Writes the records given (a document's, checked), then reads each back unless readBack is
    // false; done has what differs.
    void restore(const PerRecord<QJsonObject> &records, bool readBack, Done done);
    // Stops after the request under way: at once while a read is awaited, after the save's
    // frame has gone while one is due. Told as a failure ("cancelled").
    void cancel();
    // The front end's "Connect" ended (Exit, or a step failed): a run still under way gets no
    // further.
    void sessionEnded();

    void sessionOpened(const DiskSizes &sizes) override { disks_ = sizes; }
    void recordReceived(const RecordRow &row, std::span<const std::uint8_t> bytes) override;
    void recordSaved(const RecordRow &row, std::span<const std::uint8_t> bytes) override;
    void saveAbandoned(const RecordRow &row, const QString &awaiting) override;
    void recordNotKept(const RecordRow &row, const QString &why) override;
    void portLost(const QString &why, const std::optional<UploadProgress> &stopped) override;

private:
    enum class Op { Read, Write, ReadBack };
    struct Step {
        Op op;
        const RecordRow *row;
    };
    void start(std::vector<Step> ops, Done done, bool preview = false);
    // Leaves the next step's request, or ends the run when none is left.
    void advance();
    // A preview's result: what writing the document would change on the unit as read.
    void tellChanges();
    void finish(const QString &failure);
    const Step *current() const
    {
        return running_ && next_ > 0 && next_ <= int(ops_.size()) ? &ops_[std::size_t(next_ - 1)] : nullptr;
    }

    UnitSession &unit_;
    std::vector<Step> ops_;
    bool running_ = false;
    int next_ = 0; // 1 + the index of the step under way
    bool cancelled_ = false;
    bool preview_ = false;
    PerRecord<QJsonObject> documents_;
    RecordRunResult result_;
    std::optional<DiskSizes> disks_;
    Done done_;
    Progress progress_;
};

} // namespace mfd
