#include "app/port_chooser.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSerialPortInfo>

#include <algorithm>
#include <sys/stat.h>

namespace mfd {

QString PortChooser::announceDir() { return QStringLiteral("/tmp/mfd-virtual-ports"); }

// A unit killed outright leaves its link behind, and the kernel soon hands the same
// pseudo-terminal number to another program. Such a link is older than the device it points
// to: the device was made after the link, so it is not the one that was announced.
static bool linkOutlivedItsDevice(const QString &link)
{
    struct stat l {};
    struct stat t {};
    const QByteArray path = QFile::encodeName(link);
    if (::lstat(path.constData(), &l) != 0 || ::stat(path.constData(), &t) != 0)
        return true;
    const auto ns = [](const timespec &ts) { return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec; };
    return ns(t.st_ctim) > ns(l.st_mtim);
}

QStringList PortChooser::listPorts(const QString &announced)
{
    QStringList ports;
    QDir dir(announced);
    QFileInfoList links = dir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Time);
    for (const QFileInfo &link : links) {
        const QString target = link.symLinkTarget();
        if (!target.isEmpty() && QFileInfo::exists(target) && !linkOutlivedItsDevice(link.filePath())
            && !ports.contains(target))
            ports << target;
    }
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        if (!ports.contains(info.systemLocation()))
            ports << info.systemLocation();
    return ports;
}

PortChooser::PortChooser(QWidget *parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    QDir().mkpath(announceDir());
    ::chmod(announceDir().toLocal8Bit().constData(), 01777);
    // /dev for adapters plugged in or out, /dev/pts for pseudo-terminals whose unit went away.
    watcher_.addPath(QStringLiteral("/dev"));
    if (QFileInfo::exists(QStringLiteral("/dev/pts")))
        watcher_.addPath(QStringLiteral("/dev/pts"));
    watcher_.addPath(announceDir());
    if (QFileInfo::exists(QStringLiteral("/dev/serial")))
        watcher_.addPath(QStringLiteral("/dev/serial"));
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &PortChooser::rebuild);
    connect(this, &QComboBox::activated, this, &PortChooser::choose);
    connect(lineEdit(), &QLineEdit::editingFinished, this, &PortChooser::choose);
    rebuild();
    last_ = chosenPort();
}

void PortChooser::rebuild()
{
    const QString kept = chosenPort();
    const QStringList ports = listPorts();
    QStringList shown;
    for (int i = 0; i < count(); ++i)
        shown << itemText(i);
    if (ports == shown)
        return;
    const QSignalBlocker block(this);
    clear();
    addItems(ports);
    // A chosen port stays chosen, even one that has gone away for now or was typed in.
    if (!kept.isEmpty())
        setCurrentText(kept);
    else if (!ports.isEmpty())
        setCurrentIndex(0);
}

void PortChooser::choose()
{
    const QString now = chosenPort();
    if (now == last_)
        return;
    last_ = now;
    emit portChosen(now);
}

} // namespace mfd
