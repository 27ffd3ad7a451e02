#pragma once
// Every command the unit takes in a 0xA6 frame, once: its code, what it carries or what answers
// it, the state a request of it goes through, its name for `mfd send`, its name in the wire
// trace, and the control that sends it in the window. The trace, `mfd send` and `mfd --help`
// read this table; nothing repeats it.

#include "engine/protocol.h"
#include "engine/states.h"

#include <QStringView>
#include <cstdint>

namespace mfd {

enum class CommandKind {
    Plain,        // the code alone
    WithArg,      // the code and one byte, 0..argMax
    Configured,   // the code alone, answered by the configuration record
    Record,       // carries a record or reads one: `mfd read` and `mfd write`
    GammaTable,   // carries a gamma table
    Session,      // the session's own (the disk-size query)
};

struct UnitCommand {
    std::uint8_t code;
    CommandKind kind;
    int state;              // the state a request of it goes through; 0 where several do
    int argMax;             // WithArg: the argument's largest value
    const char *cliName;    // for `mfd send`; nullptr where another command of mfd sends it
    const char *traceName;  // in the wire trace
    const char *where;      // where the window sends it, for help texts; nullptr: nowhere
};

inline constexpr UnitCommand UnitCommands[] = {
    {code::KeyPlus, CommandKind::Plain, state::Command, 0, "key-plus", "key plus", "Keys emul: +"},
    {code::KeyMinus, CommandKind::Plain, state::Command, 0, "key-minus", "key minus", "Keys emul: -"},
    {code::KeyReset, CommandKind::Plain, state::Command, 0, "key-reset", "key reset", "Keys emul: reset"},
    {code::KeyLongReset, CommandKind::Plain, state::Command, 0, "key-long-reset", "key long reset", "Keys emul: long reset"},
    {code::KeyLongPlus, CommandKind::Plain, state::Command, 0, "key-long-plus", "key long plus", "Keys emul: long +"},
    {code::KeyLongMinus, CommandKind::Plain, state::Command, 0, "key-long-minus", "key long minus", "Keys emul: long -"},
    {code::ScreenSizeSetup, CommandKind::Plain, state::Command, 0, "screen-size-setup", "screen size setup",
     "Screen Setup: screen size setup"},
    {code::TopLineDown, CommandKind::Plain, state::Command, 0, "top-line-down", "top line down", "Screen Setup: top line down"},
    {code::TopLineUp, CommandKind::Plain, state::Command, 0, "top-line-up", "top line up", "Screen Setup: top line up"},
    {code::BottomLineDown, CommandKind::Plain, state::Command, 0, "bottom-line-down", "bottom line down",
     "Screen Setup: bottom line down"},
    {code::BottomLineUp, CommandKind::Plain, state::Command, 0, "bottom-line-up", "bottom line up",
     "Screen Setup: bottom line up"},
    {code::SaveSize, CommandKind::Plain, state::Command, 0, "save-size", "save screen size", "Screen Setup: save size"},
    {code::Brightness, CommandKind::WithArg, state::CommandArg, 100, "brightness", "brightness",
     "Screen Setup: brightness 0..100"},
    {code::SleepIn, CommandKind::Plain, state::Command, 0, "sleep-in", "sleep in", "Screen Setup: sleep in"},
    {code::SleepOut, CommandKind::Plain, state::Command, 0, "sleep-out", "sleep out", "Screen Setup: sleep out"},
    {code::Doors, CommandKind::WithArg, state::CommandArg, 32, "doors", "doors", "Screen Setup: doors 0..32"},
    {code::Kl15On, CommandKind::Plain, state::Command, 0, "kl15-on", "KL15 on", "Screen Setup: kl 15 on"},
    {code::Kl15Off, CommandKind::Plain, state::Command, 0, "kl15-off", "KL15 off", "Screen Setup: kl 15 off"},
    {code::TurboTimerOn, CommandKind::Plain, state::Command, 0, "turbo-timer-on", "turbo timer on",
     "Screen Setup: turbo timer on"},
    {code::TurboTimerOff, CommandKind::Plain, state::Command, 0, "turbo-timer-off", "turbo timer off",
     "Screen Setup: turbo timer off"},
    {code::Reboot, CommandKind::Plain, state::Command, 0, "reboot", "reboot", "Config and image page: Reboot"},
    {code::ResetAllBc, CommandKind::Configured, state::ConfigCommand, 0, "reset-all-bc", "reset all BC",
     "Config: Reset all BC"},
    {code::ResetServiceRecords, CommandKind::Configured, state::ConfigCommand, 0, "reset-service-records",
     "reset service records", "image page: Reset SERVICE Records ..."},
    // The image page's "Check Flash Disk ..." sends the same code: the unit has no check of its own.
    {code::ResetServiceRecords, CommandKind::Configured, state::ConfigCommand, 0, "check-flash-disk",
     "reset service records", "image page: Check Flash Disk ..."},
    {code::WipeSystemSector, CommandKind::Configured, state::ConfigCommand, 0, "wipe-system-sector",
     "wipe system sector", "image page: Wipe system sector"},
    {code::SaveGamma, CommandKind::Plain, state::GammaCommand, 0, "save-gamma", "save gamma", "gamma pages: Save"},
    {code::DefaultGamma, CommandKind::Plain, state::GammaCommand, 0, "default-gamma", "default gamma",
     "gamma pages: Set default"},
    {code::ReadConfig, CommandKind::Configured, state::ConfigCommand, 0, nullptr, "read config", "Config: Read Config"},
    {code::SaveConfig, CommandKind::Record, state::SaveConfig, 0, nullptr, "save config", "Config: Save Config"},
    {code::ReadExtraCoding, CommandKind::Record, state::ReadExtraCoding, 0, nullptr, "read extra coding",
     "Extra: Read Extra Encode"},
    {code::SaveExtraCoding, CommandKind::Record, state::SaveExtraCoding, 0, nullptr, "save extra coding",
     "Extra: Save Extra Encode"},
    {code::ReadGearbox, CommandKind::Record, state::ReadGearbox, 0, nullptr, "read gearbox", "gearbox page: Read"},
    {code::SaveGearbox, CommandKind::Record, state::SaveGearbox, 0, nullptr, "save gearbox", "gearbox page: Save"},
    {code::SetGamma, CommandKind::GammaTable, 0, 0, nullptr, "set gamma", "gamma pages: Set GAMMA"},
    {code::DiskSizes, CommandKind::Session, state::DiskQuery, 0, nullptr, "disk-size query", nullptr},
};

// The first row of a code, or nullptr for a code the unit does not take.
const UnitCommand *commandOf(std::uint8_t code);
// The row `mfd send name` sends, or nullptr.
const UnitCommand *commandNamed(QStringView cliName);

} // namespace mfd
