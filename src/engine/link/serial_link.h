#pragma once
// The link on a real serial port (USB-UART cable, Bluetooth serial, WiFi bridge, or a
// pseudo-terminal): 8 data bits, no parity, 2 stop bits, no flow control, DTR and RTS on.

#include "engine/link/link.h"
#include "engine/link/link_type.h"
#include "engine/link/received_bytes.h"

#include <QObject>
#include <QSerialPort>

namespace mfd {

class SerialLink : public QObject, public Link {
    Q_OBJECT
public:
    explicit SerialLink(QObject *parent = nullptr);
    ~SerialLink() override;

    void open() override;
    void close() override;
    bool isOpen() const override { return port_.isOpen(); }
    void setPortName(const QString &name) override { name_ = name; }
    QString portName() const override { return name_; }
    void setBaudRate(int bps) override;
    int baudRate() const override { return baud_; }
    void clearBuffers() override;
    void clearInput() override;
    void writeByte(int value) override;
    void write(const std::uint8_t *data, std::size_t count) override;
    void writeText(const QByteArray &text) override;
    void flush() override { writeOut(); }
    void finishWriting(int maxMs) override;
    void read(std::uint8_t *buffer, std::size_t count) override { received_.read(buffer, count); }
    std::size_t available() const override { return received_.available(); }
    std::uint32_t totalReceived() const override { return received_.total(); }
    std::optional<QString> takeFault() override;

    // Received bytes held unread at most, as the unit-side queue of a serial driver holds them.
    static constexpr qsizetype UnreadMax = ReceivedBytes::UnreadMax;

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
    void queueOut(const char *data, qsizetype count);
    void writeOut();

    QSerialPort port_;
    QString name_;
    int baud_ = DefaultBaudRate;
    ReceivedBytes received_;
    std::optional<QString> fault_;
    bool lowLatency_ = false;
    // What the steps send in one pass leaves in one write, at the driver's flush after the step
    // or else when control returns to the event loop: a frame sent byte by byte would otherwise
    // cost a write, a wake-up of the unit's side and, on a USB adapter, a transfer for every byte.
    QByteArray out_;
};

} // namespace mfd
