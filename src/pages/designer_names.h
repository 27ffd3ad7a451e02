/*
 * Names each page's controls in one namespace per page, as compile-time constants. Controls that
 * send a unit command take controlOf() of the command's code, so their names follow the command
 * table; the rest are fixed strings. Single controls go into each namespace's All array, while
 * per-byte, per-gear and per-row controls live in arrays of their own. allDesignerNames() walks
 * both kinds.
 */
#pragma once
// Every page's controls by their designer names, page by page: the names GUI tools, screen
// readers, the tests, the benchmarks and the fuzzer find them by. Each page builds its controls
// from these; a control that sends a unit command takes its name from the command table.
// allDesignerNames() lists them all, so a check can hold the window to the list.

#include "engine/unit/command_table.h"
#include "pages/disk_rows.h"

#include <QStringList>
#include <array>

namespace mfd::names {

namespace config {
// Fixed names for the ten settings, the battery taking two edits; the combo box numbers don't
// follow the page's numbered captions, so setting 1 is ComboBox3.
inline constexpr const char *Version = "ComboBox3";
inline constexpr const char *Number = "SpinEdit4";
inline constexpr const char *CanMode = "ComboBox5";
inline constexpr const char *Display = "ComboBox4";
inline constexpr const char *Model = "ComboBox8";
inline constexpr const char *Language = "ComboBox7";
inline constexpr const char *Buttons = "ComboBox6";
inline constexpr const char *Boost = "ComboBox9";
inline constexpr const char *Battery1 = "SpinEdit5";
inline constexpr const char *Battery2 = "SpinEdit6";
inline constexpr const char *Remap = "ComboBox1";
// The config page's four buttons are named from the command table, so a change there renames them
// here too.
inline constexpr const char *Read = controlOf(code::ReadConfig);
inline constexpr const char *Save = controlOf(code::SaveConfig);
inline constexpr const char *ResetAllBc = controlOf(code::ResetAllBc);
inline constexpr const char *Reboot = controlOf(code::Reboot);
// Fifteen names: the eleven value controls, then the four buttons.
inline constexpr const char *All[] = {Version, Number, CanMode, Display, Model, Language, Buttons, Boost,
                                      Battery1, Battery2, Remap, Read, Save, ResetAllBc, Reboot};
} // namespace config

namespace screenSetup {
// Command buttons take the table's names; the two value edits and the S86 check box beside them
// are fixed.
inline constexpr const char *SizeSetup = controlOf(code::ScreenSizeSetup);
inline constexpr const char *TopUp = controlOf(code::TopLineUp);
inline constexpr const char *TopDown = controlOf(code::TopLineDown);
inline constexpr const char *BottomUp = controlOf(code::BottomLineUp);
inline constexpr const char *BottomDown = controlOf(code::BottomLineDown);
inline constexpr const char *SaveSize = controlOf(code::SaveSize);
inline constexpr const char *Brightness = controlOf(code::Brightness);
inline constexpr const char *BrightnessValue = "SpinEdit2";
inline constexpr const char *SleepIn = controlOf(code::SleepIn);
inline constexpr const char *SleepOut = controlOf(code::SleepOut);
inline constexpr const char *Doors = controlOf(code::Doors);
inline constexpr const char *DoorsValue = "SpinEdit1";
inline constexpr const char *Kl15 = controlOf(code::Kl15On);
inline constexpr const char *S86 = "CheckBox2";
inline constexpr const char *TurboTimerOn = controlOf(code::TurboTimerOn);
inline constexpr const char *TurboTimerOff = controlOf(code::TurboTimerOff);
// All sixteen screen setup names.
inline constexpr const char *All[] = {SizeSetup, TopUp,     TopDown, BottomUp,  BottomDown,   SaveSize,
                                      Brightness, BrightnessValue, SleepIn, SleepOut, Doors, DoorsValue,
                                      Kl15,      S86,       TurboTimerOn, TurboTimerOff};
} // namespace screenSetup

// The gamma tables' inner pages of "Screen Setup".
namespace gamma {
// The HX8375B table's 12 bytes use 20 edits: eight bytes split into high and low nibble, while
// bytes 4, 5, 10 and 11 (counting from 0) have one edit each with a nullptr low entry.
inline constexpr const char *Pages = "PageControl1";
inline constexpr const char *Hx8375bPage = "TabSheet6";
inline constexpr const char *Hx8357cPage = "TabSheet7";
inline constexpr const char *Ili9486Page = "TabSheet5";
// "HX8375B   ILI9481": per byte of the table its edit, or its high and low nibble's edits.
inline constexpr std::array<std::array<const char *, 2>, 12> Hx8375bEdits{{
    {"SpinEdit7", "SpinEdit19"}, {"SpinEdit8", "SpinEdit20"}, {"SpinEdit9", "SpinEdit21"},
    {"SpinEdit10", "SpinEdit22"}, {"SpinEdit11", nullptr}, {"SpinEdit12", nullptr},
    {"SpinEdit13", "SpinEdit23"}, {"SpinEdit14", "SpinEdit24"}, {"SpinEdit15", "SpinEdit25"},
    {"SpinEdit16", "SpinEdit26"}, {"SpinEdit17", nullptr}, {"SpinEdit18", nullptr},
}};
// Only HX8375B's set, save and default buttons take names from the command table; its two presets
// and the other tables' buttons are fixed.
inline constexpr const char *Hx8375bSet = controlOf(code::SetGamma);
inline constexpr const char *Hx8375bSave = controlOf(code::SaveGamma);
inline constexpr const char *Hx8375bDefault = controlOf(code::DefaultGamma);
inline constexpr const char *PresetHx8375b = "Button34";
inline constexpr const char *PresetIli9481 = "Button36";
// "HX8357C": one edit per byte.
inline constexpr std::array<const char *, 34> Hx8357cEdits{
    "SpinEdit41", "SpinEdit42", "SpinEdit43", "SpinEdit44", "SpinEdit45", "SpinEdit46", "SpinEdit47",
    "SpinEdit48", "SpinEdit49", "SpinEdit50", "SpinEdit51", "SpinEdit52", "SpinEdit53", "SpinEdit54",
    "SpinEdit55", "SpinEdit56", "SpinEdit57", "SpinEdit58", "SpinEdit59", "SpinEdit60", "SpinEdit61",
    "SpinEdit62", "SpinEdit63", "SpinEdit64", "SpinEdit65", "SpinEdit66", "SpinEdit67", "SpinEdit68",
    "SpinEdit69", "SpinEdit70", "SpinEdit71", "SpinEdit72", "SpinEdit73", "SpinEdit74",
};
// HX8357C's 34 byte edits run SpinEdit41 to SpinEdit74 in order; its buttons are fixed names,
// apart from the command table.
inline constexpr const char *Hx8357cSet = "Button32";
inline constexpr const char *Hx8357cSave = "Button31";
inline constexpr const char *Hx8357cDefault = "Button35";
// "ILI9486": one edit per byte; the designer numbering skips 90.
inline constexpr std::array<const char *, 30> Ili9486Edits{
    "SpinEdit75", "SpinEdit76", "SpinEdit77", "SpinEdit78", "SpinEdit79", "SpinEdit80",
    "SpinEdit81", "SpinEdit82", "SpinEdit83", "SpinEdit84", "SpinEdit85", "SpinEdit86",
    "SpinEdit87", "SpinEdit88", "SpinEdit89", "SpinEdit91", "SpinEdit92", "SpinEdit93",
    "SpinEdit94", "SpinEdit95", "SpinEdit96", "SpinEdit97", "SpinEdit98", "SpinEdit99",
    "SpinEdit100", "SpinEdit101", "SpinEdit102", "SpinEdit103", "SpinEdit104", "SpinEdit105",
};
// ILI9486's buttons are fixed names as well.
inline constexpr const char *Ili9486Set = "Button40";
inline constexpr const char *Ili9486Save = "Button39";
inline constexpr const char *Ili9486Default = "Button41";
// Fifteen names: the page control, three tab sheets and eleven buttons; the byte edits stay in
// their own arrays.
inline constexpr const char *All[] = {Pages,          Hx8375bPage,   Hx8357cPage,   Ili9486Page, Hx8375bSet,
                                      Hx8375bSave,    Hx8375bDefault, PresetHx8375b, PresetIli9481, Hx8357cSet,
                                      Hx8357cSave,    Hx8357cDefault, Ili9486Set,    Ili9486Save, Ili9486Default};
} // namespace gamma

namespace extraCoding {
// Warnings, Switches and Gearbox are check lists, where the page turns item i checked into bit i
// of the list's mask.
inline constexpr const char *Warnings = "CheckListBox1";
inline constexpr const char *SpeedLimit = "SpinEdit3";
inline constexpr const char *CoffeeTime = "SpinEdit39";
inline constexpr const char *CoffeeDistance = "SpinEdit40";
inline constexpr const char *Switches = "CheckListBox2";
inline constexpr const char *Gearbox = "CheckListBox3";
inline constexpr const char *Read = controlOf(code::ReadExtraCoding);
inline constexpr const char *Save = controlOf(code::SaveExtraCoding);
// The page gives each radio in this group the accessible description "RadioGroup2.Items[i]".
inline constexpr const char *Themes = "RadioGroup2";
// Nine names, the two command buttons among them.
inline constexpr const char *All[] = {Warnings, SpeedLimit, CoffeeTime, CoffeeDistance, Switches,
                                      Gearbox,  Read,       Save,       Themes};
} // namespace extraCoding

namespace transmission {
// Gears 1 to 6: the road speed at 2000 rpm, and the number the unit keeps for the gear.
inline constexpr std::array<const char *, 6> SpeedEdits{"SpinEdit27", "SpinEdit28", "SpinEdit29",
                                                        "SpinEdit32", "SpinEdit31", "SpinEdit30"};
// Index 0 is gear 1 in both arrays; the designer numbers do not follow gear order, so gear 4's
// speed edit is SpinEdit32 and gear 5's number edit is SpinEdit33.
inline constexpr std::array<const char *, 6> NumberEdits{"SpinEdit38", "SpinEdit37", "SpinEdit36",
                                                         "SpinEdit35", "SpinEdit33", "SpinEdit34"};
inline constexpr const char *Read = controlOf(code::ReadGearbox);
inline constexpr const char *Save = controlOf(code::SaveGearbox);
// Only the two buttons; allDesignerNames() adds the twelve gear edits from the arrays above.
inline constexpr const char *All[] = {Read, Save};
} // namespace transmission

namespace keys {
// Every key button takes its name from the command table.
inline constexpr const char *Plus = controlOf(code::KeyPlus);
inline constexpr const char *LongPlus = controlOf(code::KeyLongPlus);
inline constexpr const char *Minus = controlOf(code::KeyMinus);
inline constexpr const char *LongMinus = controlOf(code::KeyLongMinus);
inline constexpr const char *Reset = controlOf(code::KeyReset);
inline constexpr const char *LongReset = controlOf(code::KeyLongReset);
inline constexpr const char *All[] = {Plus, LongPlus, Minus, LongMinus, Reset, LongReset};
} // namespace keys

namespace sd {
// All seven SD page names are fixed strings.
inline constexpr const char *Heading = "Label3";
inline constexpr const char *Drives = "DriveComboBox1";
inline constexpr const char *Folders = "DirectoryListBox1";
inline constexpr const char *Files = "FileListBox1";
inline constexpr const char *Load = "Button7";
inline constexpr const char *UnitFolder = "ComboBox2";
inline constexpr const char *UpdateRg = "BitBtn9";
inline constexpr const char *All[] = {Heading, Drives, Folders, Files, Load, UnitFolder, UpdateRg};
} // namespace sd

// The image page; its rows per disk are DiskRows.
namespace image {
// The image page's reboot is a fixed name, apart from config::Reboot, which follows the Reboot
// command.
inline constexpr const char *Heading = "Label67";
inline constexpr const char *ResetServiceRecords = controlOf(code::ResetServiceRecords);
inline constexpr const char *CheckFlashDisk = "Button38";
inline constexpr const char *WipeSystemSector = controlOf(code::WipeSystemSector);
inline constexpr const char *Reboot = "BitBtn18";
inline constexpr const char *All[] = {Heading, ResetServiceRecords, CheckFlashDisk, WipeSystemSector, Reboot};
} // namespace image

namespace firmware {
// Per row: its file field, its picker and its "Send".
struct Row {
    const char *field;
    const char *picker;
    const char *send;
};
// Four rows; the disk rows use Edit5 onward and BitBtn10 onward, so no name is shared with them.
inline constexpr Row Rows[4] = {
    {"Edit1", "BitBtn1", "BitBtn2"},
    {"Edit2", "BitBtn3", "BitBtn4"},
    {"Edit3", "BitBtn5", "BitBtn6"},
    {"Edit4", "BitBtn7", "BitBtn8"},
};
} // namespace firmware

// Every name above, the disk rows' and the window's page tabs' aside.
QStringList allDesignerNames();

} // namespace mfd::names
