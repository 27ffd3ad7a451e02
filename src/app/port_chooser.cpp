#include "app/port_chooser.h"
#include "engine/port_list.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSerialPortInfo>
#include <QSet>

namespace mfd {

QString PortChooser::announceDir() { return announcedPortsDir(); }

void PortChooser::setSystemPorts(std::function<QStringList()> source) { setSystemPortSource(std::move(source)); }

QStringList PortChooser::listPorts(const QString &announced) { return mfd::listPorts(announced); }

PortChooser::PortChooser(QWidget *parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    watcher_.start(announceDir());
    rebuildTimer_.setSingleShot(true);
    rebuildTimer_.setInterval(RebuildDelayMs);
    connect(&rebuildTimer_, &QTimer::timeout, this, &PortChooser::rebuild);
    connect(&watcher_, &PortWatcher::changed, this, [this] {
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
