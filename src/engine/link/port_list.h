#pragma once
// The serial ports a user can pick: the simulated units' links this user announced, newest
// first, then the system's ports. Shared by the window's chooser and the command line.

#include <QString>
#include <QStringList>
#include <functional>

namespace mfd {

// The private folder where simulated units announce their ports, made if missing; empty when no
// private folder could be had.
QString announcedPortsDir();

// Each port once, announced ones first; a link someone else put in the folder is never listed.
QStringList listPorts(const QString &announced = announcedPortsDir());

// The ports simulated units of this user's announce now, newest first.
QStringList announcedPorts(const QString &announced = announcedPortsDir());

// Why port must not be opened, or empty when it may be: a pseudo-terminal that no simulated unit
// announces now and that the user did not name. The kernel hands a freed pseudo-terminal's number
// to the next program that asks, so a unit's old port may be another program's terminal by now.
QString unannouncedTerminalRefusal(const QString &port, bool namedByUser, const QString &announced = announcedPortsDir());

// Tests put a list of their own in place of the system's ports; an empty function restores it.
void setSystemPortSource(std::function<QStringList()> source);

} // namespace mfd
