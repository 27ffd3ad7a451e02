/*
 * Lists the ports a user may pick: the announced links first, newest first, then the system's
 * ports from Qt Serial Port, each path once. The system source is a static function that tests may
 * replace. unannouncedTerminalRefusal consults the same announced folder and refuses
 * pseudo-terminals that were neither typed in nor announced.
 */
#include "engine/link/port_list.h"
#include "platform/serial_ports.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSerialPortInfo>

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
    // The source is a function-local static, so what setSystemPortSource puts here is what later
    // calls to listPorts use.
    static std::function<QStringList()> source = systemSerialPorts;
    return source;
}

} // namespace

QString announcedPortsDir() { return announcedPortsFolder(); }

void setSystemPortSource(std::function<QStringList()> source)
{
    // An empty function is not stored: it brings back the Qt-backed default.
    systemPorts() = source ? std::move(source) : systemSerialPorts;
}

QStringList announcedPorts(const QString &announced)
{
    QStringList ports;
    if (announced.isEmpty())
        return ports;
    const QFileInfoList links =
        QDir(announced).entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Time);
    for (const QFileInfo &link : links) {
        // A link someone else put there could send every upload to a terminal of theirs.
        if (!isAnnouncedLink(link.filePath()))
            continue;
        const QString target = link.symLinkTarget();
        // A link whose target is missing, or that leads to a port already listed, adds nothing.
        if (!target.isEmpty() && QFileInfo::exists(target) && !ports.contains(target))
            ports << target;
    }
    return ports;
}

QStringList listPorts(const QString &announced)
{
    QStringList ports = announcedPorts(announced);
    for (const QString &port : systemPorts()())
        if (!ports.contains(port))
            ports << port;
    return ports;
}

namespace {

bool isPseudoTerminalPath(const QString &path)
{
    static const QRegularExpression pts(QStringLiteral("^/dev/pts/[0-9]+$"));
    return pts.match(path).hasMatch();
}

} // namespace

QString unannouncedTerminalRefusal(const QString &port, bool namedByUser, const QString &announced)
{
    if (namedByUser)
        return {};
    // Also a link that leads to one, however it is spelt.
    if (!isPseudoTerminalPath(port) && !isPseudoTerminalPath(QFileInfo(port).canonicalFilePath()))
        return {};
    // A port that is announced now may be opened even when it was not typed in.
    if (announcedPorts(announced).contains(port))
        return {};
    return QStringLiteral("%1 was not opened: it is a pseudo-terminal that no simulated unit announces now, and it "
                          "was not typed in. The unit that announced it has gone, and the terminal may now be another "
                          "program's. Choose the unit's port from the list again, or type the path of the terminal "
                          "you mean.")
        .arg(port);
}

} // namespace mfd
