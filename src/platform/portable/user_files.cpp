#include "platform/user_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <memory>
#include <utility>

// Qt has no open that refuses a link or never waits: the file is looked at first and checked
// again once open, which a file swapped in between can still slip past.

namespace mfd {

struct FileHandle::Native {
    QFile file;
};

FileHandle::FileHandle() = default;
FileHandle::FileHandle(std::unique_ptr<Native> native) : native_(std::move(native)) {}
FileHandle::~FileHandle() = default;
FileHandle::FileHandle(FileHandle &&other) noexcept = default;
FileHandle &FileHandle::operator=(FileHandle &&other) noexcept = default;
void FileHandle::reset() { native_.reset(); }

QList<QByteArray> ownRegularFiles(const QString &folder)
{
    QList<QByteArray> names;
    // No QDir::Hidden: dot files on Unix, hidden ones elsewhere, are left out.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries)
        if (!entry.isSymLink() && entry.isFile())
            names << QFile::encodeName(entry.fileName());
    return names;
}

OpenedFile openRegularFile(const QByteArray &path, Links links)
{
    OpenedFile out;
    const QString name = QFile::decodeName(path);
    const QFileInfo info(name);
    if (links == Links::Refuse && info.isSymLink()) {
        out.problem = FileProblem::NotRegular;
        out.reason = QStringLiteral("a link, not a regular file");
        return out;
    }
    if (!info.exists()) {
        out.problem = FileProblem::Missing;
        out.reason = QStringLiteral("no such file");
        return out;
    }
    // Looked at before it is opened: opening a FIFO would wait, a device (a serial port, a
    // tape) can act on it.
    if (!info.isFile()) {
        out.problem = FileProblem::NotRegular;
        out.reason = QStringLiteral("not a regular file");
        return out;
    }
    auto native = std::make_unique<FileHandle::Native>();
    native->file.setFileName(name);
    if (!native->file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        out.problem = FileProblem::Unreadable;
        out.reason = native->file.errorString();
        return out;
    }
    if (native->file.isSequential()) {
        out.problem = FileProblem::NotRegular;
        out.reason = QStringLiteral("not a regular file");
        return out;
    }
    out.size = native->file.size();
    out.handle = FileHandle(std::move(native));
    return out;
}

PieceRead readPiece(const FileHandle &file, qint64 pos, char *out, std::size_t n)
{
    PieceRead r;
    if (!file.isOpen()) {
        r.error = QStringLiteral("not open");
        return r;
    }
    QFile &f = file.native()->file;
    if (!f.seek(pos)) {
        r.error = f.errorString();
        return r;
    }
    while (r.bytes < n) {
        const qint64 got = f.read(out + r.bytes, qint64(n - r.bytes));
        if (got < 0) {
            r.error = f.errorString();
            return r;
        }
        if (got == 0)
            break;
        r.bytes += std::size_t(got);
    }
    return r;
}


QString whyNotReplaceable(const QString &path)
{
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
        return QStringLiteral("not a file name");
    const QFileInfo info(path);
    if (!info.isSymLink() && !info.exists())
        return {};
    // Qt does not tell a FIFO, a socket and a device apart.
    const QString kind = info.isSymLink() ? QStringLiteral("a symbolic link")
                         : info.isDir()   ? QStringLiteral("a folder")
                         : info.isFile()  ? QString()
                                          : QStringLiteral("a special file");
    return kind.isEmpty() ? QString() : kind + QStringLiteral(", not a regular file: nothing was written");
}

bool replaceUserFile(const QString &path, QByteArrayView content, QString *error, FileAccess access)
{
    const auto refuse = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (const QString why = whyNotReplaceable(path); !why.isEmpty())
        return refuse(why);
    // Written to a fresh file beside it and renamed over the name at commit, so a reader never
    // sees half of it.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return refuse(QStringLiteral("cannot create a file in %1: %2").arg(QFileInfo(path).path(), file.errorString()));
    if (access == FileAccess::Private && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return refuse(QStringLiteral("cannot set its mode: %1").arg(file.errorString()));
    if (file.write(content.data(), content.size()) != content.size())
        return refuse(QStringLiteral("cannot write it: %1").arg(file.errorString()));
    if (!file.commit())
        return refuse(QStringLiteral("cannot put it in place: %1").arg(file.errorString()));
    return true;
}

QString makePrivateFolder(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink())
        return QStringLiteral("%1 is a symbolic link, not a folder").arg(path);
    if (info.exists() && !info.isDir())
        return QStringLiteral("%1 is not a folder").arg(path);
    if (!QDir().mkpath(path))
        return QStringLiteral("cannot make %1").arg(path);
    if (!QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return QStringLiteral("cannot make %1 private").arg(path);
    return {};
}

} // namespace mfd
