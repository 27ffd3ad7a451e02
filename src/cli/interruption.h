#pragma once
// The signals that stop the tool while a session is open, caught by the platform layer.

#include "platform/console.h"

namespace mfd::cli {
using mfd::SignalCatcher;
}
