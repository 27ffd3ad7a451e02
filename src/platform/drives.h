#pragma once
// The volumes a user picks a folder from: the root first, then the others by path.

#include <QObject>
#include <QStringList>
#include <functional>

namespace mfd {

// Finds the mounted volumes and hands their root folders to done, on receiver's thread. Done is
// not called when receiver has gone by then. Where looking at a volume could hang on a stale
// network share, done is called at once with the root alone, and again later, once the looking,
// done off the receiver's thread, has found the rest.
void listDrives(QObject *receiver, std::function<void(const QStringList &roots)> done);

} // namespace mfd
