// `mfd read`, `write`, `backup` and `restore`: the unit's records, each read and saved as its
// page reads and saves it, all of them through the table of records.
#include "cli/documents.h"
#include "cli/help.h"
#include "cli/job.h"
#include "cli/output.h"
#include "cli/tool_commands.h"
#include "engine/base/plain_text.h"
#include "engine/history/record_history.h"
#include "engine/unit/command_table.h"
#include "engine/unit/record_table.h"

#include <QJsonArray>
#include <algorithm>
#include <array>

namespace mfd::cli {

namespace {

// A record of each row, or none; by recordIndex.
template <class T>
using PerRecord = std::array<std::optional<T>, RecordCount>;

// The record as its page's "Read" reads it: the one its event brings.
int readRecord(PortSession &u, const RecordRow &row, RecordBytes *bytes)
{
    std::optional<RecordBytes> &last = u.received().last[recordIndex(row.record)];
    last.reset();
    int status = u.run([&row](UnitSession &unit) { unit.read(row); });
    if (status == Ok && !last)
        status = Failed;
    if (last)
        *bytes = *last;
    return status;
}

// The records of a document of the kind expected, every field checked; nothing otherwise. A
// backup is expected by restore, which also takes a document of one record (one kept in the
// history, or one `mfd read -o` saved). disks: a backup's disk sizes, when it gives them.
std::optional<PerRecord<QJsonObject>> loadRecords(const QString &file, const QString &kind, int *status,
                                                  std::optional<DiskSizes> *disks)
{
    const std::optional<docs::Document> d = loadDocument(file, status);
    if (!d)
        return std::nullopt;
    *disks = docs::disksFromJson(d->root[QStringLiteral("disks")].toObject());
    const bool oneRecord = recordNamed(d->kind) != nullptr;
    if (d->kind != kind && !(kind == docs::KindBackup && oneRecord)) {
        *status = badCommandLine(QStringLiteral("%1 holds a %2 document, not %3").arg(file, d->kind, kind));
        return std::nullopt;
    }
    PerRecord<QJsonObject> records;
    for (const RecordRow &row : RecordRows) {
        const QString rowKind = QString::fromLatin1(row.kind);
        if (d->kind != rowKind && d->kind != docs::KindBackup)
            continue;
        const QJsonObject record = d->root[rowKind].toObject();
        if (const RecordFromDocument r = row.fromDocument(record, RecordBytes(row.size)); !r.bytes) {
            printErr(QStringLiteral("%1: %2: %3; nothing was sent").arg(file, rowKind, r.error));
            *status = BadCommandLine;
            return std::nullopt;
        }
        records[recordIndex(row.record)] = record;
    }
    return records;
}

// A backup of a unit whose flash disks differ is likely another unit's: the records are no disk's,
// so it is said, not refused. The card is left out: cards are changed.
QStringList disksWarning(const std::optional<DiskSizes> &backup, const std::optional<DiskSizes> &unit)
{
    if (!backup || !unit || backup->diskMb == unit->diskMb)
        return {};
    const auto listed = [](const DiskSizes &d) {
        QStringList mb;
        for (std::uint8_t size : d.diskMb)
            mb << QString::number(size);
        return mb.join(QStringLiteral(", "));
    };
    return {QStringLiteral("the backup came from a unit with disks %1 MB; this unit has %2 MB")
                .arg(listed(*backup), listed(*unit))};
}

// What writing the records overwrites on the unit: the save command's words for one record
// ("the gearbox record"), or "the configuration, extra coding and gearbox records".
QString overwrittenBy(const PerRecord<QJsonObject> &records)
{
    QList<const RecordRow *> rows;
    for (const RecordRow &row : RecordRows)
        if (records[recordIndex(row.record)])
            rows << &row;
    if (rows.size() == 1)
        return QString::fromLatin1(commandRow(rows[0]->saveCode).overwrites);
    QStringList names;
    for (const RecordRow *row : rows)
        names << QString::fromLatin1(commandRow(row->saveCode).overwrites).remove(QStringLiteral("the ")).remove(QStringLiteral(" record"));
    const QString last = names.takeLast();
    return QStringLiteral("the %1 and %2 records").arg(names.join(QStringLiteral(", ")), last);
}

// Writes the records given, each as its page's save would, and says what was sent, for a
// comparison: a record the front end builds on the unit's is built on one read first; bytes the
// engine puts in are the unit's, as this session read them.
int writeRecords(PortSession &u, const PerRecord<QJsonObject> &records, PerRecord<RecordBytes> *sent, QStringList *written)
{
    for (const RecordRow &row : RecordRows) {
        const std::optional<QJsonObject> &record = records[recordIndex(row.record)];
        if (!record)
            continue;
        RecordBytes previous(row.size);
        if (row.keptBy == KeptBy::FrontEnd) {
            if (const int status = readRecord(u, row, &previous); status != Ok)
                return status;
        }
        RecordBytes bytes = *row.fromDocument(*record, previous).bytes;
        if (const int status = u.run([&](UnitSession &unit) { unit.write(row, bytes); }); status != Ok)
            return status;
        if (row.keptBy == KeptBy::Engine) {
            const std::optional<RecordBytes> read = u.unit().recordRead(row);
            if (!read)
                return Failed;
            std::copy_n(read->begin() + row.keptFirst, row.keptCount, bytes.begin() + row.keptFirst);
        }
        (*sent)[recordIndex(row.record)] = bytes;
        *written << QString::fromLatin1(row.kind);
    }
    return Ok;
}

// Reads back each record that was written and compares it, byte for byte, with what was sent:
// Failed, with the records that differ named, when the unit holds something else.
int verifyRecords(PortSession &u, const Options &o, const PerRecord<RecordBytes> &sent, const QStringList &written)
{
    QStringList differ;
    for (const RecordRow &row : RecordRows) {
        const std::optional<RecordBytes> &bytes = sent[recordIndex(row.record)];
        if (!bytes)
            continue;
        RecordBytes held;
        if (const int status = readRecord(u, row, &held); status != Ok)
            return status;
        if (held != *bytes)
            differ << QString::fromLatin1(row.kind);
    }
    if (o.dryRun)
        return Ok; // the answers were no unit's
    if (!differ.isEmpty()) {
        jsonReport()[QStringLiteral("differs")] = QJsonArray::fromStringList(differ);
        printErr(QStringLiteral("read back differs from what was written: %1").arg(differ.join(QStringLiteral(", "))));
        return Failed;
    }
    jsonReport()[QStringLiteral("readBack")] = true;
    textResult(QStringLiteral("written and read back: %1\n").arg(written.join(QStringLiteral(", "))));
    return Ok;
}

// For an interrupted write or restore: which of the document's records the unit took.
QStringList recordsProgress(const PerRecord<QJsonObject> &records, const QStringList &written)
{
    QStringList notWritten;
    for (const RecordRow &row : RecordRows)
        if (records[recordIndex(row.record)] && !written.contains(QLatin1String(row.kind)))
            notWritten << QString::fromLatin1(row.kind);
    QStringList lines;
    if (!written.isEmpty())
        lines << QStringLiteral("records written: %1").arg(written.join(QStringLiteral(", ")));
    if (!notWritten.isEmpty())
        lines << QStringLiteral("records not written: %1").arg(notWritten.join(QStringLiteral(", ")));
    return lines;
}

// `write` and `restore`: the document's records checked, the question, then each written and
// (unless --no-verify) read back; done names it where nothing is read back ("written", "restored").
int writeDocument(const Options &o, const QString &file, const QString &kind, const QString &done)
{
    int status = Ok;
    std::optional<DiskSizes> disks;
    const std::optional<PerRecord<QJsonObject>> records = loadRecords(file, kind, &status, &disks);
    if (!records)
        return status;
    Job job(o);
    job.overwrites = overwrittenBy(*records);
    if (disks)
        job.warnings = [&] { return disksWarning(disks, job.view().disks); };
    QStringList written;
    job.progressOfJob = [&] { return recordsProgress(*records, written); };
    status = job.run([&](PortSession &u) {
        PerRecord<RecordBytes> sent;
        if (const int wrote = writeRecords(u, *records, &sent, &written); wrote != Ok)
            return wrote;
        if (!o.verify) {
            textResult(QStringLiteral("%1, not read back: %2\n").arg(done, written.join(QStringLiteral(", "))));
            return int(Ok);
        }
        return verifyRecords(u, o, sent, written);
    });
    jsonReport()[QStringLiteral("written")] = QJsonArray::fromStringList(written);
    return status;
}

} // namespace

int readCommand(const Options &o, const QStringList &words)
{
    const RecordRow &row = *recordNamed(words[0]);
    if (!outputAcceptable(o.output))
        return Failed;
    Job job(o);
    return job.run([&](PortSession &u) {
        RecordBytes bytes;
        if (const int status = readRecord(u, row, &bytes); status != Ok)
            return status;
        const QString kind = QString::fromLatin1(row.kind);
        return saveOrPrint(o, kind, QJsonObject{{kind, row.toDocument(bytes)}});
    });
}

int writeCommand(const Options &o, const QStringList &words)
{
    const RecordRow &row = *recordNamed(words[0]);
    return writeDocument(o, words[1], QString::fromLatin1(row.kind), QStringLiteral("written"));
}

int restoreCommand(const Options &o, const QStringList &words)
{
    return writeDocument(o, words[0], docs::KindBackup, QStringLiteral("restored"));
}

int backupCommand(const Options &o, const QStringList &words)
{
    const QString &file = words[0];
    if (!outputAcceptable(file))
        return Failed;
    Job job(o);
    job.progressOfJob = [&] { return QStringList{QStringLiteral("nothing was saved to %1").arg(file)}; };
    const int status = job.run([&](PortSession &u) {
        QJsonObject body;
        for (const RecordRow &row : RecordRows) {
            RecordBytes bytes;
            if (const int status = readRecord(u, row, &bytes); status != Ok)
                return status;
            body[QString::fromLatin1(row.kind)] = row.toDocument(bytes);
        }
        body[QStringLiteral("disks")] = job.view().disks ? docs::disksToJson(*job.view().disks) : QJsonObject();
        Options out = o;
        out.output = file;
        return saveOrPrint(out, docs::KindBackup, body);
    });
    // Saved to standard output ("-"), the document is the result.
    if (status == Ok && !o.dryRun && file != QLatin1String("-")) {
        jsonReport()[QStringLiteral("savedTo")] = file;
        textResult(QStringLiteral("backed up to %1\n").arg(plainText(file)));
    }
    return status;
}

int historyCommand(const Options &o, const QStringList &)
{
    const RecordHistory history;
    const QList<HistoryEntry> entries = history.entries();
    if (o.json) {
        QJsonArray list;
        for (const HistoryEntry &e : entries)
            list.append(QJsonObject{{QStringLiteral("date"), e.date.toString(Qt::ISODate)},
                                    {QStringLiteral("unit"), e.unit},
                                    {QStringLiteral("records"), QJsonArray::fromStringList(e.records)},
                                    {QStringLiteral("file"), e.file}});
        jsonReport()[QStringLiteral("history")] = list;
        jsonReport()[QStringLiteral("folder")] = history.folder();
        return Ok;
    }
    if (entries.isEmpty()) {
        printOut(QStringLiteral("no record is kept yet in %1\n").arg(history.folder()));
        return Ok;
    }
    for (const HistoryEntry &e : entries)
        printOut(QStringLiteral("%1  unit %2  %3  %4\n")
                     .arg(e.date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), e.unit,
                          e.records.join(QLatin1Char(',')), e.file));
    return Ok;
}

} // namespace mfd::cli
