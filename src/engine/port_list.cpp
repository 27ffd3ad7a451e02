#include "engine/port_list.h"
#include "platform/announce_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QSet>
#include <sys/stat.h>

namespace mfd {

namespace {

QStringList systemSerialPorts()
{
    QStringList ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        ports << info.systemLocation();
    return ports;
}

std::function<QStringList()> &systemPorts()
{
    static std::function<QStringList()> source = systemSerialPorts;
    return source;
}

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

QString announcedPortsDir()
{
    return QFile::decodeName(QByteArray::fromStdString(ensureAnnounceDir().path));
}

void setSystemPortSource(std::function<QStringList()> source)
{
    systemPorts() = source ? std::move(source) : systemSerialPorts;
}

QStringList listPorts(const QString &announced)
{
    QStringList ports;
    QSet<QString> seen;
    const auto add = [&](const QString &port) {
        if (!seen.contains(port)) {
            seen.insert(port);
            ports << port;
        }
    };
    if (!announced.isEmpty()) {
        const QFileInfoList links =
            QDir(announced).entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Time);
        for (const QFileInfo &link : links) {
            const QByteArray path = QFile::encodeName(link.filePath());
            // A link someone else put there could send every upload to a terminal of theirs.
            if (!isOwnLink(path.toStdString()) || linkOutlivedItsDevice(path))
                continue;
            const QString target = link.symLinkTarget();
            if (!target.isEmpty() && QFileInfo::exists(target))
                add(target);
        }
    }
    for (const QString &port : systemPorts()())
        add(port);
    return ports;
}

} // namespace mfd
