#include "platform/drives.h"
#include "platform/mounts.h"

#include <QFile>

namespace mfd {

namespace {

QByteArray readMountInfo()
{
    // A file the kernel writes as it is read: its size reads as 0, so read to the end.
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return {};
    return table.readAll();
}

} // namespace

// The mount table is read as text alone, so a stale network or FUSE mount cannot hold the
// window up: the list is there at once.
void listDrives(QObject *receiver, std::function<void(const QStringList &roots)> done)
{
    if (receiver)
        done(volumeRoots(parseMountInfo(readMountInfo())));
}

} // namespace mfd
