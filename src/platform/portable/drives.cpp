#include "platform/drives.h"

#include <QDir>
#include <QStorageInfo>
#include <QThread>

#include <algorithm>
#include <memory>

namespace mfd {

namespace {

QStringList volumeRoots()
{
    QStringList roots{QDir::rootPath()};
    QStringList others;
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        const QString root = volume.rootPath();
        if (volume.isValid() && volume.isReady() && root != QDir::rootPath() && !others.contains(root))
            others << root;
    }
    std::sort(others.begin(), others.end());
    return roots + others;
}

} // namespace

// QStorageInfo asks each volume for its sizes, which can hang on a stale network share: the
// asking runs on a thread of its own and the window keeps its list until the answer comes.
void listDrives(QObject *receiver, std::function<void(const QStringList &roots)> done)
{
    if (!receiver)
        return;
    done({QDir::rootPath()});
    auto found = std::make_shared<QStringList>();
    QThread *worker = QThread::create([found] { *found = volumeRoots(); });
    QObject::connect(worker, &QThread::finished, receiver, [found, done = std::move(done)] { done(*found); });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

} // namespace mfd
