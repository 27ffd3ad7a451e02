#include "engine/storage.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace mfd::sim {

namespace {

// One descriptor, closed when it goes.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd &&o) noexcept : fd_(o.release()) {}
    Fd &operator=(Fd &&o) noexcept
    {
        if (this != &o) {
            reset();
            fd_ = o.release();
        }
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// The parts of a relative path, or nothing when one of them could leave the folder or name it
// oddly: empty, ".", "..", or holding a NUL the system calls would cut the name at.
bool splitRelative(const std::string &rel, std::vector<std::string> &parts)
{
    parts.clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(rel.find('/', start), rel.size());
        std::string part = rel.substr(start, end - start);
        if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string::npos)
            return false;
        parts.push_back(std::move(part));
        if (end == rel.size())
            return true;
        start = end + 1;
    }
}

constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// What the unit receives is the user's alone. Set on what it has just made, whatever the umask:
// a umask that took the owner's write bit would stop the next file in a folder.
constexpr mode_t FolderMode = 0700;
constexpr mode_t FileMode = 0600;

// The folder name inside dir, made when missing. A link there fails with ELOOP and a file with
// ENOTDIR: neither is followed.
Fd openFolder(int dir, const std::string &name)
{
    Fd fd(::openat(dir, name.c_str(), FolderFlags));
    if (!fd && errno == ENOENT) {
        const bool made = ::mkdirat(dir, name.c_str(), FolderMode) == 0;
        if (!made && errno != EEXIST)
            return Fd();
        fd = Fd(::openat(dir, name.c_str(), FolderFlags));
        if (fd && made)
            ::fchmod(fd.get(), FolderMode);
    }
    return fd;
}

std::string octal(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", unsigned(mode & 07777));
    return text;
}

// The root as given, or the reason it is refused. Its last name is opened without following a
// link, and the folder judged by the descriptor opened, so nothing can be swapped in between.
// A link there may be another user's, planted to send the uploads wherever it leads; a folder
// of another user's, or one others may write in, lets them read or replace what is stored.
Fd openRoot(const std::string &given, std::string &error)
{
    // "root/" and "root/." would follow a link at root whatever O_NOFOLLOW says.
    std::string path = given;
    for (;;) {
        if (path.size() > 1 && path.back() == '/')
            path.pop_back();
        else if (path.size() > 2 && path.ends_with("/."))
            path.resize(path.size() - 2);
        else
            break;
    }
    auto fail = [&](const std::string &why) {
        error = given + ": " + why;
        return Fd();
    };
    const bool made = ::mkdir(path.c_str(), FolderMode) == 0;
    if (!made && errno != EEXIST)
        return fail(std::strerror(errno));
    Fd fd(::open(path.c_str(), FolderFlags));
    if (!fd) {
        const int saved = errno;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            return fail("it is a symbolic link; name a folder of your own");
        return fail(std::strerror(saved));
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return fail(std::strerror(errno));
    if (st.st_uid != ::geteuid())
        return fail("it belongs to user " + std::to_string(st.st_uid) + ", not to user "
                    + std::to_string(::geteuid()));
    if (made && ::fchmod(fd.get(), FolderMode) == 0)
        st.st_mode = (st.st_mode & ~mode_t(07777)) | FolderMode;
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return fail("its group or others may write in it (mode " + octal(st.st_mode) + "); make it 0700");
    return fd;
}

bool writeAll(int fd, const std::uint8_t *data, std::size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += w;
        n -= std::size_t(w);
    }
    return true;
}

} // namespace

bool MemoryStorage::create(const std::string &relPath)
{
    files_[relPath].clear();
    return true;
}

bool MemoryStorage::append(const std::string &relPath, const std::uint8_t *data, std::size_t n)
{
    auto it = files_.find(relPath);
    if (it == files_.end())
        return false;
    it->second.insert(it->second.end(), data, data + n);
    return true;
}

DirectoryStorage::DirectoryStorage(fs::path root)
{
    rootFd_ = openRoot(root.string(), error_).release();
    std::error_code ec;
    root_ = fs::weakly_canonical(root, ec);
    if (ec)
        root_ = fs::absolute(root, ec);
}

DirectoryStorage::~DirectoryStorage()
{
    for (const auto &[path, fd] : open_)
        ::close(fd);
    if (rootFd_ >= 0)
        ::close(rootFd_);
}

bool DirectoryStorage::create(const std::string &relPath)
{
    close(relPath);
    std::vector<std::string> parts;
    if (rootFd_ < 0 || !splitRelative(relPath, parts))
        return false;
    Fd dir(::dup(rootFd_));
    for (std::size_t i = 0; dir && i + 1 < parts.size(); ++i)
        dir = openFolder(dir.get(), parts[i]);
    if (!dir)
        return false;
    const char *name = parts.back().c_str();
    struct stat st {};
    if (::fstatat(dir.get(), name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        // Whatever is swapped in between this look and the unlink is unlinked itself, never
        // followed; a folder makes unlinkat fail.
        if (!S_ISREG(st.st_mode) || ::unlinkat(dir.get(), name, 0) != 0)
            return false;
    } else if (errno != ENOENT) {
        return false;
    }
    // O_EXCL: a name someone makes in the meantime, link or not, fails the create.
    const int fd = ::openat(dir.get(), name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, FileMode);
    if (fd < 0)
        return false;
    ::fchmod(fd, FileMode);
    open_[relPath] = fd;
    return true;
}

bool DirectoryStorage::append(const std::string &relPath, const std::uint8_t *data, std::size_t n)
{
    const auto it = open_.find(relPath);
    return it != open_.end() && writeAll(it->second, data, n);
}

void DirectoryStorage::close(const std::string &relPath)
{
    const auto it = open_.find(relPath);
    if (it == open_.end())
        return;
    ::close(it->second);
    open_.erase(it);
}

bool replaceFile(const std::string &path, const std::string &text, std::string *error)
{
    const fs::path target(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string tmp = (folder / (target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(tmp.data());
    auto fail = [&](const std::string &what) {
        if (error)
            *error = what + ": " + std::strerror(errno);
        if (fd >= 0)
            ::unlink(tmp.c_str());
        return false;
    };
    if (fd < 0)
        return fail(tmp);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    if (!writeAll(fd, reinterpret_cast<const std::uint8_t *>(text.data()), text.size())) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return fail(tmp);
    }
    if (::close(fd) != 0)
        return fail(tmp);
    // rename replaces whatever has the name, a planted link included, and never follows it.
    if (::rename(tmp.c_str(), path.c_str()) != 0)
        return fail(path);
    return true;
}

} // namespace mfd::sim
