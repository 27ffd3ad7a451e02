/*
 * Linear lookups in UnitCommands, by protocol code or by command-line name. The first match wins
 * and nullptr means none matched; entries without a cliName never match by name.
 */
#include "engine/commands.h"

#include <QLatin1StringView>

namespace mfd {

const UnitCommand *commandOf(std::uint8_t code)
{
    for (const UnitCommand &c : UnitCommands)
        if (c.code == code)
            return &c;
    return nullptr;
}

const UnitCommand *commandNamed(QStringView cliName)
{
    for (const UnitCommand &c : UnitCommands)
        if (c.cliName && cliName == QLatin1StringView(c.cliName))
            return &c;
    return nullptr;
}

} // namespace mfd
