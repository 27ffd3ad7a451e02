/*
 * Replaces a named file by writing a hidden temporary beside it and renaming it over the name,
 * once the name has passed the checks. notReplaceable holds those checks: the path's shape, then
 * plantedFolderLink over each folder on the way, then lstat of the name itself. replaceFile calls
 * it first, then runs mkstemp, fchmod, write, fsync, close and rename in that order, and ends with
 * an fsync of the folder. makePrivateFolder walks the path prefix by prefix, making each missing
 * folder 0700, and checks only the last one for kind, owner and mode.
 */
#include "platform/replace_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mfd {

namespace {

// Takes an lstat mode, so a link is named as a link. A mode that matches no test, a regular file
// included, gets the generic words.
const char *kindOf(mode_t mode)
{
    if (S_ISLNK(mode))
        return "a symbolic link";
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    return "not a regular file";
}

// write may take fewer bytes than asked, so the loop moves on by what it took: for 10 bytes of
// which 6 are taken, the next call writes the last 4. EINTR retries without moving.
bool writeAll(int fd, const char *data, std::size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        data += w;
        n -= std::size_t(w);
    }
    return true;
}

// The umask can only be read by setting it, so it is set to 077 and put straight back. A mask of
// 022 then gives 0666 & ~022 = 0644 in replaceFile.
mode_t currentUmask()
{
    const mode_t mask = ::umask(077);
    ::umask(mask);
    return mask;
}

// A link among the folders that lead to path's name that someone else could have made: one owned
// by another user (root aside), or one in a folder that others may write in without the sticky
// bit, where anyone could swap it. Writing through it would put the file where they chose.
std::string plantedFolderLink(const std::string &path)
{
    // Only the folders before the last slash are walked, because the name itself is judged in
    // notReplaceable. "f" and "/f" have none.
    const std::size_t last = path.rfind('/');
    if (last == std::string::npos || last == 0)
        return {};
    const uid_t me = ::geteuid();
    // end stops at each '/' from index 1 up to last, so for "/tmp/a/b/f" the prefixes are "/tmp",
    // "/tmp/a" and "/tmp/a/b". Starting at 1 skips the root's slash.
    for (std::size_t end = path.find('/', 1); end != std::string::npos && end <= last; end = path.find('/', end + 1)) {
        const std::string folder = path.substr(0, end);
        struct stat st {};
        // A doubled slash yields a prefix ending in '/', which repeats the one before. A prefix
        // that lstat cannot reach, or that is no link, needs nothing more.
        if (folder.empty() || folder.back() == '/' || ::lstat(folder.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            continue;
        if (st.st_uid != me && st.st_uid != 0)
            return folder + " is a symbolic link that another user (" + std::to_string(st.st_uid)
                   + ") made: nothing was written through it";
        const std::size_t up = folder.rfind('/');
        // For "/tmp" the parent is "/", and for a relative "a" it is ".".
        const std::string parent = up == std::string::npos ? std::string(".") : up == 0 ? std::string("/") : folder.substr(0, up);
        struct stat in {};
        // Without the sticky bit, anyone allowed to write in the parent could remove the link and
        // make their own.
        if (::stat(parent.c_str(), &in) == 0 && (in.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (in.st_mode & S_ISVTX) == 0)
            return folder + " is a symbolic link in a folder others may write in: nothing was written through it";
    }
    return {};
}

} // namespace

std::string notReplaceable(const std::string &path)
{
    if (path.empty() || path.back() == '/')
        return "not a file name";
    if (std::string planted = plantedFolderLink(path); !planted.empty())
        return planted;
    struct stat st {};
    // A name that does not exist yet passes. One that exists must be a regular file, judged
    // without following a link.
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return std::string(kindOf(st.st_mode)) + ", not a regular file: nothing was written";
    return {};
}

bool replaceFile(const std::string &path, std::string_view content, std::string *error, bool isPrivate)
{
    const auto refuse = [&](const std::string &why) {
        if (error)
            *error = why;
        return false;
    };
    if (const std::string why = notReplaceable(path); !why.empty())
        return refuse(why);

    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // folder keeps its trailing slash, so "dir/out.txt" gets "dir/.out.txt.XXXXXX" and "out.txt"
    // gets ".out.txt.XXXXXX". mkstemp fills in the X's and only ever creates a new file.
    std::string tmp = (slash == std::string::npos ? std::string() : folder) + "." + base + ".XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0)
        return refuse(std::string("cannot create a file in ") + folder + ": " + std::strerror(errno));
    const auto fail = [&](const std::string &what) {
        // errno is saved before close and unlink can change it. The temporary is removed so that a
        // failed attempt leaves nothing beside the file.
        const int err = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        return refuse(what + ": " + std::strerror(err));
    };
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    // mkstemp makes it 0600; a new file gets what the user's umask gives any file.
    if (::fchmod(fd, isPrivate ? 0600 : 0666 & ~currentUmask()) != 0)
        return fail("cannot set its mode");
    if (!writeAll(fd, content.data(), content.size()))
        return fail("cannot write it");
    // The data reaches the disk before the rename, so after a crash the name does not lead to
    // content that was never written.
    if (::fsync(fd) != 0)
        return fail("cannot flush it to the disk");
    if (::close(fd) != 0) {
        // close can report a write that failed late. The descriptor is gone either way, so only
        // the temporary is removed.
        const int err = errno;
        ::unlink(tmp.c_str());
        return refuse(std::string("cannot write it: ") + std::strerror(err));
    }
    // rename never follows the name it replaces: a link planted there since the check above is
    // replaced, not written through; a folder planted there makes it fail.
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        return refuse(std::string("cannot put it in place: ") + std::strerror(err));
    }
    // If the folder cannot be opened, the file is already in place and true is still returned.
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir); // the rename itself survives a power cut
        ::close(dir);
    }
    return true;
}

std::string makePrivateFolder(const std::string &path)
{
    if (path.empty())
        return "no folder named";
    const uid_t me = ::geteuid();
    // For "a/b" the prefixes are "a" and then the whole path, with end at npos. For "/a/b/",
    // "/a/b" counts as last because its slash ends the path.
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string folder = path.substr(0, end);
        const bool last = end == std::string::npos || end + 1 == path.size();
        // EEXIST is accepted for every prefix; folders already on the way are left as they are,
        // and only the last one is checked.
        if (!folder.empty() && folder.back() != '/' && ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return "cannot make " + folder + ": " + std::strerror(errno);
        if (last) {
            struct stat st {};
            // lstat is used so that a link at the last name is reported rather than followed.
            if (::lstat(folder.c_str(), &st) != 0)
                return "cannot look at " + folder + ": " + std::strerror(errno);
            if (!S_ISDIR(st.st_mode))
                return folder + " is " + kindOf(st.st_mode) + ", not a folder";
            if (st.st_uid != me)
                return folder + " belongs to another user (" + std::to_string(st.st_uid) + ")";
            // 07777 also takes in the setuid, setgid and sticky bits, so any extra bit leads to
            // the chmod too.
            if ((st.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0)
                return "cannot make " + folder + " private: " + std::strerror(errno);
            return {};
        }
    }
}

} // namespace mfd
