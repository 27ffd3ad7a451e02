#include "engine/port_diagnosis.h"
#include "engine/plain_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>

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
// The device the user chose, resolved once: a link such as /dev/serial/by-id/... names the same
// device as the /dev/ttyUSB0 that processes have open.
QString canonical(const QString &path)
{
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? path : c;
}

QString processName(const QString &procRoot, const QString &pid)
{
    QFile comm(procRoot + QLatin1Char('/') + pid + QStringLiteral("/comm"));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(comm.readAll()).trimmed();
}

QStringList pids(const QString &procRoot)
{
    QStringList out;
    for (const QString &entry : QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isNumber = false;
        entry.toLongLong(&isNumber);
        if (isNumber)
            out << entry;
    }
    return out;
}

// Whether one of the process's descriptors names the device. Each entry is read as the text of
// its link: following it would reach the open file's own file system, and a stale network or
// FUSE mount there would hang the window.
bool holds(const QString &fdFolder, const QByteArray &device)
{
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

QList<PortHolder> holdersOf(const QString &device, const QString &procRoot)
{
    const QByteArray path = QFile::encodeName(device);
    QList<PortHolder> holders;
    for (const QString &pid : pids(procRoot))
        if (holds(procRoot + QLatin1Char('/') + pid + QStringLiteral("/fd"), path))
            holders.append({pid.toLongLong(), processName(procRoot, pid)});
    return holders;
}

// Qt's own lock file holds a pid, a program's name, a host name and two ids, a UUCP one a pid
// alone: anyone who can write in the lock folder can put anything there, so no more is read.
constexpr qsizetype LockReadMax = 256;

struct LockFile {
    uid_t owner = 0;
    QString unread;          // why its content was not read, when it was not
    QList<QByteArray> lines; // whole lines only
};

// The lock file at path, when there is one: opened without following a link or waiting on a
// FIFO, and read only when the descriptor opened is a regular file.
std::optional<LockFile> readLock(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0)
        return std::nullopt;
    LockFile lock;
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

QString userName(uid_t uid)
{
    if (const passwd *pw = ::getpwuid(uid))
        return QStringLiteral("%1 (%2)").arg(plainText(QString::fromLocal8Bit(pw->pw_name))).arg(uid);
    return QString::number(uid);
}

QString named(const QString &name) { return name.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(name); }

// What the port's lock file says of who holds the port; empty when there is no lock file, or
// when it is this process's own.
QString lockHint(const QString &portName, const QString &procRoot, const QStringList &folders)
{
    const QString path = portLockFile(portName, folders);
    const std::optional<LockFile> lock = path.isEmpty() ? std::nullopt : readLock(path);
    if (!lock)
        return {};
    const QString shown = plainText(path);
    QString hint;
    bool gone = false;
    if (!lock->unread.isEmpty()) {
        hint = QStringLiteral("locked by %1, %2").arg(shown, lock->unread);
    } else {
        bool isNumber = false;
        const qint64 pid = lock->lines.value(0).trimmed().toLongLong(&isNumber);
        const QString app = plainText(QString::fromUtf8(lock->lines.value(1).trimmed()));
        const QString host = plainText(QString::fromUtf8(lock->lines.value(2).trimmed()));
        const QString pidText = QString::number(pid);
        if (!isNumber || pid <= 0) {
            hint = QStringLiteral("locked by %1, which names no process").arg(shown);
        } else if (!host.isEmpty() && host != plainText(QSysInfo::machineHostName())) {
            hint = QStringLiteral("locked by %1 of process %2%3 on host %4").arg(shown, pidText, named(app), host);
        } else if (pid == QCoreApplication::applicationPid()) {
            return {};
        } else if (QFileInfo(procRoot + QLatin1Char('/') + pidText).isDir()) {
            const QString running = plainText(processName(procRoot, pidText));
            hint = QStringLiteral("locked by %1 of process %2%3, still running")
                       .arg(shown, pidText, named(running.isEmpty() ? app : running));
        } else {
            gone = true;
            hint = QStringLiteral("locked by %1, left by process %2%3 that no longer runs").arg(shown, pidText, named(app));
        }
    }
    if (lock->owner != ::geteuid()) {
        hint += QStringLiteral("; the file belongs to user %1").arg(userName(lock->owner));
        if (gone)
            hint += QStringLiteral(": they or an administrator must remove it");
    }
    return hint;
}

// Qt's port name below /dev, which names its lock file.
QString lockFileName(const QString &portName)
{
    const bool isPath = portName.startsWith(QLatin1Char('/')) || portName.startsWith(QLatin1String("./"))
                        || portName.startsWith(QLatin1String("../"));
    QString location = isPath ? portName : QStringLiteral("/dev/") + portName;
    if (location.startsWith(QLatin1String("/dev/")))
        location.remove(0, 5);
    return QStringLiteral("LCK..") + location.replace(QLatin1Char('/'), QLatin1Char('_'));
}

QString groupOf(const QString &device)
{
    struct stat st {};
    if (::stat(QFile::encodeName(device).constData(), &st) != 0)
        return {};
    if (const group *g = ::getgrgid(st.st_gid))
        return QString::fromLocal8Bit(g->gr_name);
    return {};
}
} // namespace

