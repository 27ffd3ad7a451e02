#pragma once
// mfd's own commands, once: each one's name, what it takes and what it does. `mfd --help`,
// `mfd help COMMAND`, `mfd COMMAND --help`, the nearest name offered for a mistyped one and the
// shell completion read this table.

#include <QString>
#include <QStringList>
#include <QStringView>

namespace mfd::cli {

struct ToolCommand {
    const char *name;
    const char *synopsis; // what follows the name
    int arguments;        // how many words follow the name; -1: the command checks them
    const char *summary;  // one line for the list
    const char *details;  // for `mfd help NAME`; may be empty
};

inline constexpr ToolCommand ToolCommands[] = {
    {"ports", "", 0, "list serial ports",
     "Lists the serial ports mfd would consider, with what the system says of each (description, maker, "
     "serial number, the /dev/serial/by-id name), and the simulated units announced on this machine."},
    {"info", "", 0, "the unit's four disk sizes and its SD size", ""},
    {"read", "config|extra|gearbox", 1, "print a record in the pages' words (--json, -o FILE)",
     "Reads the record from the unit and prints it as the page shows it; with --json or -o FILE as a document "
     "that `mfd write` takes back."},
    {"write", "config|extra|gearbox FILE", 2, "send a record from a document; checked first",
     "Checks every field of the document first (nothing is sent when one is wrong), then sends the record."},
    {"backup", "FILE", 1, "all three records, the date and the disk sizes",
     "Reads the configuration, the extra coding and the gearbox record and saves them in one document. FILE "
     "is replaced whole or left as it was; a link, a device, a FIFO or a folder is refused."},
    {"restore", "FILE", 1, "write a backup back, read it back and compare", ""},
    {"gamma", "preset hx8375b|ili9481", -1, "send a preset of the first gamma table", ""},
    {"gamma", "write FILE", -1, "send a gamma table from a document", ""},
    {"send", "COMMAND [ARG]", -1, "a one-shot service command (below)", ""},
    {"upload-sd", "FOLDER [--to /3D/]", 1, "copy every file of FOLDER to the card",
     "Copies each regular file of FOLDER (not its subfolders, not links out of it) to the card's folder "
     "given by --to, in acknowledged blocks; a file the unit refuses is named and the next one goes."},
    {"upload-image", "FILE --disk N", 1, "write a flash disk image", ""},
    {"help", "[COMMAND]", -1, "what a command takes and does", ""},
};

// The first row of a name (a command may have a row for each form it takes), or nullptr.
const ToolCommand *toolCommandNamed(QStringView name);

// Of candidates, the one nearest to word (fewest letters to change); empty when none is near
// enough to be what was meant.
QString nearestOf(const QString &word, const QStringList &candidates);

// text broken into lines of at most width characters, at spaces.
QString wrapped(const QString &text, int width = 78);

// Every name of ToolCommands, once.
QStringList toolCommandNames();

} // namespace mfd::cli
