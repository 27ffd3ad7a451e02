#pragma once
// mfd's own commands, once: each one's name, what it takes, what it does and the function that
// does it. Dispatch, `mfd --help`, `mfd help COMMAND`, `mfd COMMAND --help`, the nearest name
// offered for a mistyped one and the shell completion read this table.

#include "cli/options.h"

#include <QStringList>
#include <QStringView>

namespace mfd::cli {

int portsCommand(const Options &o, const QStringList &words);        // ports.cpp
int infoCommand(const Options &o, const QStringList &words);         // unit_commands.cpp
int sendServiceCommand(const Options &o, const QStringList &words);  // unit_commands.cpp
int gammaCommand(const Options &o, const QStringList &words);        // unit_commands.cpp
int readCommand(const Options &o, const QStringList &words);         // record_commands.cpp
int writeCommand(const Options &o, const QStringList &words);        // record_commands.cpp
int backupCommand(const Options &o, const QStringList &words);       // record_commands.cpp
int restoreCommand(const Options &o, const QStringList &words);      // record_commands.cpp
int historyCommand(const Options &o, const QStringList &words);      // record_commands.cpp
int uploadSdCommand(const Options &o, const QStringList &words);     // upload_commands.cpp
int uploadImageCommand(const Options &o, const QStringList &words);  // upload_commands.cpp
int helpCommand(const Options &o, const QStringList &words);         // help.cpp

struct ToolCommand {
    const char *name;
    const char *synopsis; // what follows the name; KINDS stands for the record kinds, "config|extra|gearbox"
    int arguments;        // how many words follow the name; -1: the command checks them
    const char *summary;  // one line for the list
    const char *details;  // for `mfd help NAME`; may be empty
    // Runs the command with the words that follow its name: given exactly `arguments` of them
    // (any number where that is -1), and for a command that takes a record kind first, one of
    // those.
    int (*run)(const Options &, const QStringList &words);
    bool recordKindFirst = false;
};

inline constexpr ToolCommand ToolCommands[] = {
    {"ports", "", 0, "list serial ports",
     "Lists the serial ports mfd would consider, with what the system says of each (description, maker, "
     "serial number, the /dev/serial/by-id name), and the simulated units announced on this machine.", portsCommand},
    {"info", "", 0, "the unit's four disk sizes and its SD size", "", infoCommand},
    {"read", "KINDS", 1, "print a record in the pages' words (--json, -o FILE)",
     "Reads the record from the unit and prints it as the page shows it; with --json or -o FILE as a document "
     "that `mfd write` takes back.", readCommand, true},
    {"write", "KINDS FILE", 2, "send a record from a document; checked first",
     "Checks every field of the document first (nothing is sent when one is wrong), then sends the record. "
     "`mfd help KIND` lists the fields.", writeCommand, true},
    {"backup", "FILE", 1, "all three records, the date and the disk sizes",
     "Reads the configuration, the extra coding and the gearbox record and saves them in one document. FILE "
     "is replaced whole or left as it was; a link, a device, a FIFO or a folder is refused.", backupCommand},
    {"restore", "FILE", 1, "write a backup back, read it back and compare",
     "Writes back the records a backup holds, or the one record of a document `mfd read -o` saved or the "
     "history kept, after the question; then reads them back and compares.", restoreCommand},
    {"history", "", 0, "the records kept before each write: date, unit, records, file",
     "Before a session's first write of a record (write, restore, or the window's saves), the unit's record as it "
     "was is kept as a document in $XDG_DATA_HOME/mfd-shell/history (else ~/.local/share/mfd-shell/history), "
     "the newest 100 of each unit. Lists them, newest first; `mfd restore FILE` or `mfd write KIND FILE` puts one "
     "back. A write whose record cannot be kept is not made; --no-keep writes without keeping.", historyCommand},
    {"gamma", "preset hx8375b|ili9481", -1, "send a preset of the first gamma table", "", gammaCommand},
    {"gamma", "write FILE", -1, "send a gamma table from a document", "", gammaCommand},
    {"send", "COMMAND [ARG]", -1, "a one-shot service command (below)", "", sendServiceCommand},
    {"upload-sd", "FOLDER [--to /3D/]", 1, "copy every file of FOLDER to the card",
     "Copies each regular file of FOLDER (not its subfolders, not links out of it) to the card's folder "
     "given by --to, in acknowledged blocks; a file the unit refuses is named and the next one goes.", uploadSdCommand},
    {"upload-image", "FILE --disk N", 1, "write a flash disk image", "", uploadImageCommand},
    {"help", "[COMMAND|KINDS]", -1, "a command, or a record document's fields",
     "With a command, what it takes and does. With a record's kind, every field of its document (as `mfd read KIND "
     "-o FILE` saves it and `mfd write KIND FILE` sends it), in its page's order, with each number's range and "
     "each list's entries.", helpCommand},
};

// The first row of a name (a command may have a row for each form it takes), or nullptr.
const ToolCommand *toolCommandNamed(QStringView name);

// Every name of ToolCommands, once.
QStringList toolCommandNames();

} // namespace mfd::cli
