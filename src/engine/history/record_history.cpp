/*
 * Keeps one document per record in a private folder, under file names that sort by unit and then
 * by time. keep() writes the file and then prunes that unit to its newest HistoryPerUnit.
 * entries() reads every .json file back through readKeptDocument, which refuses links and
 * oversized files, and sorts them newest first.
 */
#include "engine/history/record_history.h"
#include "engine/history/document_file.h"
#include "engine/unit/record_documents.h"
#include "platform/user_files.h"

#include <QDir>
#include <QFile>
#include <algorithm>

namespace mfd {

namespace {

// A kept document is a few hundred bytes; a file near this is none of ours.
constexpr qint64 KeptDocumentMax = 64 * 1024;

// <unit>_<yyyyMMdd-HHmmss-zzz>_<kind>.json: a unit's documents sort by the time they were kept.
const QString TimeFormat = QStringLiteral("yyyyMMdd-HHmmss-zzz");
constexpr QLatin1Char Separator('_');

// Takes the text before the first '_': "12_<time>_config.json" gives "12", and an unknown unit's
// file gives UnknownUnit.
QString unitOfName(const QString &name) { return name.section(Separator, 0, 0); }

QString unitWord(const std::optional<std::int32_t> &number)
{
    return number ? QString::number(*number) : UnknownUnit;
}

// Removes the unit's oldest documents beyond HistoryPerUnit.
void prune(const QString &folder, const QString &unit)
{
    QStringList names;
    for (const QByteArray &name : ownRegularFiles(folder)) {
        const QString n = QFile::decodeName(name);
        if (unitOfName(n) == unit && n.endsWith(QLatin1String(".json")))
            names << n;
    }
    // Within one unit the names differ first in the fixed-width time, so name order is keeping
    // order, oldest first.
    std::sort(names.begin(), names.end());
    // Removes all but the last HistoryPerUnit names: with 103 names, indexes 0 to 2 are removed.
    for (qsizetype i = 0; i + HistoryPerUnit < names.size(); ++i)
        QFile::remove(folder + QLatin1Char('/') + names[i]);
}

} // namespace

KeptDocument readKeptDocument(const QString &file)
{
    const DocumentFile read = readDocumentFile(file, Links::Refuse, KeptDocumentMax);
    if (read.problem != DocumentProblem::None)
        return {nullptr, {}, {}, read.error};
    const docs::Document &d = read.document;
    // The document's kind must name a single record, and any other kind is refused with the file
    // named.
    const RecordRow *row = recordNamed(d.kind);
    if (!row)
        return {nullptr, {}, {}, QStringLiteral("%1 holds a %2 document, not one record").arg(file, d.kind)};
    return {row, d.root[d.kind].toObject(), d.root, {}};
}

QString historyFolder()
{
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative one is to be ignored, as the base directory rules say.
    if (data.isEmpty() || QDir::isRelativePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return data + QStringLiteral("/mfd-shell/history");
}

RecordHistory::RecordHistory(const QString &folder) : folder_(folder) {}

KeepResult RecordHistory::keep(const KeptRecord &record)
{
    if (const QString why = makePrivateFolder(folder_); !why.isEmpty())
        return {{}, why};
    const QString kind = QString::fromLatin1(record.row.kind);
    // The record goes under its kind's key, with the unit and the disks beside it only where the
    // session knew them.
    QJsonObject body{{kind, record.row.toDocument(record.bytes)}};
    if (record.unitNumber)
        body[QStringLiteral("unit")] = *record.unitNumber;
    if (record.disks)
        body[QStringLiteral("disks")] = docs::disksToJson(*record.disks);
    const QDateTime now = QDateTime::currentDateTime();
    const QString unit = unitWord(record.unitNumber);
    const QString stem = folder_ + QLatin1Char('/') + unit + Separator + now.toString(TimeFormat) + Separator + kind;
    QString file = stem + QStringLiteral(".json");
    // Two keeps in the same millisecond would share a name, so the later one gets -2, then -3, and
    // so on.
    for (int n = 2; QFile::exists(file); ++n)
        file = stem + QStringLiteral("-%1.json").arg(n);
    QString why;
    if (!replaceUserFile(file, docs::writeDocument(kind, body, now), &why, FileAccess::Private))
        return {{}, QStringLiteral("cannot write %1: %2").arg(file, why)};
    // Pruned after the write, so the new document counts among the unit's HistoryPerUnit.
    prune(folder_, unit);
    return {file, {}};
}

QList<HistoryEntry> RecordHistory::entries() const
{
    QList<HistoryEntry> all;
    for (const QByteArray &name : ownRegularFiles(folder_)) {
        const QString file = folder_ + QLatin1Char('/') + QFile::decodeName(name);
        if (!file.endsWith(QLatin1String(".json")))
            continue;
        // Files that fail to read or hold no record are skipped without a word.
        const KeptDocument d = readKeptDocument(file);
        if (!d.row)
            continue;
        const QJsonValue unit = d.root[QStringLiteral("unit")];
        // The date comes from the document, not from the file name, and a missing date gives an
        // invalid QDateTime.
        all << HistoryEntry{QDateTime::fromString(d.root[QStringLiteral("date")].toString(), Qt::ISODate),
                            unit.isDouble() ? QString::number(qint64(unit.toDouble())) : UnknownUnit,
                            {QString::fromLatin1(d.row->kind)}, file};
    }
    // Newest first; equal dates fall back to the file path, in descending order.
    std::sort(all.begin(), all.end(), [](const HistoryEntry &a, const HistoryEntry &b) {
        return a.date != b.date ? a.date > b.date : a.file > b.file;
    });
    return all;
}

} // namespace mfd
