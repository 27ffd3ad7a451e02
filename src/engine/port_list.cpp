/*
 * Builds the list of serial ports to offer. The targets of links in the announced folder come
 * first, sorted by time; each is kept only when isAnnouncedLink accepts the link and its target
 * exists. The ports the system source reports follow, and a port named twice keeps only its first
 * place. The system source is one static function that setSystemPortSource replaces, and an empty
 * one restores the QSerialPortInfo scan.
 */
#include "engine/port_list.h"
#include "platform/serial_ports.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QSet>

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

} // namespace

QString announcedPortsDir() { return announcedPortsFolder(); }

void setSystemPortSource(std::function<QStringList()> source)
{
    // An empty function cannot be called by listPorts, so it brings back the default scan.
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
            // A link someone else put there could send every upload to a terminal of theirs.
            if (!isAnnouncedLink(link.filePath()))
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
