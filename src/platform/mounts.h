#pragma once
// The kernel's mount table as text (/proc/self/mountinfo): which of its mounts are volumes a user
// picks a folder from. Plain text work on Qt alone, built in every variant; the Linux drive list
// reads the table, tests feed it.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

namespace mfd {

// One line of the kernel's mount table (/proc/self/mountinfo).
struct MountEntry {
    QString mountPoint;
    QString root; // the folder of the file system seen at the mount point: not "/" for a bind mount
    QString fsType;
    QString source;
    QByteArray superOptions;
};

// The mount table read from its text alone: a stale network or FUSE mount cannot hold it up.
QList<MountEntry> parseMountInfo(QByteArrayView text);
// The volumes a user picks from: "/" first, then disks, network shares and FUSE mounts by path;
// no pseudo file systems and no bind mounts.
QStringList volumeRoots(const QList<MountEntry> &mounts);
// The volume holding path: the longest of roots that is path or a parent of it.
QString volumeOf(const QString &path, const QStringList &roots);

} // namespace mfd
