#pragma once
// The link on a real serial port (USB-UART cable, Bluetooth serial, WiFi bridge, or a
// pseudo-terminal): 8 data bits, no parity, 2 stop bits, no flow control, DTR and RTS on.

#include "engine/link/queued_link.h"
#include "engine/link/link_type.h"
#include "engine/link/received_bytes.h"

#include <QObject>
#include <QSerialPort>

namespace mfd {

class SerialLink : public QObject, public QueuedLink {
    Q_OBJECT
public:
    explicit SerialLink(QObject *parent = nullptr);
    ~SerialLink() override;

    void open() override;
    void close() override;
    bool isOpen() const override { return port_.isOpen(); }
    void setBaudRate(int bps) override;
    void clearBuffers() override;
    void clearInput() override;
    void finishWriting(int maxMs) override;

    // Whether the driver took the request for low-latency mode at the last open (USB-serial
    // chips otherwise hold replies back for their latency timer, 16 ms by default on Linux).
    bool lowLatency() const { return lowLatency_; }
    // Asks the tty driver behind fd for low-latency mode; false where it has none (a
    // pseudo-terminal, most Bluetooth and network bridges) or the platform cannot ask, which is
    // no fault.
    static bool requestLowLatency(int fd);

    // Why a port cannot be opened, in words a Linux user can act on.
    static QString describeOpenError(const QString &portName, QSerialPort::SerialPortError error,
                                     const QString &systemText);

signals:
    // Bytes sent since the last return to the event loop went to the port.
    void wrote();

private:
    void pull();
    void onError(QSerialPort::SerialPortError error);
    void queueOut(const char *data, qsizetype count) override;
    void writeOut() override;

    QSerialPort port_;
    bool lowLatency_ = false;
    // What the steps send in one pass leaves in one write, at the driver's flush after the step
    // or else when control returns to the event loop: a frame sent byte by byte would otherwise
    // cost a write, a wake-up of the unit's side and, on a USB adapter, a transfer for every byte.
    QByteArray out_;
};

} // namespace mfd
