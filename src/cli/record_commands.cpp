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
#include "engine/unit/record_set.h"
#include "engine/unit/record_table.h"

#include <QJsonArray>
#include <algorithm>
#include <array>

namespace mfd::cli {

namespace {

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
    const bool oneRecord = recordNamed(d->kind) != nullptr;
    if (d->kind != kind && !(kind == docs::KindBackup && oneRecord)) {
        *status = badCommandLine(QStringLiteral("%1 holds a %2 document, not %3").arg(file, d->kind, kind));
        return std::nullopt;
    }
    const DocumentRecords records = recordsOfDocument(*d, kind);
    if (!records.error.isEmpty()) {
        printErr(QStringLiteral("%1: %2; nothing was sent").arg(file, records.error));
        *status = BadCommandLine;
        return std::nullopt;
    }
    *disks = records.disks;
    return records.records;
}

// Writes the records given, each as its page's save would, and says what was sent, as the save
// frame carried it (the unit's kept bytes in it), for a comparison: a record the front end builds
// on the unit's is built on one read first.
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
        const RecordBytes bytes = *row.fromDocument(*record, previous).bytes;
        std::optional<RecordBytes> &saved = u.received().saved[recordIndex(row.record)];
        saved.reset();
        if (const int status = u.run([&](UnitSession &unit) { unit.write(row, bytes); }); status != Ok)
            return status;
        if (!saved)
            return Failed;
        (*sent)[recordIndex(row.record)] = *saved;
        *written << QString::fromLatin1(row.kind);
    }
    return Ok;
}

// Reads back each record that was written and compares it, byte for byte, with what was sent:
// Failed, with each field that differs named, when the unit holds something else.
int verifyRecords(PortSession &u, const Options &o, const PerRecord<RecordBytes> &sent, const QStringList &written,
                  const QString &done)
{
    QStringList differ;
    QStringList fields;
    for (const RecordRow &row : RecordRows) {
        const std::optional<RecordBytes> &bytes = sent[recordIndex(row.record)];
        if (!bytes)
            continue;
        RecordBytes held;
        if (const int status = readRecord(u, row, &held); status != Ok)
            return status;
        if (held == *bytes)
            continue;
        differ << QString::fromLatin1(row.kind);
        for (const QString &field : recordDifferences(row, *bytes, held))
            fields << QStringLiteral("%1: %2").arg(QString::fromLatin1(row.kind), field);
    }
    if (o.dryRun)
        return Ok; // the answers were no unit's
    if (!differ.isEmpty()) {
        jsonReport()[QStringLiteral("differs")] = QJsonArray::fromStringList(differ);
        jsonReport()[QStringLiteral("differences")] = QJsonArray::fromStringList(fields);
        printErr(QStringLiteral("read back differs from what was written: %1").arg(fields.join(QStringLiteral("; "))));
        return Failed;
    }
    jsonReport()[QStringLiteral("readBack")] = true;
    textResult(QStringLiteral("%1 and read back: %2\n").arg(done, written.join(QStringLiteral(", "))));
    return Ok;
}

// `write` and `restore`: the document's records checked, the question, then each written and
// (unless --no-verify) read back; done names what was done ("written", "restored").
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
    // Each field that would change, old → new, from the unit's own records.
    job.preview = [&](PortSession &u) {
        for (const RecordRow &row : RecordRows) {
            const std::optional<QJsonObject> &record = (*records)[recordIndex(row.record)];
            if (!record)
                continue;
            RecordBytes held;
            if (const int status = readRecord(u, row, &held); status != Ok)
                return status;
            const QString kind = QString::fromLatin1(row.kind);
            const QStringList changes = recordChanges(row, held, bytesToSave(row, *record, held));
            if (changes.isEmpty())
                printErr(QStringLiteral("%1: the unit holds these values already").arg(kind));
            for (const QString &change : changes)
                printErr(QStringLiteral("%1: %2").arg(kind, change));
        }
        return int(Ok);
    };
    status = job.run([&](PortSession &u) {
        PerRecord<RecordBytes> sent;
        if (const int wrote = writeRecords(u, *records, &sent, &written); wrote != Ok)
            return wrote;
        if (!o.verify) {
            textResult(QStringLiteral("%1, not read back: %2\n").arg(done, written.join(QStringLiteral(", "))));
            return int(Ok);
        }
        return verifyRecords(u, o, sent, written, done);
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
        PerRecord<RecordBytes> records;
        for (const RecordRow &row : RecordRows) {
            RecordBytes bytes;
            if (const int status = readRecord(u, row, &bytes); status != Ok)
                return status;
            records[recordIndex(row.record)] = bytes;
        }
        Options out = o;
        out.output = file;
        return saveOrPrint(out, docs::KindBackup, backupBody(records, job.view().disks));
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
