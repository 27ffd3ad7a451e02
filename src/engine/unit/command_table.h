#pragma once
// Every command the unit takes in a 0xA6 frame, once: its code, what it carries or what answers
// it, the state a request of it goes through, its name for `mfd send`, its name in the wire
// trace, and where, by which control and under which caption the window sends it. The trace,
// `mfd send`, `mfd --help` and the pages' command buttons read this table; nothing repeats it.

#include "engine/unit/protocol.h"
#include "engine/unit/states.h"

#include <QStringView>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace mfd {

enum class CommandKind {
    Plain,        // the code alone
    WithArg,      // the code and one byte, 0..argMax
    AnsweredByConfig, // the code alone, answered by the configuration record
    Record,       // carries a record or reads one: `mfd read` and `mfd write`
    GammaTable,   // carries a gamma table
    Session,      // the session's own (the disk-size query)
};

struct UnitCommand {
    std::uint8_t code;
    CommandKind kind;
    // The state a request of it goes through; none where the request's own call names it (Set
    // GAMMA: one set state per gamma table).
    std::optional<State> state;
    int argMax;             // WithArg: the argument's largest value
    const char *cliName;    // for `mfd send`; nullptr where another command of mfd sends it
    const char *traceName;  // in the wire trace
    const char *where;      // where the window sends it, for help texts; nullptr: nowhere
    const char *control;    // the designer name of a control that sends it; nullptr: none
    const char *caption;    // that control's caption; nullptr: none
    // What it overwrites on the unit, for a command that cannot be taken back; nullptr for the
    // others. `mfd` asks before each; the window asks before a one-shot command's click, and
    // before a record's save only when the session has not read that record (the user edits
    // what the unit sent).
    const char *overwrites = nullptr;
};

