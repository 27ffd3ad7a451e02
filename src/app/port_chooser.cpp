#include "app/port_chooser.h"
#include "engine/link_address.h"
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
    QStringList ports = addresses_;
    for (const QString &port : listPorts())
        if (!ports.contains(port))
            ports << port;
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
    // A well-formed address is kept for the run; a mistyped one is left in the field to be put
    // right, and Connect says what is wrong with it.
    if (isLinkAddress(now) && parseLinkAddress(now).address && addresses_.value(0) != now) {
        addresses_.removeAll(now);
        addresses_.prepend(now);
        rebuild();
    }
    emit portChosen(now);
}

} // namespace mfd
