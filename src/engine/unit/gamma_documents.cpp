/*
 * Turns gamma values into the payload that Set GAMMA sends, and reads the gamma document. Each
 * table's bytes are flattened into an ordered list of edits, and value counts, start values and
 * packing all follow that one order. gammaPayload checks the table name, the value count and each
 * range before packing. The presets fill the first table, and the JSON reader checks only the
 * shape of the values before handing them to those same checks.
 */
#include "engine/unit/gamma_documents.h"
#include "engine/unit/document_fields.h"

#include <QJsonArray>
#include <algorithm>
#include <limits>

namespace mfd::docs {

namespace {

QString tableNames()
{
    QStringList names;
    for (const gamma::Table &t : gamma::Tables)
        names << QLatin1String(t.name);
    return names.join(QStringLiteral(", "));
}

// A table's edits in order, each with its range.
std::vector<gamma::Edit> editsOf(const gamma::Table &table)
{
    // A nibble byte adds its high edit before its low one, so its first value is the high nibble.
    std::vector<gamma::Edit> edits;
    for (const gamma::Byte &b : table.bytes) {
        edits.push_back(b.high);
        if (b.low)
            edits.push_back(*b.low);
    }
    return edits;
}

// The values are checked: each in its edit's range.
std::vector<std::uint8_t> pack(const gamma::Table &table, const std::vector<int> &values)
{
    std::vector<std::uint8_t> payload;
    payload.reserve(table.bytes.size());
    // at advances by one for a single-value byte and by two for a nibble byte, so values must hold
    // at least valueCount entries; both callers ensure this.
    std::size_t at = 0;
    for (const gamma::Byte &b : table.bytes) {
        const int high = values[at++];
        const std::optional<int> low = b.low ? std::optional<int>(values[at++]) : std::nullopt;
        payload.push_back(gamma::pack(high, low));
    }
    return payload;
}

struct NamedPreset {
    const char *name;
    const gamma::Preset &preset;
};
// These presets are applied only to Tables[0] by presetPayload.
const NamedPreset Presets[] = {{"hx8375b", gamma::PresetHx8375b}, {"ili9481", gamma::PresetIli9481}};

} // namespace

const gamma::Table *findGammaTable(const QString &name)
{
    for (const gamma::Table &t : gamma::Tables)
        if (name.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

// The count is taken by building the edit list; for the first table, 12 bytes from 20 values, it
// is 20.
int valueCount(const gamma::Table &table) { return int(editsOf(table).size()); }

std::vector<int> startValues(const gamma::Table &table)
{
    std::vector<int> values;
    for (const gamma::Edit &e : editsOf(table))
        values.push_back(e.start);
    return values;
}

std::optional<std::vector<std::uint8_t>> gammaPayload(const QString &tableName, const std::vector<int> &values,
                                                      QString *error)
{
    // The lambda returns std::nullopt_t, which converts to the function's optional. When error is
    // null, only the empty result is returned.
    const auto refuse = [error](const QString &why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const gamma::Table *table = findGammaTable(tableName);
    if (!table)
        return refuse(QStringLiteral("table: '%1' is not one of %2").arg(tableName, tableNames()));
    const std::vector<gamma::Edit> edits = editsOf(*table);
    if (values.size() != edits.size())
        return refuse(QStringLiteral("values: %1 given, %2 takes %3")
                          .arg(values.size())
                          .arg(QLatin1String(table->name))
                          .arg(edits.size()));
    // Every edit's range starts at 0, so only the upper bound differs from edit to edit.
    for (std::size_t i = 0; i < edits.size(); ++i)
        if (values[i] < 0 || values[i] > edits[i].max)
            return refuse(QStringLiteral("values[%1]: %2 is outside 0..%3").arg(i).arg(values[i]).arg(edits[i].max));
    return pack(*table, values);
}

QStringList presetNames()
{
    QStringList names;
    for (const NamedPreset &p : Presets)
        names << QLatin1String(p.name);
    return names;
}

GammaPayload presetPayload(const QString &name)
{
    const gamma::Table &table = gamma::Tables[0];
    for (const NamedPreset &p : Presets) {
        if (name.compare(QLatin1String(p.name), Qt::CaseInsensitive) != 0)
            continue;
        // A preset gives a pair for every byte; a byte of one edit takes the first. The edits bring
        // what they are given into range.
        std::vector<int> values;
        for (std::size_t i = 0; i < table.bytes.size(); ++i) {
            const gamma::Byte &b = table.bytes[i];
            // Each preset value is clamped to its edit: a first value of 20 on a byte whose high
            // edit has max 15 becomes 15. A single-value byte drops the pair's second value.
            values.push_back(std::clamp(p.preset[i][0], 0, b.high.max));
            if (b.low)
                values.push_back(std::clamp(p.preset[i][1], 0, b.low->max));
        }
        // The state sent with the payload is the first table's, matching the table the preset
        // filled.
        return {pack(table, values), table.setState, QString()};
    }
    return {std::nullopt, State{},
            QStringLiteral("preset: '%1' is not one of %2").arg(name, presetNames().join(QStringLiteral(", ")))};
}

QJsonObject gammaToJson(const gamma::Table &table, const std::vector<int> &values)
{
    QJsonArray a;
    for (int v : values)
        a.append(v);
    return QJsonObject{{QStringLiteral("table"), QLatin1String(table.name)}, {QStringLiteral("values"), a}};
}

GammaPayload gammaPayload(const QJsonObject &body)
{
    Fields f(body);
    const QString name = f.text(QStringLiteral("table"));
    // After a fault the table stays null, so the values reader below is given count -1 and checks
    // nothing more.
    const gamma::Table *table = f.ok() ? findGammaTable(name) : nullptr;
    if (f.ok() && !table)
        f.fail(QStringLiteral("table"), QStringLiteral("'%1' is not one of %2").arg(name, tableNames()));
    // Ranges are checked per edit below; here only that each is a whole number.
    const std::vector<int> values =
        f.numbers(QStringLiteral("values"), table ? valueCount(*table) : -1, std::numeric_limits<int>::min(),
                  std::numeric_limits<int>::max());
    if (!f.ok())
        return {std::nullopt, State{}, f.error()};
    QString error;
    // The table is looked up again by name; it has already matched, so only a count or range fault
    // can come back.
    auto payload = gammaPayload(name, values, &error);
    if (!payload)
        return {std::nullopt, State{}, error};
    // table is non-null here, because f.ok() held and every fault has already returned.
    return {std::move(payload), table->setState, QString()};
}

} // namespace mfd::docs
