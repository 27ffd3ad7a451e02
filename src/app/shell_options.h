#pragma once
// mfd-shell's own options: --help, --version and --port (MFD_PORT when it is left out), read
// apart from the options every Qt program takes.

#include <QString>
#include <QStringList>
#include <optional>

namespace mfd {

struct ShellOptions {
    // The port the chooser starts on, as if typed there; empty: the chooser's own first.
    QString port;
    // Whether the unit's records are kept in the history before a save overwrites them.
    bool keep = true;
    // Set when the program ends at once: after --help or --version (0), or a wrong option (2),
    // with what it printed.
    std::optional<int> exitStatus;
};

// Whether the arguments ask only for --help or --version, which are answered without a display.
bool asksOnlyForText(const QStringList &arguments);

// Reads the arguments left once Qt has taken its own (the program's name first); prints help,
// the version or what is wrong.
ShellOptions readShellOptions(const QStringList &arguments);

} // namespace mfd
