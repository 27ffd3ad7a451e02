#include "platform/port_access.h"

#include <QFileInfo>

// Qt tells neither who holds a port nor whose a file is: every query finds nothing, and a port
// that will not open is explained by Qt Serial Port's reason alone.

namespace mfd {

QString processTable() { return {}; }

QStringList processIds(const QString &) { return {}; }

QString processName(const QString &, const QString &) { return {}; }

bool processListed(const QString &, const QString &) { return false; }

bool processHasOpen(const QString &, const QString &, const QByteArray &) { return false; }

QStringList runningPortGrabbers(const QString &) { return {}; }

bool isUsbSerialAdapter(const QString &) { return false; }

std::optional<LockFileText> readLockFile(const QString &) { return std::nullopt; }

PathLook lookWithoutOpening(const QString &path)
{
    const QFileInfo info(path);
    PathLook look;
    if (!info.exists() && !info.isSymLink())
        return look;
    look.exists = true;
    look.owner = info.ownerId();
    look.regular = info.isFile() && !info.isSymLink();
    look.kind = info.isSymLink() ? QStringLiteral("a symbolic link")
                : info.isDir()   ? QStringLiteral("a folder")
                : look.regular   ? QStringLiteral("a regular file")
                                 : QStringLiteral("not a regular file");
    return look;
}

quint32 effectiveUser() { return 0; }

std::optional<QString> userName(quint32) { return std::nullopt; }

QString deviceGroup(const QString &) { return {}; }

bool mayReadAndWrite(const QString &) { return true; }

} // namespace mfd
