/*
 * Builds the hint shown after a serial port fails to open, from what the platform layer reports:
 * the port's lock file and who left it, processes with the resolved device open, services that
 * grab USB adapters, and the group owning the device. Pieces are joined with "; " and empty ones
 * are skipped, so a port the system says nothing about gets an empty hint. OpenFailureDiagnosis
 * keeps one hint per device path and error kind, and calls its Diagnose function again only when
 * either changes or after forget(); openFailureDiagnosis() hands out a single static instance.
 */
#include "engine/link/port_diagnosis.h"
#include "engine/base/plain_text.h"
#include "platform/port_access.h"
#include "platform/serial_lock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

namespace mfd {

namespace {
// The device the user chose, resolved once: a link such as /dev/serial/by-id/... names the same
// device as the /dev/ttyUSB0 that processes have open.
QString canonical(const QString &path)
{
    // canonicalFilePath is empty for a path that does not exist, so the path as given is kept and
    // the scan still has something to match.
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? path : c;
}

QList<PortHolder> holdersOf(const QString &device, const QString &procRoot)
{
    // The path is turned into the file system's byte encoding once, outside the loop over every
    // listed process.
    const QByteArray path = QFile::encodeName(device);
    QList<PortHolder> holders;
    for (const QString &pid : processIds(procRoot))
        if (processHasOpen(procRoot, pid, path))
            holders.append({pid.toLongLong(), processName(procRoot, pid)});
    return holders;
}

// A uid with a name shows as "name (1000)"; one without shows as the bare number.
QString userShown(quint32 uid)
{
    if (const std::optional<QString> name = userName(uid))
        return QStringLiteral("%1 (%2)").arg(plainText(*name)).arg(uid);
    return QString::number(uid);
}

// Comes with its leading space, ready to follow a pid, or is nothing for an empty name.
QString named(const QString &name) { return name.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(name); }

// What the port's lock file says of who holds the port; empty when there is no lock file, or
// when it is this process's own.
QString lockHint(const QString &portName, const QString &procRoot, const QStringList &folders)
{
    const QString path = portLockFile(portName, folders);
    const std::optional<LockFileText> lock = path.isEmpty() ? std::nullopt : readLockFile(path);
    if (!lock)
        return {};
    const QString shown = plainText(path);
    QString hint;
    bool gone = false;
    // A lock file that could not be read carries its reason in unread, which is told as it stands.
    if (!lock->unread.isEmpty()) {
        hint = QStringLiteral("locked by %1, %2").arg(shown, lock->unread);
    } else {
        bool isNumber = false;
        // The lines are pid, program and host; value() gives empty for a missing line. For the
        // file "1234\nminicom\n", pid is 1234, app is minicom and host is empty, so the host test
        // is skipped and the local process table is checked.
        const qint64 pid = lock->lines.value(0).trimmed().toLongLong(&isNumber);
        const QString app = plainText(QString::fromUtf8(lock->lines.value(1).trimmed()));
        const QString host = plainText(QString::fromUtf8(lock->lines.value(2).trimmed()));
        const QString pidText = QString::number(pid);
        // Text that is no number, or a pid of zero or below, points at no process.
        if (!isNumber || pid <= 0) {
            hint = QStringLiteral("locked by %1, which names no process").arg(shown);
        } else if (!host.isEmpty() && host != plainText(QSysInfo::machineHostName())) {
            hint = QStringLiteral("locked by %1 of process %2%3 on host %4").arg(shown, pidText, named(app), host);
        } else if (pid == QCoreApplication::applicationPid()) {
            return {};
        } else if (processListed(procRoot, pidText)) {
            const QString running = plainText(processName(procRoot, pidText));
            hint = QStringLiteral("locked by %1 of process %2%3, still running")
                       .arg(shown, pidText, named(running.isEmpty() ? app : running));
        } else {
            // Marks a stale lock, so the owner note below can say who must remove it.
            gone = true;
            hint = QStringLiteral("locked by %1, left by process %2%3 that no longer runs").arg(shown, pidText, named(app));
        }
    }
    // The owner is named only when it differs from this process's effective user.
    if (lock->owner != effectiveUser()) {
        hint += QStringLiteral("; the file belongs to user %1").arg(userShown(lock->owner));
        if (gone)
            hint += QStringLiteral(": they or an administrator must remove it");
    }
    return hint;
}

} // namespace

QList<PortHolder> processesHolding(const QString &devicePath, const QString &procRoot)
{
    return holdersOf(canonical(devicePath), procRoot);
}

QString portLockFile(const QString &portName, const QStringList &folders)
{
    const QString name = serialLockFileName(portName);
    // Empty when Qt takes no lock for this port, so no folder is tried.
    if (name.isEmpty())
        return {};
    for (const QString &folder : folders) {
        const QString path = folder + QLatin1Char('/') + name;
        const QFileInfo info(folder);
        // The first readable folder that already holds the file, or could be written in, wins, so
        // the order of folders decides.
        if (info.isReadable() && (QFile::exists(path) || info.isWritable()))
            return path;
    }
    return {};
}

QString lockFileInTheWay(const QString &portName, const QStringList &folders)
{
    const QString path = portLockFile(portName, folders);
    if (path.isEmpty())
        return {};
    const PathLook look = lookWithoutOpening(path);
    // A missing path, or a regular file, is left for lockHint; only other kinds are in the way.
    if (!look.exists || look.regular)
        return {};
    const QString what = QStringLiteral("locked by %1, which is %2, not a lock file").arg(plainText(path), look.kind);
    if (look.owner != effectiveUser())
        return what + QStringLiteral("; it belongs to user %1: they or an administrator must remove it").arg(userShown(look.owner));
    return what + QStringLiteral(": remove it");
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
    // Holders are found by the resolved device, and this process is left out of the list.
    for (const PortHolder &h : holdersOf(device, procRoot))
        if (h.pid != self)
            hints << QStringLiteral("in use by %1 (process %2)").arg(plainText(h.name)).arg(h.pid);
    if (isUsbSerialAdapter(device)) {
        const QStringList grabbers = runningPortGrabbers(procRoot);
        if (!grabbers.isEmpty())
            hints << QStringLiteral("%1 may have taken the adapter: stop it, or unplug and plug in again")
                         .arg(grabbers.join(QStringLiteral(" or ")));
    }
    // The group is suggested only when the port was refused and this user may not read and write
    // the device.
    if (permissionDenied && !mayReadAndWrite(device)) {
        const QString grp = deviceGroup(device);
        if (!grp.isEmpty())
            hints << QStringLiteral("join the group \"%1\" that owns it, then log in again").arg(grp);
    }
    // For example "in use by minicom (process 1234); join the group "dialout" that owns it, then
    // log in again".
    return hints.join(QStringLiteral("; "));
}

OpenFailureDiagnosis::OpenFailureDiagnosis(Diagnose diagnose) : diagnose_(std::move(diagnose)) {}

OpenFailureDiagnosis::Diagnose OpenFailureDiagnosis::defaultDiagnose()
{
    return [](const QString &devicePath, bool permissionDenied) { return portHint(devicePath, permissionDenied); };
}

QString OpenFailureDiagnosis::hint(const QString &devicePath, int errorKind, bool permissionDenied)
{
    // Only the path and the error kind are compared, so a change in permissionDenied alone keeps
    // the old hint.
    if (!last_ || last_->devicePath != devicePath || last_->errorKind != errorKind)
        last_ = Failure{devicePath, errorKind, diagnose_(devicePath, permissionDenied)};
    return last_->hint;
}

void OpenFailureDiagnosis::setDiagnose(Diagnose diagnose)
{
    diagnose_ = std::move(diagnose);
    // The kept hint came from the old function, so it is dropped and the next failure goes through
    // the new one.
    forget();
}

OpenFailureDiagnosis &openFailureDiagnosis()
{
    static OpenFailureDiagnosis diagnosis;
    return diagnosis;
}

} // namespace mfd
