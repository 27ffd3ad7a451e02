#include "platform/serial_lock.h"

#include <QStandardPaths>

namespace mfd {

QStringList serialLockFolders()
{
#ifdef Q_OS_UNIX
    // Qt Serial Port's own list, in its order: a lock file in a later folder is not the one it takes.
    return {QStringLiteral("/var/lock"),
            QStringLiteral("/etc/locks"),
            QStringLiteral("/var/spool/locks"),
            QStringLiteral("/var/spool/uucp"),
            QStringLiteral("/tmp"),
            QStringLiteral("/var/tmp"),
            QStringLiteral("/var/lock/lockdev"),
            QStringLiteral("/run/lock"),
            QStandardPaths::writableLocation(QStandardPaths::TempLocation)};
#else
    return {};
#endif
}

QString serialLockFileName(const QString &portName)
{
#ifdef Q_OS_UNIX
    const bool isPath = portName.startsWith(QLatin1Char('/')) || portName.startsWith(QLatin1String("./"))
                        || portName.startsWith(QLatin1String("../"));
    QString location = isPath ? portName : QStringLiteral("/dev/") + portName;
    if (location.startsWith(QLatin1String("/dev/")))
        location.remove(0, 5);
    return QStringLiteral("LCK..") + location.replace(QLatin1Char('/'), QLatin1Char('_'));
#else
    Q_UNUSED(portName);
    return {};
#endif
}

} // namespace mfd
