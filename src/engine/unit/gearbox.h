#pragma once
// The unit's gearbox numbers, without widgets: per gear the unit keeps Round(2000 / v), v being
// the road speed in km/h at 2000 rpm, and the page shows both numbers of a gear in step.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace mfd::gearbox {

constexpr int Gears = 6;
constexpr int SpeedMin = 10, SpeedMax = 200;
constexpr int CoupledMin = 1, CoupledMax = 200;

// Each gear's number as the page shows it, and as the unit sends it back.
using Values = std::array<int, Gears>;
using Record = std::array<std::uint8_t, Gears>;

// The other number of a gear: Round(2000 / value), halves to even. A value of 0 has none.
std::optional<int> partner(int value);

// "Save": each gear's number, then 0x00.
std::vector<std::uint8_t> savePayload(const Values &coupled);

} // namespace mfd::gearbox
