#pragma once
// mfd-sim's command line: what the unit holds, where it stores, what it prints, how it paces
// the line and which faults it plays.

#include "engine/unit.h"

#include <array>
#include <cstdint>
#include <string>

namespace mfd::sim {

struct Options {
    std::array<std::uint8_t, DiskCount> disks{8, 16, 4, 0};
    std::uint8_t sd16 = 2;
    std::string root;
    std::string stateFile;
    bool hex = false;
    bool quiet = false;
    bool announce = true;
    unsigned baud = 0; // 0: as fast as the pseudo-terminal goes
    bool stayAwake = false;
    std::string listen;      // HOST:PORT to serve on over TCP instead of a pseudo-terminal
    bool reportLine = false; // print the pseudo-terminal's line settings as "LINE 921600 8N2"
    Faults faults;
};

// The options given, or the program ends: the usage on stdout for --help (status 0), a reason
// on stderr for anything it cannot take (status 2).
Options parseOptions(int argc, char **argv);

} // namespace mfd::sim
