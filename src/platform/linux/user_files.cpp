/*
 * Opens, lists and reads a user's files through raw POSIX descriptors, refusing anything that is
 * not a regular file, and passes whole-file replacement and private folders on to replaceFile and
 * its neighbours, turning their byte-string answers into QString. openRegularFile hands back a
 * FileHandle that owns the descriptor through Native, which closes it when the handle is reset,
 * assigned over or destroyed. readPiece then reads from that handle at explicit offsets.
 */
#include "platform/user_files.h"
#include "platform/replace_file.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mfd {

// Native's destructor closes fd, and FileHandle holds it in a unique_ptr, so the descriptor has
// one owner and is closed once.
struct FileHandle::Native {
    explicit Native(int descriptor) : fd(descriptor) {}
    ~Native() { ::close(fd); }
    int fd;
};

FileHandle::FileHandle() = default;
FileHandle::FileHandle(std::unique_ptr<Native> native) : native_(std::move(native)) {}
FileHandle::~FileHandle() = default;
FileHandle::FileHandle(FileHandle &&other) noexcept = default;
FileHandle &FileHandle::operator=(FileHandle &&other) noexcept = default;
void FileHandle::reset() { native_.reset(); }

namespace {

QString systemError(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// An empty handle gives -1, so pread fails with EBADF and readPiece returns an error string
// instead of reading some other descriptor.
int descriptorOf(const FileHandle &file) { return file.native() ? file.native()->fd : -1; }

} // namespace

QList<QByteArray> ownRegularFiles(const QString &folder)
{
    QList<QByteArray> names;
    const QByteArray dirPath = QFile::encodeName(folder);
    // Each name is then checked with fstatat against this opened folder, not against the path
    // again.
    const int dir = ::open(dirPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return names;
    DIR *stream = ::fdopendir(dir);
    if (!stream) {
        ::close(dir);
        return names;
    }
    const std::unique_ptr<DIR, int (*)(DIR *)> owner(stream, ::closedir); // closes dir too
    while (const dirent *entry = ::readdir(stream)) {
        const QByteArray name(entry->d_name);
        // Skips "." and ".." as well as hidden files.
        if (name.startsWith('.'))
            continue;
        struct stat st {};
        // lstat: a link is never taken for the file it leads to, which may be anywhere.
        if (::fstatat(::dirfd(stream), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        names << name;
    }
    return names;
}

OpenedFile openRegularFile(const QByteArray &path, Links links)
{
    OpenedFile out;
    // Looked at before it is opened: opening a device (a serial port, a tape) can act on it.
    struct stat before {};
    // With Links::Refuse, lstat sees the link itself; otherwise stat follows it. A failed look
    // falls through to open, whose errno gives the precise reason.
    const int looked = links == Links::Refuse ? ::lstat(path.constData(), &before) : ::stat(path.constData(), &before);
    if (looked == 0 && !S_ISREG(before.st_mode)) {
        out.problem = FileProblem::NotRegular;
        out.reason = S_ISLNK(before.st_mode) ? QStringLiteral("a link, not a regular file")
                                             : QStringLiteral("not a regular file");
        return out;
    }
    // O_NONBLOCK keeps a FIFO put there since the look from holding the open, and O_NOFOLLOW makes
    // a link fail with ELOOP.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (links == Links::Refuse ? O_NOFOLLOW : 0);
    const int fd = ::open(path.constData(), flags);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT) {
            out.problem = FileProblem::Missing;
            out.reason = QStringLiteral("no such file");
        } else if (err == ELOOP && links == Links::Refuse) {
            out.problem = FileProblem::NotRegular;
            out.reason = QStringLiteral("a link, not a regular file");
        } else {
            out.problem = FileProblem::Unreadable;
            out.reason = systemError(err);
        }
        return out;
    }
    FileHandle file(std::make_unique<FileHandle::Native>(fd));
    struct stat st {};
    // file already owns fd here, so every early return below closes it.
    if (::fstat(fd, &st) != 0) {
        out.problem = FileProblem::Unreadable;
        out.reason = systemError(errno);
        return out;
    }
    if (!S_ISREG(st.st_mode)) {
        out.problem = FileProblem::NotRegular;
        out.reason = QStringLiteral("not a regular file");
        return out;
    }
    // The handle is set only on success; each problem leaves it empty.
    out.handle = std::move(file);
    out.size = st.st_size;
    return out;
}

PieceRead readPiece(const FileHandle &file, qint64 pos, char *out, std::size_t n)
{
    PieceRead r;
    const int fd = descriptorOf(file);
    // Loops until n bytes are read or the file ends. For example, n = 4096 at pos 10000 in a
    // 12000-byte file gives 2000 bytes and no error.
    while (r.bytes < n) {
        // pread leaves the descriptor's offset alone, so pieces can be read in any order from one
        // handle.
        const ssize_t got = ::pread(fd, out + r.bytes, n - r.bytes, off_t(pos + qint64(r.bytes)));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            r.error = systemError(errno);
            return r;
        }
        if (got == 0)
            break;
        r.bytes += std::size_t(got);
    }
    return r;
}

bool replaceUserFile(const QString &path, QByteArrayView content, QString *error, FileAccess access)
{
    std::string why;
    if (replaceFile(QFile::encodeName(path).toStdString(), std::string_view(content.data(), std::size_t(content.size())),
                    &why, access == FileAccess::Private))
        return true;
    // error may be null; why is filled by replaceFile when it fails.
    if (error)
        *error = QString::fromLocal8Bit(why.c_str());
    return false;
}

QString makePrivateFolder(const QString &path)
{
    return QString::fromLocal8Bit(mfd::makePrivateFolder(QFile::encodeName(path).toStdString()).c_str());
}

QString whyNotReplaceable(const QString &path)
{
    return QString::fromLocal8Bit(notReplaceable(QFile::encodeName(path).toStdString()).c_str());
}

} // namespace mfd
