#include "platform/port_access.h"

// Qt tells neither who holds a port nor whose a file is: every query finds nothing, and a port
// that will not open is explained by Qt Serial Port's reason alone.

namespace mfd {

QString processTable() { return {}; }

QStringList processIds(const QString &) { return {}; }

QString processName(const QString &, const QString &) { return {}; }

bool processListed(const QString &, const QString &) { return false; }

bool processHasOpen(const QString &, const QString &, const QByteArray &) { return false; }

std::optional<LockFileText> readLockFile(const QString &) { return std::nullopt; }

quint32 effectiveUser() { return 0; }

std::optional<QString> userName(quint32) { return std::nullopt; }

QString deviceGroup(const QString &) { return {}; }

bool mayReadAndWrite(const QString &) { return true; }

} // namespace mfd
