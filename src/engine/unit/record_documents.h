#pragma once
// The unit's coding records as JSON documents, for a front end without a window: each record in
// the words its page shows (list entries by their text, numbers as numbers), with the record's
// own bytes beside them, and back to a record to send.
//
// A record's words are what it holds, in its page's terms: list entries by their text, null for a
// value that matches no entry (a buttons byte between two entries' values too), and numbers as
// they are. "bytes" keeps what the words do not show (byte 19 of the configuration, bytes 5 and 6
// and bits 2 to 5 of byte 7 of the extra coding), so a document read back unchanged restores the
// record byte for byte.
//
// The page brings a number into its edit's range as it reads it (a gear of 0 shows as 1); the
// words do not. Words brought into range would let a document say one value while its bytes send
// another, and a preview made from them would show the one and write the other. Refusing such
// bytes instead would leave the record of a unit that holds them (an erased record, a number its
// edit cannot reach) unrestorable from its own backup or history. So a number outside its edit's
// range shows as the unit holds it, and is taken back only beside the "bytes" that hold it;
// without them the record is built as the page's save builds it, from numbers in range.

#include "engine/unit/config_record.h"
#include "engine/unit/document_fields.h"
#include "engine/unit/extra_coding_record.h"
#include "engine/unit/gamma_documents.h" // the gamma document, read with the others
#include "engine/unit/gearbox.h"
#include "engine/unit/records.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QList>
#include <QStringList>
#include <QStringView>
#include <optional>

namespace mfd::docs {

// The newest document format this program reads and the one it writes.
constexpr int FormatVersion = 1;

// The largest document read: a backup is about 2 KB; anything near this is no document of ours.
constexpr qint64 DocumentMax = 1 << 20;

// What a document holds: one record, the three records of a unit with its disk sizes, or a
// gamma table.
inline const QString KindConfig = QStringLiteral("config");
inline const QString KindExtra = QStringLiteral("extra");
inline const QString KindGearbox = QStringLiteral("gearbox");
inline const QString KindBackup = QStringLiteral("backup");
inline const QString KindGamma = QStringLiteral("gamma");

// {"version": 7, "number": 12345, "canMode": "CAN disable", "display": "...", "model": "...",
//  "language": "...", "buttons": "...", "boost": "...", "battery": [118, 120], "remap": "No remap",
//  "bytes": "39 30 00 00 ..."}
QJsonObject configToJson(const config::Record &r);
// {"warnings": [checked items], "speedLimit": 90, "coffeeTime": 240, "coffeeDistance": 240,
//  "switches": [...], "gearbox": [...], "theme": "Navy (VW)", "bytes": "..."}
QJsonObject extraToJson(const extra::Record &r);
// {"gears": [90, 60, 40, 33, 28, 24], "bytes": "..."}
QJsonObject gearboxToJson(const gearbox::Record &r);

// The fields of a record's document ("config", "extra", "gearbox"), in the page's order, "bytes"
// last: what the readers below check, and what `mfd help KIND` lists. nullptr for another kind.
const QList<DocumentField> *recordFields(QStringView kind);
const QList<DocumentField> &configFields();
const QList<DocumentField> &extraFields();
const QList<DocumentField> &gearboxFields();

// Back to a record. Every field is checked first, in the page's order; the first bad one gives an
// error naming it and what it holds, and no record. When "bytes" is given, the record is those
// bytes, and its words must be the document's: when they differ (a field edited beside the bytes
// read, or the bytes beside the fields) the error names each field with both values, and the bytes
// of a value its page could not show, and there is no record. Without "bytes" it is built from the
// words as the page's save builds it: the configuration's byte 19 from previous, the extra coding's
// bytes 5 and 6 as 0; a list showing no entry (null) then stops it.
struct ConfigResult {
    std::optional<config::Record> record;
    QString error;
};
ConfigResult configFromJson(const QJsonObject &o, const config::Record &previous);

struct ExtraResult {
    std::optional<extra::Record> record;
    QString error;
};
ExtraResult extraFromJson(const QJsonObject &o);

// The gear numbers the save sends (gearbox::savePayload).
struct GearboxResult {
    std::optional<gearbox::Values> values;
    QString error;
};
GearboxResult gearboxFromJson(const QJsonObject &o);

// {"disk0": MB, "disk1": MB, "disk2": MB, "disk3": MB, "sdMb": MB}, for a backup's "disks".
QJsonObject disksToJson(const DiskSizes &sizes);
// And back; nothing when o is not what disksToJson writes (a dry run's backup has no sizes).
std::optional<DiskSizes> disksFromJson(const QJsonObject &o);

// A whole document: {"format": 1, "kind": ..., "date": ..., and the body}. The body of "config",
// "extra" and "gearbox" is the record under its kind's name; "backup" holds all three and
// "disks"; "gamma" holds "table" and "values" (gamma_documents.h).
struct Document {
    QString kind;
    QJsonObject root;
    QString error; // set when the text is no document this program reads; kind and root are empty
};
Document parseDocument(const QByteArray &json);

// The body with "format", "kind" and "date" (ISO 8601 with the offset from UTC) added, indented.
QByteArray writeDocument(const QString &kind, const QJsonObject &body,
                         const QDateTime &date = QDateTime::currentDateTime());

} // namespace mfd::docs
