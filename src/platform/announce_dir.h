#pragma once
// Where simulated units leave a link to their pseudo-terminal, for the port chooser to list.
// The folder is private to the user: anyone else who could write there could make the shell
// send every upload to a terminal of theirs. Plain C++ and POSIX, shared by the shell and the
// simulated unit.

#include <string>

namespace mfd {

struct PrivateDir {
    std::string path;  // empty when no private folder could be had
    std::string error; // why not, for the user
};

// The folder's path: $XDG_RUNTIME_DIR/mfd-virtual-ports when the runtime folder is the user's own
// and closed to others, otherwise /tmp/mfd-virtual-ports-<uid>.
std::string announceDirPath();

// Makes dir (mode 0700) when it is missing and checks that it is a real folder, not a link, owned
// by this user and closed to everyone else. Nothing that exists is ever re-moded: a folder that
// fails the check is refused, not repaired.
PrivateDir ensurePrivateDir(const std::string &dir);

// announceDirPath(), made and checked.
PrivateDir ensureAnnounceDir();

// Whether path is a symbolic link that this user made (lstat, never following it).
bool isOwnLink(const std::string &path);

} // namespace mfd
