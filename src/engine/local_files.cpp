/*
 * Reads files the user names with POSIX calls, so each check is made on the descriptor actually
 * opened. listRegularFiles walks one folder through a descriptor and names each entry with
 * readableName. readRegularFile opens a file through openRegularFile and reads it with readPiece;
 * callers that keep the OpenedFile use readPiece to read it a piece at a time.
 */
#include "engine/local_files.h"
#include "engine/code_page.h"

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

} // namespace

QString readableName(const QByteArray &name, bool *utf8)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(name);
    const bool valid = !decoder.hasError();
    if (utf8)
        *utf8 = valid;
    // Stateless decoding reports invalid UTF-8 through hasError, and only then is the name read as
    // Windows-1251.
    return valid ? text : fromWindows1251(name);
}

QList<BatchFile> listRegularFiles(const QString &folder)
{
    QList<BatchFile> files;
    const QByteArray dirPath = QFile::encodeName(folder);
    FileHandle dir{::open(dirPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (!dir.isOpen())
        return files;
    DIR *stream = ::fdopendir(dir.get());
    if (!stream)
        return files;
    // From here the DIR stream owns the descriptor; without release, FileHandle would close it a
    // second time.
    dir.release(); // closedir closes it
    const std::unique_ptr<DIR, int (*)(DIR *)> owner(stream, ::closedir);
    const QByteArray prefix = dirPath.endsWith('/') ? dirPath : dirPath + '/';
    while (const dirent *entry = ::readdir(stream)) {
        const QByteArray name(entry->d_name);
        // Skips '.', '..' and every hidden name alike.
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
    std::sort(files.begin(), files.end(), [&](const BatchFile &a, const BatchFile &b) {
        const int c = a.shownName.compare(b.shownName, Qt::CaseInsensitive);
        // Names equal but for case, such as "A.txt" and "a.txt", are ordered by their raw bytes,
        // so the order does not depend on readdir's.
        return c != 0 ? c < 0 : a.rawName < b.rawName;
    });
    return files;
}

OpenedFile openRegularFile(const QByteArray &path, Links links)
{
    OpenedFile out;
    // Looked at before it is opened: opening a device (a serial port, a tape) can act on it.
    struct stat before {};
    // If this look fails, the open below decides, and its errno gives the reason.
    const int looked = links == Links::Refuse ? ::lstat(path.constData(), &before) : ::stat(path.constData(), &before);
    if (looked == 0 && !S_ISREG(before.st_mode)) {
        out.problem = FileProblem::NotRegular;
        out.reason = S_ISLNK(before.st_mode) ? QStringLiteral("a link, not a regular file")
                                             : QStringLiteral("not a regular file");
        return out;
    }
    // O_NONBLOCK keeps a FIFO put at path after the look from blocking the open. O_NOCTTY keeps a
    // terminal from becoming the controlling terminal. O_NOFOLLOW refuses a link as the path's
    // last part.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (links == Links::Refuse ? O_NOFOLLOW : 0);
    FileHandle file{::open(path.constData(), flags)};
    if (!file.isOpen()) {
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
    if (::fstat(file.get(), &st) != 0) {
        out.problem = FileProblem::Unreadable;
        out.reason = systemError(errno);
        return out;
    }
    // Checked again on the descriptor, because the path may have been replaced between the look
    // and the open.
    if (!S_ISREG(st.st_mode)) {
        out.problem = FileProblem::NotRegular;
        out.reason = QStringLiteral("not a regular file");
        return out;
    }
    out.handle = std::move(file);
    out.size = st.st_size;
    return out;
}

PieceRead readPiece(const FileHandle &file, qint64 pos, char *out, std::size_t n)
{
    PieceRead r;
    while (r.bytes < n) {
        // pread at pos plus what was already read leaves the file offset alone and resumes a short
        // read where it stopped; EINTR retries.
        const ssize_t got = ::pread(file.get(), out + r.bytes, n - r.bytes, off_t(pos + qint64(r.bytes)));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            r.error = systemError(errno);
            return r;
        }
        // End of file: r.bytes stays below n, so a 10-byte file read at pos 4 with n 8 gives 6.
        if (got == 0)
            break;
        r.bytes += std::size_t(got);
    }
    return r;
}

FileContent readRegularFile(const QByteArray &path, Links links, qint64 limit)
{
    FileContent out;
    OpenedFile file = openRegularFile(path, links);
    out.problem = file.problem;
    out.reason = file.reason;
    out.size = file.size;
    if (file.problem != FileProblem::None)
        return out;
    // The size is kept for the user, the reason stays empty, and nothing is read.
    if (out.size > limit) {
        out.problem = FileProblem::TooLarge;
        return out;
    }
    // A file in /proc says 0 and never ends: its size, not its end, stops the read.
    out.data.resize(out.size);
    const PieceRead got = readPiece(file.handle, 0, out.data.data(), std::size_t(out.size));
    if (!got.error.isEmpty()) {
        out.problem = FileProblem::Unreadable;
        out.reason = got.error;
        out.data.clear();
        return out;
    }
    // Shrunk while being read: what was there is what is sent.
    out.data.truncate(qsizetype(got.bytes));
    out.size = qint64(got.bytes);
    return out;
}

} // namespace mfd
