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
#include <functional>

namespace mfd::cli {

namespace {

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

// Runs a job on the unit's records; a job the unit's records could not be read or written for is
// told, and Failed.
int runRecords(PortSession &u, const std::function<void(RecordRun &, RecordRun::Done)> &start, RecordRunResult &r)
{
    const Status status = u.runRecords(start, r);
    if (status != Ok)
        return status;
    if (!r.failure.isEmpty()) {
        printErr(r.failure);
        return Failed;
    }
    return Ok;
}

// `write` and `restore`: the document's records checked, the question (after what would change,
// on a terminal), then each written and (unless --no-verify) read back and compared; done names
// what was done ("written", "restored").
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
    job.preview = [&](PortSession &u) {
        RecordRunResult r;
        const int previewed = runRecords(u, [&](RecordRun &run, RecordRun::Done d) { run.preview(*records, d); }, r);
        for (const QString &change : r.changes)
            printErr(change);
        return previewed;
    };
    status = job.run([&](PortSession &u) {
        RecordRunResult r;
        const int ran = runRecords(u, [&](RecordRun &run, RecordRun::Done d) { run.restore(*records, o.verify, d); }, r);
        written = r.written;
        if (ran != Ok)
            return ran;
        if (!o.verify) {
            textResult(QStringLiteral("%1, not read back: %2\n").arg(done, written.join(QStringLiteral(", "))));
            return int(Ok);
        }
        if (o.dryRun)
            return int(Ok); // the answers were no unit's
        if (!r.differs.isEmpty()) {
            jsonReport()[QStringLiteral("differs")] = QJsonArray::fromStringList(r.differs);
            jsonReport()[QStringLiteral("differences")] = QJsonArray::fromStringList(r.differences);
            printErr(QStringLiteral("read back differs from what was written: %1").arg(r.differences.join(QStringLiteral("; "))));
            return int(Failed);
        }
        jsonReport()[QStringLiteral("readBack")] = true;
        textResult(QStringLiteral("%1 and read back: %2\n").arg(done, written.join(QStringLiteral(", "))));
        return int(Ok);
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
        RecordRunResult r;
        if (const int status = runRecords(u, [&](RecordRun &run, RecordRun::Done d) { run.read({&row}, d); }, r);
            status != Ok)
            return status;
        const QString kind = QString::fromLatin1(row.kind);
        return saveOrPrint(o, kind, QJsonObject{{kind, row.toDocument(*r.read[recordIndex(row.record)])}});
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
        RecordRunResult r;
        if (const int status = runRecords(u, [](RecordRun &run, RecordRun::Done d) { run.backUp(d); }, r); status != Ok)
            return status;
        Options out = o;
        out.output = file;
        return saveOrPrint(out, docs::KindBackup, backupBody(r.read, job.view().disks));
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
