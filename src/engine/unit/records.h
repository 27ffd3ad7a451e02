#pragma once
// What the unit keeps and tells: its three records, and the sizes of its disks and card it gives
// when a session opens. Below the driver, so that the documents and the events name them alike.

#include <array>
#include <cstdint>

namespace mfd {

// The record a reply carries.
enum class Record { ExtraCoding, Config, Gearbox };

// The sizes the unit gives at a session's opening; 0 means absent.
struct DiskSizes {
    std::array<std::uint8_t, 4> diskMb{}; // flash disks 0 to 3, in MB
    std::uint8_t sdUnits = 0;             // the SD card, in units of 16 MB
    int sdMb() const { return 16 * sdUnits; }
};

} // namespace mfd
