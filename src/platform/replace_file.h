#pragma once
// Writing a file the user named, in a folder others may share (/tmp, a workshop's common folder):
// whatever another user planted under that name beforehand is never written through. Plain C++
// and POSIX, shared by the shell's tools and the simulated unit.

#include <string>
#include <string_view>

namespace mfd {

// Replaces the file at path with content whole: written to a fresh temporary beside it (mkstemp),
// flushed to the disk, and renamed over the name, which replaces a link planted there without
// following it, so a reader never sees half of it. A name that is a link, a device, a FIFO, a
// socket or a folder is refused, with nothing changed. False, with the reason in error, when the
// file is not written.
// A private file is made 0600 whatever the umask; any other gets what the umask gives.
bool replaceFile(const std::string &path, std::string_view content, std::string *error = nullptr, bool isPrivate = false);

// Makes path a folder of the user's own, mode 0700, with the folders missing on the way (each
// made 0700). One already there must be a folder, not a link, owned by the user; it is brought
// to 0700. Empty, or why not.
std::string makePrivateFolder(const std::string &path);

// Why replaceFile would refuse path as it is now (a link, a device, ...), or empty: for a check
// before the work whose result it will hold.
std::string notReplaceable(const std::string &path);

} // namespace mfd