inline constexpr UnitCommand UnitCommands[] = {
    {code::KeyPlus, CommandKind::Plain, State::Command, 0, "key-plus", "key plus", "Keys emul: +", "Button9", "+"},
    {code::KeyMinus, CommandKind::Plain, State::Command, 0, "key-minus", "key minus", "Keys emul: -", "Button10", "-"},
    {code::KeyReset, CommandKind::Plain, State::Command, 0, "key-reset", "key reset", "Keys emul: reset", "Button11", "Reset"},
    {code::KeyLongReset, CommandKind::Plain, State::Command, 0, "key-long-reset", "key long reset", "Keys emul: long reset", "Button12", "Long reset"},
    {code::KeyLongPlus, CommandKind::Plain, State::Command, 0, "key-long-plus", "key long plus", "Keys emul: long +", "Button24", "LONG+"},
    {code::KeyLongMinus, CommandKind::Plain, State::Command, 0, "key-long-minus", "key long minus", "Keys emul: long -", "Button23", "LONG-"},
    {code::ScreenSizeSetup, CommandKind::Plain, State::Command, 0, "screen-size-setup", "screen size setup",
     "Screen Setup: screen size setup", "Button13", "Screen size setup"},
    {code::TopLineDown, CommandKind::Plain, State::Command, 0, "top-line-down", "top line down", "Screen Setup: top line down", "Button14", "Down"},
    {code::TopLineUp, CommandKind::Plain, State::Command, 0, "top-line-up", "top line up", "Screen Setup: top line up", "Button15", "Up"},
    {code::BottomLineDown, CommandKind::Plain, State::Command, 0, "bottom-line-down", "bottom line down",
     "Screen Setup: bottom line down", "Button16", "Down"},
    {code::BottomLineUp, CommandKind::Plain, State::Command, 0, "bottom-line-up", "bottom line up",
     "Screen Setup: bottom line up", "Button17", "Up"},
    {code::SaveSize, CommandKind::Plain, State::Command, 0, "save-size", "save screen size", "Screen Setup: save size", "Button18", "Save size"},
    {code::Brightness, CommandKind::WithArg, State::CommandArg, 100, "brightness", "brightness",
     "Screen Setup: brightness 0..100", "Button1", "Brightness"},
    {code::SleepIn, CommandKind::Plain, State::Command, 0, "sleep-in", "sleep in", "Screen Setup: sleep in", "Button19", "Sleep In"},
    {code::SleepOut, CommandKind::Plain, State::Command, 0, "sleep-out", "sleep out", "Screen Setup: sleep out", "Button20", "Sleep Out"},
    {code::Doors, CommandKind::WithArg, State::CommandArg, 32, "doors", "doors", "Screen Setup: doors 0..32", "Button21", "Doors"},
    {code::Kl15On, CommandKind::Plain, State::Command, 0, "kl15-on", "KL15 on", "Screen Setup: kl 15 on", "CheckBox1", "kl 15"},
    {code::Kl15Off, CommandKind::Plain, State::Command, 0, "kl15-off", "KL15 off", "Screen Setup: kl 15 off", "CheckBox1", "kl 15"},
    {code::TurboTimerOn, CommandKind::Plain, State::Command, 0, "turbo-timer-on", "turbo timer on",
     "Screen Setup: turbo timer on", "Button29", "TurboTimer switch ON"},
    {code::TurboTimerOff, CommandKind::Plain, State::Command, 0, "turbo-timer-off", "turbo timer off",
     "Screen Setup: turbo timer off", "Button30", "TurboTimer switch OFF"},
    {code::Reboot, CommandKind::Plain, State::Command, 0, "reboot", "reboot", "Config and image page: Reboot", "BitBtn19", "Reboot"},
    {code::ResetAllBc, CommandKind::AnsweredByConfig, State::ConfigCommand, 0, "reset-all-bc", "reset all BC",
     "Config: Reset all BC", "Button22", "Reset all BC", "the trip computer's values (Reset all BC)"},
    {code::ResetServiceRecords, CommandKind::AnsweredByConfig, State::ConfigCommand, 0, "reset-service-records",
     "reset service records", "image page: Reset SERVICE Records ...", "Button37", "Reset SERVICE Records ...", "the service records"},
    {code::WipeSystemSector, CommandKind::AnsweredByConfig, State::ConfigCommand, 0, "wipe-system-sector",
     "wipe system sector", "image page: Wipe system sector", "Button42", "Wipe system sector", "the system sector"},
    {code::SaveGamma, CommandKind::Plain, State::GammaCommand, 0, "save-gamma", "save gamma", "gamma pages: Save", "Button26", "Save GAMMA"},
    {code::DefaultGamma, CommandKind::Plain, State::GammaCommand, 0, "default-gamma", "default gamma",
     "gamma pages: Set default", "Button33", "Set default GAMMA"},
    {code::ReadConfig, CommandKind::AnsweredByConfig, State::ConfigCommand, 0, nullptr, "read config", "Config: Read Config", "Button6", "Read Config"},
    {code::SaveConfig, CommandKind::Record, State::SaveConfig, 0, nullptr, "save config", "Config: Save Config", "Button5", "Save Config",
     "the configuration record"},
    {code::ReadExtraCoding, CommandKind::Record, State::ReadExtraCoding, 0, nullptr, "read extra coding",
     "Extra: Read Extra Encode", "Button4", "Read Extra Encode"},
    {code::SaveExtraCoding, CommandKind::Record, State::SaveExtraCoding, 0, nullptr, "save extra coding",
     "Extra: Save Extra Encode", "Button3", "Save Extra Encode", "the extra coding record"},
    {code::ReadGearbox, CommandKind::Record, State::ReadGearbox, 0, nullptr, "read gearbox", "gearbox page: Read", "Button28", "Read "},
    {code::SaveGearbox, CommandKind::Record, State::SaveGearbox, 0, nullptr, "save gearbox", "gearbox page: Save", "Button27", "Save", "the gearbox record"},
    {code::SetGamma, CommandKind::GammaTable, std::nullopt, 0, nullptr, "set gamma", "gamma pages: Set GAMMA", "Button25", "Set GAMMA",
     "the display's gamma table"},
    {code::DiskSizes, CommandKind::Session, State::DiskQuery, 0, nullptr, "disk-size query", nullptr, nullptr, nullptr},
};

// The first row of a code, or nullptr for a code the unit does not take.
const UnitCommand *commandOf(std::uint8_t code);
// The first row of a code, found at compile time where the code is a constant (a code with no row
// does not compile there), and the control that sends it.
constexpr const UnitCommand &commandRow(std::uint8_t code)
{
    for (const UnitCommand &c : UnitCommands)
        if (c.code == code)
            return c;
    throw std::invalid_argument("the unit takes no command of this code");
}
constexpr const char *controlOf(std::uint8_t code) { return commandRow(code).control; }
// The row `mfd send name` sends, or nullptr.
const UnitCommand *commandNamed(QStringView cliName);

} // namespace mfd
