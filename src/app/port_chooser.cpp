#include "app/port_chooser.h"
#include "engine/link/link_address.h"
#include "engine/link/port_list.h"

#include <QLineEdit>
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
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString &text) { keyed_ = text.trimmed(); });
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
    // A port that left the list stays chosen only when the user typed it (a socat terminal, a
    // by-id link) or is typing it. Any other is dropped: a simulated unit's pseudo-terminal that
    // went away can come back as another program's terminal under the same name.
    const bool keep = !kept.isEmpty() && (ports.contains(kept) || typed_.contains(kept) || kept == keyed_);
    if (ports != shown || (!kept.isEmpty() && !keep)) {
        const QSignalBlocker block(this);
        if (ports != shown) {
            clear();
            addItems(ports);
        }
        // A listed port is also the current entry, so the keys and the drop-down step from it.
        if (const int listed = keep ? findText(kept) : -1; listed >= 0)
            setCurrentIndex(listed);
        else if (keep)
            setEditText(kept);
        else if (!ports.isEmpty())
            setCurrentIndex(0);
        else
            setEditText(QString());
    }
    // The list may have put another port in view: that is the port Connect opens. A path being
    // typed is left alone until the user is done with it.
    if (chosenPort() != kept)
        commit();
}

void PortChooser::commit()
{
    const QString now = chosenPort();
    // Typed counts even for a path the list also has: it stays when the list loses it.
    if (!now.isEmpty() && now == keyed_)
        typed_.insert(now);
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

void PortChooser::choose(const QString &port)
{
    keyed_ = port.trimmed();
    if (const int listed = findText(keyed_); listed >= 0)
        setCurrentIndex(listed);
    else
        setEditText(keyed_);
    commit();
}

QString PortChooser::openRefusal(const QString &port) const
{
    return unannouncedTerminalRefusal(port, typed_.contains(port), announceDir());
}

} // namespace mfd
