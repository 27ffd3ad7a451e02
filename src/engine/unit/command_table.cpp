#include "engine/unit/command_table.h"

#include <QLatin1StringView>
#include <algorithm>

namespace mfd {

// The window builds a row's control from the row: one that names a control gives its caption too.
static_assert(std::ranges::all_of(UnitCommands, [](const UnitCommand &c) { return !c.control == !c.caption; }));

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
