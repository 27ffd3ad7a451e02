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
bool replaceFile(const std::string &path, std::string_view content, std::string *error = nullptr);

// Why replaceFile would refuse path as it is now (a link, a device, ...), or empty: for a check
// before the work whose result it will hold.
std::string notReplaceable(const std::string &path);

} // namespace mfd
