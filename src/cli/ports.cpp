#include "cli/ports.h"
#include "cli/output.h"
#include "cli/port_session.h"
#include "cli/tool_commands.h"
#include "engine/base/plain_text.h"
#include "engine/link/port_list.h"
#include "platform/serial_ports.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QSerialPortInfo>

namespace mfd::cli {

// "ports": what the system knows of each port.
// Ports a unit is reached on: USB adapters, ACM devices and Bluetooth serial links. A PC's
// built-in UARTs are never taken unasked: a frame meant for the unit would go to whatever they hold.
bool unitLikePort(const QString &port)
{
    const QString name = port.section(QLatin1Char('/'), -1);
    for (const char *prefix : {"ttyUSB", "ttyACM", "rfcomm"})
        if (name.startsWith(QLatin1String(prefix)))
            return true;
    return false;
}

int portsCommand(const Options &o, const QStringList &)
{
    QMap<QString, QString> byId = serialPortIds();
    QJsonArray all;
    QMap<QString, QSerialPortInfo> infos;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        infos.insert(info.systemLocation(), info);
    const QStringList system = listPorts(QString());
    // Every entry has every field, empty where the system says nothing.
    const char *const fields[] = {"port", "kind", "usbId", "description", "manufacturer", "serialNumber", "byId"};
    for (const QString &port : listPorts()) {
        QJsonObject p;
        for (const char *field : fields)
            p[QLatin1String(field)] = QString();
        p[QStringLiteral("port")] = port;
        p[QStringLiteral("kind")] = !system.contains(port) ? QStringLiteral("simulated unit")
                                    : unitLikePort(port)   ? QStringLiteral("unit's kind")
                                                           : QStringLiteral("other");
        if (infos.contains(port)) {
            const QSerialPortInfo &info = infos[port];
            if (info.hasVendorIdentifier() && info.hasProductIdentifier())
                p[QStringLiteral("usbId")] = QStringLiteral("%1:%2")
                                                 .arg(info.vendorIdentifier(), 4, 16, QLatin1Char('0'))
                                                 .arg(info.productIdentifier(), 4, 16, QLatin1Char('0'));
            p[QStringLiteral("description")] = info.description();
            p[QStringLiteral("manufacturer")] = info.manufacturer();
            p[QStringLiteral("serialNumber")] = info.serialNumber();
        }
        if (byId.contains(port))
            p[QStringLiteral("byId")] = byId[port];
        all.append(p);
    }
    if (o.json) {
        // The list in the command's report, beside its status, as every report has it.
        jsonReport()[QStringLiteral("ports")] = all;
        return Ok;
    }
    if (all.isEmpty()) {
        printOut(QStringLiteral("no serial ports\n"));
        return Ok;
    }
    // One line a port, the same fields in the same order, "-" for what is not known. A port's name
    // and an adapter's strings are anybody's: a line feed in one would forge another port's line.
    printOut(QStringLiteral("# port  kind  usb-id  description  manufacturer  serial-number  by-id\n"));
    for (const QJsonValue &v : all) {
        const QJsonObject p = v.toObject();
        QStringList parts;
        for (const char *field : fields) {
            const QString value = p[QLatin1String(field)].toString();
            parts << (value.isEmpty() ? QStringLiteral("-") : plainText(value));
        }
        printOut(parts.join(QStringLiteral("  ")) + QLatin1Char('\n'));
    }
    return Ok;
}

// --port (or MFD_PORT), or the one port a unit can be on, which is named.
std::optional<QString> portToUse(const Options &o)
{
    if (!o.port.isEmpty())
        return o.port;
    const QStringList system = listPorts(QString());
    QStringList candidates;
    for (const QString &port : listPorts())
        if (!system.contains(port) || unitLikePort(port)) // announced simulated units, or a unit's kind of port
            candidates << port;
    if (candidates.size() == 1) {
        printNote(QStringLiteral("using %1, the only USB, ACM, Bluetooth or simulated unit's port; "
                                "--port or MFD_PORT names another")
                     .arg(plainText(candidates.first())));
        return candidates.first();
    }
    if (candidates.isEmpty())
        printErr(QStringLiteral("no USB, ACM, Bluetooth or simulated unit's port found: connect the unit, or name its "
                                "port with --port or MFD_PORT ('mfd ports' lists them all)"));
    else
        printErr(QStringLiteral("several ports, name one with --port or MFD_PORT: %1")
                     .arg(plainText(candidates.join(QStringLiteral(", ")))));
    return std::nullopt;
}

} // namespace mfd::cli
