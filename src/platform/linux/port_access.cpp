#include "platform/port_access.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mfd {

namespace {

// Qt's own lock file holds a pid, a program's name, a host name and two ids, a UUCP one a pid
// alone: anyone who can write in the lock folder can put anything there, so no more is read.
constexpr qsizetype LockReadMax = 256;

} // namespace

QString processTable() { return QStringLiteral("/proc"); }

QStringList processIds(const QString &table)
{
    QStringList out;
    for (const QString &entry : QDir(table).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isNumber = false;
        entry.toLongLong(&isNumber);
        if (isNumber)
            out << entry;
    }
    return out;
}

QString processName(const QString &table, const QString &pid)
{
    QFile comm(table + QLatin1Char('/') + pid + QStringLiteral("/comm"));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(comm.readAll()).trimmed();
}

bool processListed(const QString &table, const QString &pid) { return QFileInfo(table + QLatin1Char('/') + pid).isDir(); }

// Each entry is read as the text of its link: following it would reach the open file's own file
// system, and a stale network or FUSE mount there would hang the window.
bool processHasOpen(const QString &table, const QString &pid, const QByteArray &device)
{
    const QString fdFolder = table + QLatin1Char('/') + pid + QStringLiteral("/fd");
    DIR *dir = ::opendir(QFile::encodeName(fdFolder).constData());
    if (!dir)
        return false; // another user's process, or one that has ended
    bool found = false;
    char target[PATH_MAX];
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const ssize_t n = ::readlinkat(::dirfd(dir), entry->d_name, target, sizeof target);
        if (n > 0 && n < ssize_t(sizeof target) && QByteArrayView(target, n) == device) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

QStringList runningPortGrabbers(const QString &table)
{
    // ModemManager probes a new adapter as a modem, brltty as a braille display: either may hold it.
    QStringList found;
    for (const QString &pid : processIds(table)) {
        const QString name = processName(table, pid);
        if ((name == QLatin1String("ModemManager") || name == QLatin1String("brltty")) && !found.contains(name))
            found << name;
    }
    return found;
}

bool isUsbSerialAdapter(const QString &device)
{
    return device.contains(QLatin1String("ttyUSB")) || device.contains(QLatin1String("ttyACM"));
}

PathLook lookWithoutOpening(const QString &path)
{
    struct stat st {};
    PathLook look;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return look;
    look.exists = true;
    look.owner = st.st_uid;
    look.regular = S_ISREG(st.st_mode);
    look.kind = S_ISREG(st.st_mode)   ? QStringLiteral("a regular file")
                : S_ISLNK(st.st_mode)  ? QStringLiteral("a symbolic link")
                : S_ISFIFO(st.st_mode) ? QStringLiteral("a FIFO")
                : S_ISDIR(st.st_mode)  ? QStringLiteral("a folder")
                : S_ISSOCK(st.st_mode) ? QStringLiteral("a socket")
                : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? QStringLiteral("a device")
                                                               : QStringLiteral("not a regular file");
    return look;
}

std::optional<LockFileText> readLockFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0)
        return std::nullopt;
    LockFileText lock;
    lock.owner = st.st_uid;
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        lock.unread = errno == ELOOP ? QStringLiteral("which is not a regular file")
                                     : QStringLiteral("which cannot be read: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return lock;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        lock.unread = QStringLiteral("which is not a regular file");
        return lock;
    }
    lock.owner = st.st_uid;
    char text[LockReadMax];
    qsizetype got = 0;
    while (got < LockReadMax) {
        const ssize_t r = ::read(fd, text + got, size_t(LockReadMax - got));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        got += r;
    }
    ::close(fd);
    lock.lines = QByteArray(text, got).split('\n');
    if (got == LockReadMax)
        lock.lines.removeLast(); // cut by the bound
    return lock;
}

quint32 effectiveUser() { return ::geteuid(); }

std::optional<QString> userName(quint32 uid)
{
    if (const passwd *pw = ::getpwuid(uid))
        return QString::fromLocal8Bit(pw->pw_name);
    return std::nullopt;
}

QString deviceGroup(const QString &device)
{
    struct stat st {};
    if (::stat(QFile::encodeName(device).constData(), &st) != 0)
        return {};
    if (const group *g = ::getgrgid(st.st_gid))
        return QString::fromLocal8Bit(g->gr_name);
    return {};
}

bool mayReadAndWrite(const QString &device) { return ::access(QFile::encodeName(device).constData(), R_OK | W_OK) == 0; }

} // namespace mfd
