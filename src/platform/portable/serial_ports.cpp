#include "platform/serial_ports.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QStringList>
#include <QTemporaryFile>
#include <QTimer>

namespace mfd {

namespace {

constexpr QFileDevice::Permissions OthersMay = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                               | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

// A real folder, not a link, that neither its group nor anyone else may enter. Qt cannot tell
// this user's id, but a folder closed to all others that this user can open is this user's.
bool isPrivateFolder(const QString &path)
{
    const QFileInfo info(path);
    return !info.isSymLink() && info.isDir() && (info.permissions() & OthersMay) == 0 && info.isReadable();
}

// This user's id as the file system records it: Qt tells it only as the owner of a file made.
uint ownId()
{
    static const uint id = [] {
        QTemporaryFile probe;
        return probe.open() ? QFileInfo(probe.fileName()).ownerId() : uint(-2);
    }();
    return id;
}

// The simulated unit's own rule, so both find the same folder.
QString announcePath()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.startsWith(QLatin1Char('/')) && isPrivateFolder(runtime))
        return runtime + QStringLiteral("/mfd-virtual-ports");
    return QDir::tempPath() + QStringLiteral("/mfd-virtual-ports-") + QString::number(ownId());
}

// Polled this often for ports that came or went: Qt has no word for a device appearing.
constexpr int PollMs = 1000;

// What a change of the ports would change: the system's ports and the announce folder's links.
QStringList portsNow(const QString &announced)
{
    QStringList now;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        now << info.systemLocation();
    if (!announced.isEmpty())
        for (const QFileInfo &link : QDir(announced).entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
            now << link.filePath() + QStringLiteral(" -> ") + link.symLinkTarget();
    now.sort();
    return now;
}

} // namespace

QString announcedPortsFolder()
{
    const QString path = announcePath();
    // Made 0700 when missing; whatever is there already is taken as it is or refused, never re-moded.
    if (!QFileInfo(path).isSymLink() && !QFileInfo::exists(path))
        QDir().mkdir(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                               | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    return isPrivateFolder(path) ? path : QString();
}

// Only this user can put a link in the private folder; Qt cannot tell a link's own owner or age.
bool isAnnouncedLink(const QString &linkPath) { return QFileInfo(linkPath).isSymLink(); }

QMap<QString, QString> serialPortIds() { return {}; }

bool requestLowLatency(qintptr) { return false; }

qsizetype writeNow(qintptr, const char *, qsizetype) { return 0; }

struct PortWatcher::Watch {
    QTimer poll;
    QString announced;
    QStringList last;
};

PortWatcher::PortWatcher(QObject *parent) : QObject(parent), watch_(std::make_unique<Watch>())
{
    watch_->poll.setInterval(PollMs);
    connect(&watch_->poll, &QTimer::timeout, this, [this] {
        QStringList now = portsNow(watch_->announced);
        if (now != watch_->last) {
            watch_->last = std::move(now);
            emit changed();
        }
    });
}

PortWatcher::~PortWatcher() = default;

void PortWatcher::start(const QString &announced)
{
    watch_->announced = announced;
    watch_->last = portsNow(announced);
    watch_->poll.start();
}

} // namespace mfd
