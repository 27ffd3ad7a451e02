/*
 * Turns documents into per-record JSON and back into bytes for the unit, and reports what a write
 * changed. recordsOfDocument checks a parsed document and keeps each record's JSON, which
 * bytesToSave later lays over the bytes the unit holds. recordChanges and recordDifferences both
 * go through fieldPairs, which compares two byte records in their document words and falls back to
 * raw bytes where the words hide a change. overwrittenBy, recordsProgress and disksWarning build
 * the user-facing lines around a write, and backupBody builds the body written for a backup.
 */
#include "engine/unit/record_set.h"
#include "engine/unit/command_table.h"
#include "engine/unit/document_fields.h"

#include <algorithm>

namespace mfd {

DocumentRecords recordsOfDocument(const docs::Document &d, const QString &expectedKind)
{
    DocumentRecords out;
    const bool oneRecord = recordNamed(d.kind) != nullptr;
    // A single-record document is accepted where a backup is expected, so a config, extra or
    // gearbox file restores just that record.
    if (d.kind != expectedKind && !(expectedKind == docs::KindBackup && oneRecord)) {
        out.error = QStringLiteral("holds a %1 document, not %2").arg(d.kind, expectedKind);
        return out;
    }
    for (const RecordRow &row : RecordRows) {
        const QString rowKind = QString::fromLatin1(row.kind);
        if (d.kind != rowKind && d.kind != docs::KindBackup)
            continue;
        // A missing key gives an empty object, which then fails fromDocument and names the row.
        const QJsonObject record = d.root[rowKind].toObject();
        // Each record is checked against a fresh record of the row's size only to see it reads.
        // The JSON, not these bytes, is kept, because bytesToSave later lays it on what the unit
        // holds. One bad record clears all the others, so nothing partial is returned.
        if (const RecordFromDocument r = row.fromDocument(record, RecordBytes(row.size)); !r.bytes) {
            out.error = QStringLiteral("%1: %2").arg(rowKind, r.error);
            out.records = {};
            return out;
        }
        out.records[recordIndex(row.record)] = record;
    }
    // A single-record document has no "disks", so this gives nothing.
    out.disks = docs::disksFromJson(d.root[QStringLiteral("disks")].toObject());
    return out;
}

QStringList disksWarning(const std::optional<DiskSizes> &backup, const std::optional<DiskSizes> &unit)
{
    // No warning when either side has no sizes, such as a dry run's backup.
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

QString overwrittenBy(const PerRecord<QJsonObject> &records)
{
    QList<const RecordRow *> rows;
    for (const RecordRow &row : RecordRows)
        if (records[recordIndex(row.record)])
            rows << &row;
    if (rows.isEmpty())
        return {};
    // With one record, its command's text is used as is; with several, "the " and " record" are
    // stripped so that two rows read as "the X and Y records".
    if (rows.size() == 1)
        return QString::fromLatin1(commandRow(rows[0]->saveCode).overwrites);
    QStringList names;
    for (const RecordRow *row : rows)
        names << QString::fromLatin1(commandRow(row->saveCode).overwrites)
                     .remove(QStringLiteral("the "))
                     .remove(QStringLiteral(" record"));
    const QString last = names.takeLast();
    return QStringLiteral("the %1 and %2 records").arg(names.join(QStringLiteral(", ")), last);
}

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

QJsonObject backupBody(const PerRecord<RecordBytes> &records, const std::optional<DiskSizes> &disks)
{
    QJsonObject body;
    for (const RecordRow &row : RecordRows)
        if (const std::optional<RecordBytes> &bytes = records[recordIndex(row.record)])
            body[QString::fromLatin1(row.kind)] = row.toDocument(*bytes);
    // "disks" is always written. An empty object stands for no sizes, and disksFromJson reads it
    // back as nothing.
    body[QStringLiteral("disks")] = disks ? docs::disksToJson(*disks) : QJsonObject();
    return body;
}

namespace {

// Each field of the record that a holds other than b, in its document's words: the key, and what
// each holds. A byte that differs where no word tells it (a byte no word shows, or bits of one
// beside those a word shows) is named by its place in the record, beside any word that differs.
struct FieldPair {
    QString field;
    QString a;
    QString b;
};
QList<FieldPair> fieldPairs(const RecordRow &row, std::span<const std::uint8_t> a, std::span<const std::uint8_t> b)
{
    if (std::ranges::equal(a, b))
        return {};
    const QJsonObject da = row.toDocument(a);
    const QJsonObject db = row.toDocument(b);
    QList<FieldPair> pairs;
    const QString bytesKey = QStringLiteral("bytes");
    for (auto it = da.begin(); it != da.end(); ++it)
        if (it.key() != bytesKey && db.value(it.key()) != it.value())
            pairs.append({it.key(), docs::holding(it.value()), docs::holding(db.value(it.key()))});
    // The words of each record built back into bytes: where a's words do not give a's byte, or
    // b's words laid on a do not give b's, the words do not tell that byte's change. Words no
    // save could send (a number past its edit, as the bytes hold it) tell their own bytes.
    const auto fromWords = [&row, &bytesKey](QJsonObject words, std::span<const std::uint8_t> on) {
        words.remove(bytesKey);
        return row.fromDocument(words, on).bytes;
    };
    const std::optional<RecordBytes> aAgain = fromWords(da, a);
    const std::optional<RecordBytes> bOnA = fromWords(db, a);
    // Only the bytes both records have are compared.
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] == b[i])
            continue;
        // When the words cannot be built back, for instance a list showing null, they are taken to
        // tell the byte.
        const bool aTold = !aAgain || (i < aAgain->size() && (*aAgain)[i] == a[i]);
        const bool bTold = !bOnA || (i < bOnA->size() && (*bOnA)[i] == b[i]);
        // If no word differs at all, every differing byte is named, so a change is never reported
        // as empty.
        const bool told = !pairs.isEmpty() && aTold && bTold;
        if (!told)
            pairs.append({QStringLiteral("byte %1").arg(i), docs::hexBytes(&a[i], 1), docs::hexBytes(&b[i], 1)});
    }
    return pairs;
}

} // namespace

QStringList recordDifferences(const RecordRow &row, std::span<const std::uint8_t> written,
                              std::span<const std::uint8_t> readBack)
{
    QStringList fields;
    for (const FieldPair &p : fieldPairs(row, written, readBack))
        fields << QStringLiteral("%1: written %2, read back %3").arg(p.field, p.a, p.b);
    return fields;
}

QStringList recordChanges(const RecordRow &row, std::span<const std::uint8_t> held, std::span<const std::uint8_t> next)
{
    QStringList fields;
    for (const FieldPair &p : fieldPairs(row, held, next))
        fields << QStringLiteral("%1: %2 → %3").arg(p.field, p.a, p.b);
    return fields;
}

RecordBytes bytesToSave(const RecordRow &row, const QJsonObject &record, std::span<const std::uint8_t> held)
{
    // When the document cannot be laid on the held bytes, the held bytes are sent unchanged.
    RecordBytes bytes = row.fromDocument(record, held).bytes.value_or(RecordBytes(held.begin(), held.end()));
    // For rows the engine keeps, the kept range always comes from the unit's held bytes, whatever
    // the document holds there.
    if (row.keptBy == KeptBy::Engine && held.size() >= row.keptFirst + row.keptCount)
        std::copy_n(held.begin() + row.keptFirst, row.keptCount, bytes.begin() + row.keptFirst);
    return bytes;
}

} // namespace mfd
