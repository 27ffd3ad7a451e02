#pragma once
// The lock files Qt Serial Port takes before it opens a port, as it does on every Unix system
// whichever implementation is built: where it looks for them and how it names them. Where it
// takes none, both answers are empty.

#include <QString>
#include <QStringList>

namespace mfd {

// The folders Qt Serial Port looks in for a port's lock file, in its order.
QStringList serialLockFolders();

// The name of a port's lock file: "LCK.." and the port's name below /dev with '/' as '_'.
QString serialLockFileName(const QString &portName);

} // namespace mfd
