#pragma once
// The gamma tables of the three display controller families, without widgets: which values make
// each payload byte, their ranges and start values, and the two factory presets of the first.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "engine/unit/states.h"

namespace mfd::gamma {

// Every gamma value starts its range at 0.
struct Edit {
    int max;
    int start;
};

// One payload byte: a single value, or two values as its high and low nibble.
struct Byte {
    Edit high;
    std::optional<Edit> low;
};

extern const std::array<Byte, 12> Hx8375bTable; // 12 bytes from 20 values
extern const std::array<Byte, 34> Hx8357cTable;
extern const std::array<Byte, 30> Ili9486Table;

// The three tables by name, with the state that sends each, in the order of the engine's gamma
// sources (Frontend::gamma).
struct Table {
    const char *name; // "HX8375B", "HX8357C", "ILI9486"
    State setState;
    std::span<const Byte> bytes;
};
extern const std::array<Table, 3> Tables;

// The byte a row sends; values are taken in range.
constexpr std::uint8_t pack(int high, std::optional<int> low)
{
    return static_cast<std::uint8_t>(low ? high * 16 + *low : high);
}

// Presets of the first table, one pair per byte (the second value unused for single values).
using Preset = std::array<std::array<int, 2>, 12>;
extern const Preset PresetHx8375b;
extern const Preset PresetIli9481;

} // namespace mfd::gamma
