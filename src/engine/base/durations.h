#pragma once
// Every duration the shell and the tool wait for, by name, in one place. The driver is handed one
// set; the command line's --timeout sets one field of it.

#include <cstdint>

namespace mfd {

struct Durations {
    // The connect loop: between tries to open the port.
    std::uint32_t connectRetryMs = 50;
    // The session's opening: after the handshake, before the disk-size query.
    std::uint32_t handshakePauseMs = 500;
    // An image file named before it exists is looked for again this often.
    int missingFilePollMs = 50;
    // The window: status panels repainted at most this often during a transfer.
    int statusRepaintMs = 100;
    // The port chooser: its list is rebuilt this long after the last change under /dev.
    int portListRebuildMs = 100;
    // The command line: how long the unit may say nothing (--timeout), how often that is checked
    // while nothing else happens, and how long a frame already handed to the port may take to
    // leave it when the session closes (a 1026-byte image block: 11 ms at 921600, 45 at 230400).
    // The answer time-out also bounds, in the window too, the read a save of the extra coding
    // makes first when the session has not read the unit's record yet.
    int answerTimeoutMs = 3000;
    int quietCheckMs = 50;
    int frameDrainMs = 1000;
    // The command line's progress line on a terminal is redrawn at most this often.
    int progressLineMs = 200;
    // A reply awaited this long is told to the view (the window's status bar); the wait goes on.
    std::uint32_t noAnswerNoticeMs = 3000;
    // A network link's open: the connection to the bridge and, on an RFC 2217 bridge, its answers
    // to the far port's settings, all within this; open() blocks no longer.
    int bridgeConnectMs = 3000;
};

inline constexpr Durations DefaultDurations{};

} // namespace mfd
