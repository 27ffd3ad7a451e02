#pragma once
// The unit's records taken together, as a backup holds them and a restore writes them: which
// records a document gives, what writing them overwrites, how far a write of several got, and
// where a record read back differs from what was written. Both front ends say these in the same
// words.

#include "engine/unit/record_documents.h"
#include "engine/unit/record_table.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <span>

namespace mfd {

// A record of each row, or none; by recordIndex.
template <class T>
using PerRecord = std::array<std::optional<T>, RecordCount>;

// The records of a document, every field checked: a backup's three, or the one of a record's
// own document (one kept in the history, or one `mfd read -o` saved) where a backup is expected.
// error is set, and no record, when the document is of another kind or a record is bad; then
// nothing may be sent.
struct DocumentRecords {
    PerRecord<QJsonObject> records;
    // The disk sizes of the unit a backup came from, when it says.
    std::optional<DiskSizes> disks;
    QString error;
};
DocumentRecords recordsOfDocument(const docs::Document &d, const QString &expectedKind);

// A backup of a unit whose flash disks differ is likely another unit's: the records are no disk's,
// so it is said, not refused. The card is left out: cards are changed. Empty when alike or unknown.
QStringList disksWarning(const std::optional<DiskSizes> &backup, const std::optional<DiskSizes> &unit);

// What writing the records overwrites on the unit: the save command's words for one record
// ("the gearbox record"), or "the configuration, extra coding and gearbox records".
QString overwrittenBy(const PerRecord<QJsonObject> &records);

// For a write of several records cut short: which of them the unit took, and which it did not
// ("records written: config", "records not written: extra, gearbox").
QStringList recordsProgress(const PerRecord<QJsonObject> &records, const QStringList &written);

// A backup's body: the three records in their documents' words, and the unit's disk sizes
// (an empty object when the session did not learn them).
QJsonObject backupBody(const PerRecord<RecordBytes> &records, const std::optional<DiskSizes> &disks);

// Each field of the record that reads back other than it was written, in its document's words:
// "speedLimit: written 90, read back 100". A byte no word shows is named by its place in the
// record ("byte 19: written 00, read back 01").
// Empty when the two are the same.
QStringList recordDifferences(const RecordRow &row, std::span<const std::uint8_t> written,
                              std::span<const std::uint8_t> readBack);

// Each field the save of next would change on a unit that holds held: "speedLimit: 90 → 100".
QStringList recordChanges(const RecordRow &row, std::span<const std::uint8_t> held, std::span<const std::uint8_t> next);

// What a save of the document's record carries to a unit that holds held (the record checked
// already): built on held where the front end builds on the unit's record, with the bytes the
// unit keeps as held has them.
RecordBytes bytesToSave(const RecordRow &row, const QJsonObject &record, std::span<const std::uint8_t> held);

} // namespace mfd
