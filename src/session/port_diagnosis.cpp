/*
 * Explains why a serial port would not open by looking through a proc-style tree under procRoot.
 * It finds the processes holding the device, by matching each fd link's text against the device's
 * canonical path, checks whether ModemManager or brltty is running, and reads which group owns the
 * device. portHint joins whatever it finds into one "; "-separated line, leaving out the program's
 * own process. OpenFailureDiagnosis keeps the last hint for each device path and error kind, so a
 * repeated failure does not walk every process again.
 */
#include "session/port_diagnosis.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <climits>
#include <dirent.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mfd {

namespace {
// The device the user chose, resolved once: a link such as /dev/serial/by-id/... names the same
// device as the /dev/ttyUSB0 that processes have open.
QString canonical(const QString &path)
{
    // canonicalFilePath is empty for a path that does not exist, and then the path is used as
    // given.
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? path : c;
}

QString processName(const QString &procRoot, const QString &pid)
{
    QFile comm(procRoot + QLatin1Char('/') + pid + QStringLiteral("/comm"));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    // The trimming drops comm's trailing newline. An entry that cannot be read gives an empty
    // name.
    return QString::fromLocal8Bit(comm.readAll()).trimmed();
}

QStringList pids(const QString &procRoot)
{
    QStringList out;
    for (const QString &entry : QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isNumber = false;
        // Only entries that parse as numbers are process folders, so names such as "self" are
        // dropped.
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
        // Skips "." and "..".
        if (entry->d_name[0] == '.')
            continue;
        const ssize_t n = ::readlinkat(::dirfd(dir), entry->d_name, target, sizeof target);
        // When n equals the buffer size the link text may have been cut off, so it is not
        // compared. The match is byte for byte, which is why callers canonicalise the device path
        // first.
        if (n > 0 && n < ssize_t(sizeof target) && QByteArrayView(target, n) == device) {
            found = true;
            // One matching descriptor is enough for a process.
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

QString groupOf(const QString &device)
{
    struct stat st {};
    if (::stat(QFile::encodeName(device).constData(), &st) != 0)
        return {};
    // getgrgid gives null for a gid with no group entry, and then no group is named.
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

QString portHint(const QString &devicePath, bool permissionDenied, const QString &procRoot)
{
    const QString device = canonical(devicePath);
    QStringList hints;
    // The program's own pid is skipped, so that its own descriptors on the port are not reported
    // as another holder.
    const qint64 self = QCoreApplication::applicationPid();
    for (const PortHolder &h : holdersOf(device, procRoot))
        if (h.pid != self)
            hints << QStringLiteral("in use by %1 (process %2)").arg(h.name).arg(h.pid);
    // ModemManager and brltty are only looked for on USB-serial devices.
    if (device.contains(QLatin1String("ttyUSB")) || device.contains(QLatin1String("ttyACM"))) {
        const QStringList grabbers = runningPortGrabbers(procRoot);
        if (!grabbers.isEmpty())
            hints << QStringLiteral("%1 may have taken the adapter: stop it, or unplug and plug in again")
                         .arg(grabbers.join(QStringLiteral(" or ")));
    }
    // The group hint is given only when the caller reports a permission failure and access(),
    // which checks the real user, confirms that read and write are both denied.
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
    // The hint is worked out again only when the path or the error kind changes. permissionDenied
    // is not part of that test, so a repeat with another flag gets the kept hint.
    if (!last_ || last_->devicePath != devicePath || last_->errorKind != errorKind)
        last_ = Failure{devicePath, errorKind, diagnose_(devicePath, permissionDenied)};
    return last_->hint;
}

void OpenFailureDiagnosis::setDiagnose(Diagnose diagnose)
{
    diagnose_ = std::move(diagnose);
    // forget() clears the kept hint, so a hint from the old function is not returned.
    forget();
}

OpenFailureDiagnosis &openFailureDiagnosis()
{
    // A function-local static, made on the first call and shared by every caller after that.
    static OpenFailureDiagnosis diagnosis;
    return diagnosis;
}

} // namespace mfd
