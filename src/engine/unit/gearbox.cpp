/*
 * Pairs each gear's number with Round(2000 / value), so 80 gives 25, and builds the save payload
 * as each gear's number followed by 0x00.
 */
#include "engine/unit/gearbox.h"
#include "engine/base/arith.h"

namespace mfd::gearbox {

std::optional<int> partner(int value)
{
    if (value == 0)
        return std::nullopt;
    return static_cast<int>(roundHalfEven(2000.0 / value));
}

std::vector<std::uint8_t> savePayload(const std::array<int, Gears> &coupled)
{
    std::vector<std::uint8_t> p;
    p.reserve(2 * Gears);
    for (int c : coupled) {
        p.push_back(static_cast<std::uint8_t>(c));
        p.push_back(0x00);
    }
    return p;
}

} // namespace mfd::gearbox
