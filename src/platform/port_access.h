#pragma once
// What the system tells of why a serial port will not open: the processes that have it open, the
// lock file in its way and whose it is, the group that owns the device. A build that cannot ask
// finds nothing, and the user gets Qt Serial Port's reason alone.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace mfd {

// The folder of the process table (/proc); empty where there is none to read.
QString processTable();
// The ids of the processes in table.
QStringList processIds(const QString &table);
// The name process pid runs as; empty when it cannot be told.
QString processName(const QString &table, const QString &pid);
// Whether process pid is in table, that is, still runs.
bool processListed(const QString &table, const QString &pid);
// Whether one of process pid's open files is device.
bool processHasOpen(const QString &table, const QString &pid, const QByteArray &device);
// The services running in table that are known to open USB-serial adapters as they appear.
QStringList runningPortGrabbers(const QString &table);
// Whether device is a USB-serial adapter, the kind those services take.
bool isUsbSerialAdapter(const QString &device);

// A lock file's owner and its first whole lines.
struct LockFileText {
    quint32 owner = 0;
    QString unread;          // why its content was not read, when it was not
    QList<QByteArray> lines; // whole lines only
};
// The lock file at path, when there is one: opened without following a link or waiting on a
// FIFO, read only when it is a regular file, and no further than 256 bytes.
std::optional<LockFileText> readLockFile(const QString &path);

// What stands at path, looked at without following a link and without opening it (a FIFO
// would hold the opener, a link to /dev/zero would feed it without end).
struct PathLook {
    bool exists = false;
    bool regular = false;
    QString kind; // "a FIFO", "a symbolic link", "a device", "a folder", "a socket", "a regular file"
    quint32 owner = 0;
};
PathLook lookWithoutOpening(const QString &path);

// This process's effective user.
quint32 effectiveUser();
// The login name of user uid, when the system knows one.
std::optional<QString> userName(quint32 uid);
// The group that owns the device.
QString deviceGroup(const QString &device);
// Whether this user may read and write the device.
bool mayReadAndWrite(const QString &device);

} // namespace mfd
