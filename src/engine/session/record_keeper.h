#pragma once
// Where the unit's record goes before a session first overwrites it: one wrong save, a page of
// placeholder values or a mistyped document then costs nothing that cannot be put back. The
// driver hands the record over before the session's first save of it; a record that cannot be
// kept is not overwritten.

#include "engine/unit/record_table.h"
#include "engine/unit/records.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <span>

namespace mfd {

// The record as the unit held it, with what the session knows of the unit.
struct KeptRecord {
    const RecordRow &row;
    std::span<const std::uint8_t> bytes; // row.size of them
    std::optional<std::int32_t> unitNumber; // the configuration's number, once the session read it
    std::optional<DiskSizes> disks;         // as the session's opening gave them
};

// Where a record was kept, or why it could not be (the other one empty).
struct KeepResult {
    QString file;
    QString error;
};

class RecordKeeper {
public:
    virtual ~RecordKeeper() = default;
    virtual KeepResult keep(const KeptRecord &record) = 0;
};

// What both front ends say when a save was not made because its record could not be kept.
inline QString notKeptText(const RecordRow &row, const QString &why)
{
    return QStringLiteral("%1 could not be kept in the history before it would be overwritten (%2), so nothing was "
                          "saved; started with --no-keep, mfd-shell and mfd save without keeping it")
        .arg(QString::fromLatin1(row.words), why);
}

} // namespace mfd
