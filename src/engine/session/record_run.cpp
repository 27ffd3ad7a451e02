/*
 * Runs a list of record steps one at a time over UnitSession. read, backUp, preview and restore
 * each build the list in RecordRows order and call start, which resets the result and lets advance
 * leave the first request. advance then returns; the session's events recordReceived and
 * recordSaved call it again for the next step, while the failure events call finish. next_ counts
 * from 1 so that current() names the step whose answer is awaited, and finish hands the result to
 * done once, guarded by running_.
 */
#include "engine/session/record_run.h"
#include "engine/session/record_keeper.h"
#include "engine/session/unit_session.h"

#include <algorithm>

namespace mfd {

namespace {

QString words(const RecordRow &row) { return QString::fromLatin1(row.words); }

} // namespace

RecordRun::RecordRun(UnitSession &unit) : unit_(unit) { unit_.listen(*this); }

void RecordRun::read(const std::vector<const RecordRow *> &rows, Done done)
{
    std::vector<Step> ops;
    // Walking RecordRows rather than rows puts the steps in the table's order whatever order the
    // caller gave, and a row given twice is still read once.
    for (const RecordRow &row : RecordRows)
        if (std::find(rows.begin(), rows.end(), &row) != rows.end())
            ops.push_back({Op::Read, &row});
    // Cleared so that no write step or preview of a later run finds a document left from an
    // earlier one.
    documents_ = {};
    start(std::move(ops), std::move(done));
}

void RecordRun::backUp(Done done)
{
    std::vector<const RecordRow *> all;
    for (const RecordRow &row : RecordRows)
        all.push_back(&row);
    read(all, std::move(done));
}

void RecordRun::preview(const PerRecord<QJsonObject> &records, Done done)
{
    std::vector<Step> ops;
    for (const RecordRow &row : RecordRows)
        if (records[recordIndex(row.record)])
            ops.push_back({Op::Read, &row});
    documents_ = records;
    start(std::move(ops), std::move(done), true);
}

void RecordRun::restore(const PerRecord<QJsonObject> &records, bool readBack, Done done)
{
    std::vector<Step> ops;
    // A record the front end builds on gets a Read then its Write, any other record a Write alone;
    // with readBack, one ReadBack per record follows only after every write is done.
    for (const RecordRow &row : RecordRows) {
        if (!records[recordIndex(row.record)])
            continue;
        // The front end builds this record on the unit's own: read it first.
        if (row.keptBy == KeptBy::FrontEnd)
            ops.push_back({Op::Read, &row});
        ops.push_back({Op::Write, &row});
    }
    if (readBack)
        for (const RecordRow &row : RecordRows)
            if (records[recordIndex(row.record)])
                ops.push_back({Op::ReadBack, &row});
    documents_ = records;
    start(std::move(ops), std::move(done));
}

void RecordRun::start(std::vector<Step> ops, Done done, bool preview)
{
    ops_ = std::move(ops);
    next_ = 0;
    running_ = true;
    cancelled_ = false;
    preview_ = preview;
    result_ = {};
    done_ = std::move(done);
    advance();
}

void RecordRun::advance()
{
    if (cancelled_) {
        finish(QStringLiteral("cancelled"));
        return;
    }
    // next_ moves before the end check: with 3 steps it reaches 4 after the third step's answer
    // and the run ends, and current() then finds no step, so a late event is ignored.
    ++next_;
    if (next_ > int(ops_.size())) {
        if (preview_)
            tellChanges();
        finish({});
        return;
    }
    const Step &step = ops_[std::size_t(next_ - 1)];
    const RecordRow &row = *step.row;
    QString doing;
    switch (step.op) {
    case Op::Read:
        doing = QStringLiteral("reading %1").arg(words(row));
        unit_.read(row);
        break;
    case Op::ReadBack:
        doing = QStringLiteral("reading back %1").arg(words(row));
        unit_.read(row);
        break;
    case Op::Write: {
        // Built now, on the record this run read when the front end builds on the unit's.
        const std::optional<RecordBytes> &previous = result_.read[recordIndex(row.record)];
        const RecordFromDocument r =
            row.fromDocument(*documents_[recordIndex(row.record)], previous ? *previous : RecordBytes(row.size));
        // A document that cannot become bytes ends the run before anything of this record goes
        // out; writes of earlier steps are not undone.
        if (!r.bytes) {
            finish(QStringLiteral("%1: %2").arg(QString::fromLatin1(row.kind), r.error));
            return;
        }
        doing = QStringLiteral("writing %1").arg(words(row));
        unit_.write(row, *r.bytes);
        break;
    }
    }
    // The step number passed is next_, counted from 1, so the last step reports steps of steps.
    if (progress_)
        progress_(next_, int(ops_.size()), doing);
}

void RecordRun::tellChanges()
{
    for (const RecordRow &row : RecordRows) {
        const std::optional<QJsonObject> &record = documents_[recordIndex(row.record)];
        const std::optional<RecordBytes> &held = result_.read[recordIndex(row.record)];
        // Only records both in the document and read by this run are compared, and bytesToSave
        // builds the save on what the unit sent, as a write would.
        if (!record || !held)
            continue;
        const QString kind = QString::fromLatin1(row.kind);
        const QStringList changes = recordChanges(row, *held, bytesToSave(row, *record, *held));
        if (changes.isEmpty())
            result_.changes << QStringLiteral("%1: the unit holds these values already").arg(kind);
        for (const QString &change : changes)
            result_.changes << QStringLiteral("%1: %2").arg(kind, change);
    }
}

void RecordRun::finish(const QString &failure)
{
    // running_ lets finish act once: a cancel that finished at once is not finished again by a
    // later event.
    if (!running_)
        return;
    running_ = false;
    result_.failure = failure;
    result_.disks = disks_;
    if (!failure.isEmpty())
        result_.progress = recordsProgress(documents_, result_.written);
    // done may start another run.
    const Done done = std::move(done_);
    // A moved-from std::function is left in an unspecified state; clearing it before the call
    // keeps done_ empty unless done itself starts a run.
    done_ = nullptr;
    if (done)
        done(result_);
}

void RecordRun::cancel()
{
    const Step *step = current();
    // With no step under way there is nothing to stop, and cancelled_ stays as it was.
    if (!step)
        return;
    cancelled_ = true;
    // A read awaited may never come; a save due goes out whole before the run stops.
    if (step->op != Op::Write)
        finish(QStringLiteral("cancelled"));
}

void RecordRun::sessionEnded()
{
    if (underWay())
        finish(QStringLiteral("the session ended"));
}

void RecordRun::recordReceived(const RecordRow &row, std::span<const std::uint8_t> bytes)
{
    const Step *step = current();
    // A record that arrives for another request, or while this run waits on a save, leaves the run
    // where it is.
    if (!step || step->row != &row || step->op == Op::Write)
        return;
    const RecordBytes got(bytes.begin(), bytes.end());
    if (step->op == Op::Read) {
        result_.read[recordIndex(row.record)] = got;
    } else if (const std::optional<RecordBytes> &sent = result_.sent[recordIndex(row.record)]; sent && *sent != got) {
        result_.differs << QString::fromLatin1(row.kind);
        for (const QString &field : recordDifferences(row, *sent, got))
            result_.differences << QStringLiteral("%1: %2").arg(QString::fromLatin1(row.kind), field);
    }
    advance();
}

void RecordRun::recordSaved(const RecordRow &row, std::span<const std::uint8_t> bytes)
{
    const Step *step = current();
    if (!step || step->row != &row || step->op != Op::Write)
        return;
    // The bytes the save carried, the unit's kept bytes included, are what the read back is
    // compared with.
    result_.sent[recordIndex(row.record)] = RecordBytes(bytes.begin(), bytes.end());
    result_.written << QString::fromLatin1(row.kind);
    advance();
}

void RecordRun::saveAbandoned(const RecordRow &row, const QString &awaiting)
{
    // The session tells this even when no run is under way; then there is nothing to finish.
    if (underWay())
        finish(QStringLiteral("the unit did not send its %1, so nothing was saved (%2)")
                   .arg(QString::fromLatin1(row.unsent), awaiting));
}

void RecordRun::recordNotKept(const RecordRow &row, const QString &why)
{
    if (underWay())
        finish(notKeptText(row, why));
}

void RecordRun::portLost(const QString &why, const std::optional<UploadProgress> &)
{
    if (underWay())
        finish(why);
}

} // namespace mfd
