#include "app/port_chooser.h"
#include "common/announce_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSerialPortInfo>
#include <QSet>

#include <sys/stat.h>

namespace mfd {

namespace {

QStringList systemSerialPorts()
{
    QStringList ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        ports << info.systemLocation();
    return ports;
}

std::function<QStringList()> &systemPorts()
{
    static std::function<QStringList()> source = systemSerialPorts;
    return source;
}

// A unit killed outright leaves its link behind, and the kernel soon hands the same
// pseudo-terminal number to another program. Such a link is older than the device it points
// to: the device was made after the link, so it is not the one that was announced.
bool linkOutlivedItsDevice(const QByteArray &link)
{
    struct stat l {};
    struct stat t {};
    if (::lstat(link.constData(), &l) != 0 || ::stat(link.constData(), &t) != 0)
        return true;
    const auto ns = [](const timespec &ts) { return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec; };
    return ns(t.st_ctim) > ns(l.st_mtim);
}

} // namespace

QString PortChooser::announceDir()
{
    return QFile::decodeName(QByteArray::fromStdString(ensureAnnounceDir().path));
}

void PortChooser::setSystemPorts(std::function<QStringList()> source)
{
    systemPorts() = source ? std::move(source) : systemSerialPorts;
}

QStringList PortChooser::listPorts(const QString &announced)
{
    QStringList ports;
    QSet<QString> seen;
    const auto add = [&](const QString &port) {
        if (!seen.contains(port)) {
            seen.insert(port);
            ports << port;
        }
    };
    if (!announced.isEmpty()) {
        const QFileInfoList links =
            QDir(announced).entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Time);
        for (const QFileInfo &link : links) {
            const QByteArray path = QFile::encodeName(link.filePath());
            // A link someone else put there could send every upload to a terminal of theirs.
            if (!isOwnLink(path.toStdString()) || linkOutlivedItsDevice(path))
                continue;
            const QString target = link.symLinkTarget();
            if (!target.isEmpty() && QFileInfo::exists(target))
                add(target);
        }
    }
    for (const QString &port : systemPorts()())
        add(port);
    return ports;
}

PortChooser::PortChooser(QWidget *parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    // /dev for adapters plugged in or out, /dev/pts for pseudo-terminals whose unit went away.
    watcher_.addPath(QStringLiteral("/dev"));
    if (QFileInfo::exists(QStringLiteral("/dev/pts")))
        watcher_.addPath(QStringLiteral("/dev/pts"));
    if (const QString announced = announceDir(); !announced.isEmpty())
        watcher_.addPath(announced);
    if (QFileInfo::exists(QStringLiteral("/dev/serial")))
        watcher_.addPath(QStringLiteral("/dev/serial"));
    rebuildTimer_.setSingleShot(true);
    rebuildTimer_.setInterval(RebuildDelayMs);
    connect(&rebuildTimer_, &QTimer::timeout, this, &PortChooser::rebuild);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
        if (!rebuildTimer_.isActive())
            rebuildTimer_.start();
    });
    connect(this, &QComboBox::activated, this, &PortChooser::commit);
    connect(lineEdit(), &QLineEdit::editingFinished, this, &PortChooser::commit);
    rebuild();
}

void PortChooser::rebuild()
{
    const QString kept = chosenPort();
    const QStringList ports = listPorts();
    QStringList shown;
    for (int i = 0; i < count(); ++i)
        shown << itemText(i);
    if (ports != shown) {
        const QSignalBlocker block(this);
        clear();
        addItems(ports);
        // A chosen port stays chosen, even one that has gone away for now or was typed in. A
        // listed one is also the current entry, so the keys and the drop-down step from it.
        if (const int listed = kept.isEmpty() ? -1 : findText(kept); listed >= 0)
            setCurrentIndex(listed);
        else if (!kept.isEmpty())
            setCurrentText(kept);
        else if (!ports.isEmpty())
            setCurrentIndex(0);
    }
    // The list may have put a port in view where there was none: that is the port Connect opens.
    // A path being typed is left alone until the user is done with it.
    if (chosenPort() != kept)
        commit();
}

void PortChooser::commit()
{
    const QString now = chosenPort();
    if (now == last_)
        return;
    last_ = now;
    emit portChosen(now);
}

} // namespace mfd
