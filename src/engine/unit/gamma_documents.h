#pragma once
// The gamma tables for a front end without a window: a table by its name, the payload of values
// given one per edit, the first table's two presets, and the gamma document
// {"format": 1, "kind": "gamma", "table": "HX8375B", "values": [...]}.

#include "engine/unit/gamma_tables.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace mfd::docs {

// By name, case not counted; nullptr when there is none.
const gamma::Table *findGammaTable(const QString &name);

// The values a table takes, one per edit in the table's order: per byte its value, or its high
// nibble's and then its low nibble's. The start values are the page's.
int valueCount(const gamma::Table &table);
std::vector<int> startValues(const gamma::Table &table);

// The payload "Set GAMMA" sends for these values, or nothing and why (a table that is none, a
// count that is not the table's, a value outside its edit's range).
std::optional<std::vector<std::uint8_t>> gammaPayload(const QString &table, const std::vector<int> &values,
                                                      QString *error);

// What "Set GAMMA" sends: the payload and the set state of its table, or why there is none.
struct GammaPayload {
    std::optional<std::vector<std::uint8_t>> bytes;
    State state{};
    QString error;
};
// "hx8375b" and "ili9481", the presets of the first table, as its page's buttons fill it.
QStringList presetNames();
// The first table with a preset in it, case of the name not counted.
GammaPayload presetPayload(const QString &name);
// A gamma document's body: {"table": ..., "values": [...]}, and back to what to send.
QJsonObject gammaToJson(const gamma::Table &table, const std::vector<int> &values);
GammaPayload gammaPayload(const QJsonObject &body);

} // namespace mfd::docs
