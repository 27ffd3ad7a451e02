#pragma once
// The ports a unit may be on: `mfd ports`, and the port a command takes when none is named.

#include "cli/options.h"

#include <QString>
#include <optional>

namespace mfd::cli {

// Ports a unit is reached on: USB adapters, ACM devices and Bluetooth serial links.
bool unitLikePort(const QString &port);

// --port (or MFD_PORT), or the one port a unit can be on, which is named; nothing (told) when
// there is none or more than one.
std::optional<QString> portToUse(const Options &o);

} // namespace mfd::cli
