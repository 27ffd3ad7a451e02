#pragma once
// The port chooser: the system's serial ports by device path, plus virtual ports that a
// simulated unit announces, rebuilt when devices come and go. A path can also be typed in
// (a socat pseudo-terminal, /dev/rfcomm0, a /dev/serial/by-id link), or a WiFi bridge's network
// address (socket://HOST:PORT, rfc2217://HOST:PORT); the addresses chosen in this run stay at the
// top of the list, the last one first. A chosen port that leaves the list stays chosen only when
// the user typed it in.

#include "engine/base/durations.h"

#include "platform/serial_ports.h"

#include <QComboBox>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace mfd {

class PortChooser : public QComboBox {
    Q_OBJECT
public:
    // Where simulated units leave a link to their pseudo-terminal: a folder of this user's that
    // nobody else can write to; empty when none could be had.
    static QString announceDir();

    explicit PortChooser(QWidget *parent = nullptr);

    // The ports found now: announced virtual ports first (newest first), then the system's.
    // Only links this user made are taken from the announce folder.
    static QStringList listPorts(const QString &announced = announceDir());
    // Where the system's serial ports come from; tests put a fixed list in its place.
    static void setSystemPorts(std::function<QStringList()> source);

    // Rebuilds the list (this run's addresses, then the ports found), keeping the chosen port
    // while it is listed or was typed in; otherwise the first port listed is chosen.
    void rebuild();
    QString chosenPort() const { return currentText().trimmed(); }
    // Makes the port shown the chosen one, raising portChosen when it changed: a typed path
    // counts even before Return or a focus change.
    void commit();
    // Chooses port as if the user had typed it (mfd-shell --port, MFD_PORT): it stays chosen
    // when the list does not have it.
    void choose(const QString &port);
    // Why Connect must not open port, or empty when it may: a pseudo-terminal that no simulated
    // unit announces now and that was not typed in this run.
    QString openRefusal(const QString &port) const;

    // Changes in /dev come in bursts (a program opening pseudo-terminals in a loop, a hub of
    // adapters): they are merged into one rebuild this long after the first.
    static constexpr int RebuildDelayMs = DefaultDurations.portListRebuildMs;

signals:
    // The port shown changed, by the user or because the list was rebuilt.
    void portChosen(const QString &path);

private:
    PortWatcher watcher_;
    QTimer rebuildTimer_;
    QString last_;
    QStringList addresses_;
    // What the user's keys (typing, pasting) last made of the field, and every port of theirs
    // committed in this run.
    QString keyed_;
    QSet<QString> typed_;
};

} // namespace mfd
