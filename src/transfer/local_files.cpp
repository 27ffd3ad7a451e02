/*
 * Lists and reads local files for SD batch uploads through POSIX calls. listRegularFiles opens a
 * folder as a descriptor, keeps only non-hidden regular files without following links, and sorts
 * them by displayed name. readableName gives each displayed name as UTF-8, falling back to
 * Windows-1251. readRegularFile checks a path's type before and after opening it, then reads
 * exactly the size it reported, up to a limit. Failures come back through FileContent's problem
 * and reason, never as exceptions.
 */
#include "transfer/local_files.h"
#include "transfer/code_page.h"

#include <QCollator>
#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mfd {

namespace {

QString systemError(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// Closes the descriptor on every return path. Setting fd to -1 hands ownership elsewhere, as is
// done once fdopendir has taken it.
struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

QString readableName(const QByteArray &name, bool *utf8)
{
    // Stateless, so no partial sequence carries over. Any invalid byte sets hasError, and the
    // whole name is then decoded as Windows-1251 instead. utf8 may be null when only the text is
    // wanted.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(name);
    const bool valid = !decoder.hasError();
    if (utf8)
        *utf8 = valid;
    return valid ? text : fromWindows1251(name);
}

QList<BatchFile> listRegularFiles(const QString &folder)
{
    QList<BatchFile> files;
    const QByteArray dirPath = QFile::encodeName(folder);
    // O_DIRECTORY makes the open fail on anything but a folder. Every failure gives an empty list,
    // which looks the same as an empty folder.
    Fd dir{::open(dirPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd < 0)
        return files;
    DIR *stream = ::fdopendir(dir.fd);
    if (!stream)
        return files;
    dir.fd = -1; // closedir closes it
    const std::unique_ptr<DIR, int (*)(DIR *)> owner(stream, ::closedir);
    // Names get exactly one separator: "/data" and "/data/" both give "/data/name".
    const QByteArray prefix = dirPath.endsWith('/') ? dirPath : dirPath + '/';
    while (const dirent *entry = ::readdir(stream)) {
        const QByteArray name(entry->d_name);
        // Hidden names are skipped, and this also drops "." and "..".
        if (name.startsWith('.'))
            continue;
        struct stat st {};
        // lstat: a link is never taken for the file it leads to, which may be anywhere.
        if (::fstatat(::dirfd(stream), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        BatchFile f;
        f.localPath = prefix + name;
        f.rawName = name;
        f.shownName = readableName(name, &f.utf8Name);
        files << f;
    }
    QCollator order;
    order.setCaseSensitivity(Qt::CaseInsensitive);
    // Case-insensitive order, with raw bytes breaking ties so the order is total: "A.txt" and
    // "a.txt" compare equal, then 'A' sorts first by byte.
    std::sort(files.begin(), files.end(), [&](const BatchFile &a, const BatchFile &b) {
        const int c = a.shownName.compare(b.shownName, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.rawName < b.rawName;
    });
    return files;
}

// Reads a whole file into memory or reports why not. Over limit the problem is TooLarge, with size
// filled in but no data.
FileContent readRegularFile(const QByteArray &path, Links links, qint64 limit)
{
    FileContent out;
    // Looked at before it is opened: opening a device (a serial port, a tape) can act on it.
    struct stat before {};
    // With Links::Refuse the link itself is examined, so even a link to a regular file is refused;
    // otherwise its target is. A failed stat does not stop here: the open below reports the error.
    const int looked = links == Links::Refuse ? ::lstat(path.constData(), &before) : ::stat(path.constData(), &before);
    if (looked == 0 && !S_ISREG(before.st_mode)) {
        out.problem = FileProblem::NotRegular;
        out.reason = S_ISLNK(before.st_mode) ? QStringLiteral("a link, not a regular file")
                                             : QStringLiteral("not a regular file");
        return out;
    }
    // O_NONBLOCK keeps the open from waiting on a FIFO put in place after the check. O_NOCTTY
    // stops a terminal from becoming the controlling one.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (links == Links::Refuse ? O_NOFOLLOW : 0);
    Fd file{::open(path.constData(), flags)};
    if (file.fd < 0) {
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
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) {
        out.problem = FileProblem::Unreadable;
        out.reason = systemError(errno);
        return out;
    }
    // Checked again on the open descriptor, since the path may have been replaced between the stat
    // and the open.
    if (!S_ISREG(st.st_mode)) {
        out.problem = FileProblem::NotRegular;
        out.reason = QStringLiteral("not a regular file");
        return out;
    }
    out.size = st.st_size;
    if (out.size > limit) {
        out.problem = FileProblem::TooLarge;
        return out;
    }
    // A file in /proc says 0 and never ends: its size, not its end, stops the read.
    out.data.resize(out.size);
    qint64 got = 0;
    // Stops at the reported size, so bytes added while reading are not read. EINTR retries, and a
    // short read simply loops again.
    while (got < out.size) {
        const ssize_t n = ::read(file.fd, out.data.data() + got, size_t(out.size - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            out.problem = FileProblem::Unreadable;
            out.reason = systemError(errno);
            out.data.clear();
            return out;
        }
        if (n == 0)
            break; // shrunk while being read: what was there is what is sent
        got += n;
    }
    // A file that shrank is cut to what was read: 100 bytes reported and 60 read gives size 60.
    out.data.truncate(got);
    out.size = got;
    return out;
}

} // namespace mfd
