/*
 * Chooses and checks the folder where simulated units announce their terminals. announceDirPath
 * prefers the runtime folder when it is absolute and passes isPrivateDir under lstat. Otherwise it
 * falls back to a per-user name under /tmp. ensurePrivateDir creates the folder at 0700 and
 * rechecks it through a descriptor opened without following links.
 */
#include "platform/announce_dir.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mfd {

namespace {

// A mode of 0700 passes, while 0750 or 0711 fails, because any group or other bit makes the 077
// mask nonzero.
bool isPrivateDir(const struct stat &st)
{
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

} // namespace

std::string announceDirPath()
{
    if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        struct stat st {};
        if (::lstat(runtime, &st) == 0 && isPrivateDir(st))
            return std::string(runtime) + "/mfd-virtual-ports";
    }
    return "/tmp/mfd-virtual-ports-" + std::to_string(::geteuid());
}

PrivateDir ensurePrivateDir(const std::string &dir)
{
    // EEXIST is accepted: an existing folder is not remade but must still pass the check below.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return {{}, dir + ": " + std::strerror(errno)};
    // Opened without following a link, so the check is made on the folder itself.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {{}, dir + ": " + (errno == ELOOP || errno == ENOTDIR ? "not a folder (a link?)" : std::strerror(errno))};
    struct stat st {};
    // fstat on the opened descriptor checks the very folder that was opened, not whatever the path
    // names by then.
    const bool ok = ::fstat(fd, &st) == 0 && isPrivateDir(st);
    ::close(fd);
    if (!ok)
        return {{}, dir + ": not a folder of this user's that others cannot enter"};
    return {dir, {}};
}

PrivateDir ensureAnnounceDir() { return ensurePrivateDir(announceDirPath()); }

bool isOwnLink(const std::string &path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && st.st_uid == ::geteuid();
}

} // namespace mfd
