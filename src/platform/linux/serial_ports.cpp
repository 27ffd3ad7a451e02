#include "platform/serial_ports.h"
#include "platform/announce_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>

#include <cerrno>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mfd {

namespace {

// A unit killed outright leaves its link behind, and the kernel soon hands the same
// pseudo-terminal number to another program. Such a link is older than the device it points
// to: the device was made after the link, so it is not the one that was announced.
bool linkOutlivedItsDevice(const QByteArray &link)
{
    struct stat l {};
    struct stat t {};
    if (::lstat(link.constData(), &l) != 0 || ::stat(link.constData(), &t) != 0)
        return true;
    const auto ns = [](const timespec &ts) { return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec; };
    return ns(t.st_ctim) > ns(l.st_mtim);
}

} // namespace

QString announcedPortsFolder()
{
    return QFile::decodeName(QByteArray::fromStdString(ensureAnnounceDir().path));
}

bool isAnnouncedLink(const QString &linkPath)
{
    const QByteArray path = QFile::encodeName(linkPath);
    // A link someone else put there could send every upload to a terminal of theirs.
    return isOwnLink(path.toStdString()) && !linkOutlivedItsDevice(path);
}

QMap<QString, QString> serialPortIds()
{
    QMap<QString, QString> byId;
    const QDir ids(QStringLiteral("/dev/serial/by-id"));
    for (const QFileInfo &link : ids.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        byId.insert(link.canonicalFilePath(), link.filePath());
    return byId;
}

bool requestLowLatency(qintptr handle)
{
    const int fd = static_cast<int>(handle);
    const int savedErrno = errno;
    serial_struct ss{};
    bool ok = fd >= 0 && ::ioctl(fd, TIOCGSERIAL, &ss) == 0;
    if (ok && !(ss.flags & ASYNC_LOW_LATENCY)) {
        ss.flags |= ASYNC_LOW_LATENCY;
        ok = ::ioctl(fd, TIOCSSERIAL, &ss) == 0;
    }
    errno = savedErrno; // a refusal leaves nothing behind for Qt's error reporting to misread
    return ok;
}

qsizetype writeNow(qintptr handle, const char *data, qsizetype count)
{
    const int savedErrno = errno;
    const int fd = static_cast<int>(handle);
    qsizetype done = 0;
    while (done < count) {
        const ssize_t w = ::write(fd, data + done, static_cast<size_t>(count - done));
        if (w > 0) {
            done += w;
        } else if (w < 0 && errno == EINTR) {
            continue;
        } else {
            break; // full, or failing: Qt takes the rest, waits for room and reports faults
        }
    }
    errno = savedErrno;
    return done;
}

struct PortWatcher::Watch {
    QFileSystemWatcher watcher;
};

PortWatcher::PortWatcher(QObject *parent) : QObject(parent), watch_(std::make_unique<Watch>())
{
    connect(&watch_->watcher, &QFileSystemWatcher::directoryChanged, this, &PortWatcher::changed);
}

PortWatcher::~PortWatcher() = default;

void PortWatcher::start(const QString &announced)
{
    QFileSystemWatcher &watcher = watch_->watcher;
    // /dev for adapters plugged in or out, /dev/pts for pseudo-terminals whose unit went away.
    watcher.addPath(QStringLiteral("/dev"));
    if (QFileInfo::exists(QStringLiteral("/dev/pts")))
        watcher.addPath(QStringLiteral("/dev/pts"));
    if (!announced.isEmpty())
        watcher.addPath(announced);
    if (QFileInfo::exists(QStringLiteral("/dev/serial")))
        watcher.addPath(QStringLiteral("/dev/serial"));
}

} // namespace mfd