QList<PortHolder> processesHolding(const QString &devicePath, const QString &procRoot)
{
    return holdersOf(canonical(devicePath), procRoot);
}

QStringList runningPortGrabbers(const QString &procRoot)
{
    QStringList found;
    for (const QString &pid : pids(procRoot)) {
        const QString name = processName(procRoot, pid);
        if ((name == QLatin1String("ModemManager") || name == QLatin1String("brltty")) && !found.contains(name))
            found << name;
    }
    return found;
}

QString owningGroup(const QString &devicePath) { return groupOf(canonical(devicePath)); }

QStringList serialLockFolders()
{
    return {QStringLiteral("/var/lock"),
            QStringLiteral("/etc/locks"),
            QStringLiteral("/var/spool/locks"),
            QStringLiteral("/var/spool/uucp"),
            QStringLiteral("/tmp"),
            QStringLiteral("/var/tmp"),
            QStringLiteral("/var/lock/lockdev"),
            QStringLiteral("/run/lock"),
            QStandardPaths::writableLocation(QStandardPaths::TempLocation)};
}

QString portLockFile(const QString &portName, const QStringList &folders)
{
    const QString name = lockFileName(portName);
    for (const QString &folder : folders) {
        const QString path = folder + QLatin1Char('/') + name;
        const QFileInfo info(folder);
        if (info.isReadable() && (QFile::exists(path) || info.isWritable()))
            return path;
    }
    return {};
}

QString portHint(const QString &devicePath, bool permissionDenied, const QString &procRoot,
                 const QStringList &lockFolders)
{
    const QString device = canonical(devicePath);
    QStringList hints;
    // Qt reports a lock it cannot take as a refusal; the lock is named by the port as given.
    if (permissionDenied) {
        const QString lock = lockHint(devicePath, procRoot, lockFolders);
        if (!lock.isEmpty())
            hints << lock;
    }
    const qint64 self = QCoreApplication::applicationPid();
    for (const PortHolder &h : holdersOf(device, procRoot))
        if (h.pid != self)
            hints << QStringLiteral("in use by %1 (process %2)").arg(plainText(h.name)).arg(h.pid);
    if (device.contains(QLatin1String("ttyUSB")) || device.contains(QLatin1String("ttyACM"))) {
        const QStringList grabbers = runningPortGrabbers(procRoot);
        if (!grabbers.isEmpty())
            hints << QStringLiteral("%1 may have taken the adapter: stop it, or unplug and plug in again")
                         .arg(grabbers.join(QStringLiteral(" or ")));
    }
    if (permissionDenied && ::access(QFile::encodeName(device).constData(), R_OK | W_OK) != 0) {
        const QString grp = groupOf(device);
        if (!grp.isEmpty())
            hints << QStringLiteral("join the group \"%1\" that owns it, then log in again").arg(grp);
    }
    return hints.join(QStringLiteral("; "));
}

OpenFailureDiagnosis::OpenFailureDiagnosis(Diagnose diagnose) : diagnose_(std::move(diagnose)) {}

OpenFailureDiagnosis::Diagnose OpenFailureDiagnosis::defaultDiagnose()
{
    return [](const QString &devicePath, bool permissionDenied) { return portHint(devicePath, permissionDenied); };
}

QString OpenFailureDiagnosis::hint(const QString &devicePath, int errorKind, bool permissionDenied)
{
    if (!last_ || last_->devicePath != devicePath || last_->errorKind != errorKind)
        last_ = Failure{devicePath, errorKind, diagnose_(devicePath, permissionDenied)};
    return last_->hint;
}

void OpenFailureDiagnosis::setDiagnose(Diagnose diagnose)
{
    diagnose_ = std::move(diagnose);
    forget();
}

OpenFailureDiagnosis &openFailureDiagnosis()
{
    static OpenFailureDiagnosis diagnosis;
    return diagnosis;
}

} // namespace mfd
