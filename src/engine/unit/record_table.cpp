/*
 * Gives the record table's rows their codecs and lookups. The records functions turn a record's
 * bytes into its document object and back through the docs codecs, and build save payloads.
 * recordAwaitedIn, recordNamed and recordKinds scan RecordRows in table order. The static_asserts
 * check every row when the program is built, so a new row whose reply, size or kept bytes disagree
 * fails to compile.
 */
#include "engine/unit/record_table.h"
#include "engine/unit/record_documents.h"

#include <QStringList>
#include <algorithm>

namespace mfd {

namespace {

// Copies at most N bytes into a zeroed array: a shorter span leaves the tail at zero, and a longer
// one is cut at N.
template <std::size_t N>
std::array<std::uint8_t, N> toArray(std::span<const std::uint8_t> bytes)
{
    std::array<std::uint8_t, N> a{};
    std::copy_n(bytes.begin(), std::min(N, bytes.size()), a.begin());
    return a;
}

template <class R>
RecordBytes toBytes(const R &record)
{
    return RecordBytes(record.begin(), record.end());
}

} // namespace

// Each row's size must be its reply's awaited bytes less those dropped, must fit the request's
// buffer of RecordMax bytes, and must hold its kept bytes. For the config row, keptFirst 19 plus
// keptCount 1 gives 20, which must not exceed ConfigRecordSize.
static_assert([] {
    for (const RecordRow &row : RecordRows)
        if (row.reply.awaited - row.reply.dropped != row.size || row.size > RecordMax
            || row.keptFirst + row.keptCount > row.size)
            return false;
    return true;
}());
// The gearbox row's literal size of 6 must equal gearbox::Gears, the array length its document
// codec converts through.
static_assert(recordRow(Record::Gearbox).size == gearbox::Gears);

namespace records {

std::vector<std::uint8_t> asIs(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

// Bytes past those given stay zero in values before gearbox::savePayload builds the frame's
// payload.
std::vector<std::uint8_t> gearsThenZero(std::span<const std::uint8_t> bytes)
{
    gearbox::Values values{};
    std::copy_n(bytes.begin(), std::min(values.size(), bytes.size()), values.begin());
    return gearbox::savePayload(values);
}

QJsonObject configToDocument(std::span<const std::uint8_t> bytes)
{
    return docs::configToJson(toArray<ConfigRecordSize>(bytes));
}

QJsonObject extraToDocument(std::span<const std::uint8_t> bytes)
{
    return docs::extraToJson(toArray<ExtraCodingSize>(bytes));
}

QJsonObject gearboxToDocument(std::span<const std::uint8_t> bytes)
{
    return docs::gearboxToJson(toArray<gearbox::Gears>(bytes));
}

// The config codec builds on previous, so what the document does not set comes from the last
// record; an empty previous gives a zeroed base.
RecordFromDocument configFromDocument(const QJsonObject &o, std::span<const std::uint8_t> previous)
{
    const docs::ConfigResult r = docs::configFromJson(o, toArray<ConfigRecordSize>(previous));
    return {r.record ? std::optional(toBytes(*r.record)) : std::nullopt, r.error};
}

// Extra and gearbox ignore previous: the engine puts in extra's kept bytes, and gearbox keeps
// none.
RecordFromDocument extraFromDocument(const QJsonObject &o, std::span<const std::uint8_t>)
{
    const docs::ExtraResult r = docs::extraFromJson(o);
    return {r.record ? std::optional(toBytes(*r.record)) : std::nullopt, r.error};
}

RecordFromDocument gearboxFromDocument(const QJsonObject &o, std::span<const std::uint8_t>)
{
    const docs::GearboxResult r = docs::gearboxFromJson(o);
    if (!r.values)
        return {std::nullopt, r.error};
    RecordBytes gears;
    // Each value becomes one byte by plain conversion, which keeps its low eight bits.
    for (int g : *r.values)
        gears.push_back(std::uint8_t(g));
    return {gears, QString()};
}

const QList<docs::DocumentField> &configFields() { return docs::configFields(); }
const QList<docs::DocumentField> &extraFields() { return docs::extraFields(); }
const QList<docs::DocumentField> &gearboxFields() { return docs::gearboxFields(); }

} // namespace records

// Matching both the reply state and the save's own read lets a wait or the trace name the same
// record either way; the first matching row in table order wins.
const RecordRow *recordAwaitedIn(State state)
{
    for (const RecordRow &row : RecordRows)
        if (row.replyState == state || row.readBeforeSave == state)
            return &row;
    return nullptr;
}

// The comparison is exact, letter case included, so "Gearbox" finds no row.
const RecordRow *recordNamed(QStringView kind)
{
    for (const RecordRow &row : RecordRows)
        if (kind == QLatin1String(row.kind))
            return &row;
    return nullptr;
}

QStringList recordKinds()
{
    QStringList kinds;
    for (const RecordRow &row : RecordRows)
        kinds << QString::fromLatin1(row.kind);
    return kinds;
}

} // namespace mfd
