#pragma once
// What the system knows of serial ports beyond Qt Serial Port's list: the folder where simulated
// units announce theirs, stable names for adapters, ports coming and going, low-latency mode and
// a write that does not wait.

#include <QMap>
#include <QObject>
#include <QString>
#include <memory>

namespace mfd {

// The private folder where simulated units announce their ports, made if missing; empty when no
// private folder could be had.
QString announcedPortsFolder();

// Whether the link at linkPath, in the announce folder, is one this user made and still leads to
// the device it was made for.
bool isAnnouncedLink(const QString &linkPath);

// Each port's stable name where the system gives one (/dev/serial/by-id/...), by the device it
// names.
QMap<QString, QString> serialPortIds();

// Asks the tty driver behind the port's handle for low-latency mode; false where it has none (a
// pseudo-terminal, most Bluetooth and network bridges) or the platform cannot ask, which is no fault.
bool requestLowLatency(qintptr handle);

// Writes what the port's handle takes now, without waiting, and returns how many bytes that was;
// the caller hands the rest to Qt Serial Port. 0 where the platform leaves every write to Qt.
qsizetype writeNow(qintptr handle, const char *data, qsizetype count);

// Tells when serial ports may have appeared or vanished, or the announce folder changed.
class PortWatcher : public QObject {
    Q_OBJECT
public:
    explicit PortWatcher(QObject *parent = nullptr);
    ~PortWatcher() override;

    // Starts watching the system's ports and announced, the announce folder (when not empty).
    void start(const QString &announced);

signals:
    void changed();

private:
    struct Watch;
    std::unique_ptr<Watch> watch_;
};

} // namespace mfd
