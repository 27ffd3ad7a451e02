#pragma once
// What the serial and the network link share: the port's name and rate, the bytes received and
// held unread, the fault to tell, and what is written queued until flush() sends it in one go.

#include "engine/link/link.h"
#include "engine/link/link_type.h"
#include "engine/link/received_bytes.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <utility>

namespace mfd {

class QueuedLink : public Link {
public:
    void setPortName(const QString &name) override { name_ = name; }
    QString portName() const override { return name_; }
    int baudRate() const override { return baud_; }
    void writeByte(int value) override
    {
        const char c = static_cast<char>(value & 0xFF);
        queueOut(&c, 1);
    }
    void write(const std::uint8_t *data, std::size_t count) override
    {
        queueOut(reinterpret_cast<const char *>(data), static_cast<qsizetype>(count));
    }
    void writeText(const QByteArray &text) override { queueOut(text.constData(), text.size()); }
    void flush() override { writeOut(); }
    void read(std::uint8_t *buffer, std::size_t count) override { received_.read(buffer, count); }
    std::size_t available() const override { return received_.available(); }
    std::uint32_t totalReceived() const override { return received_.total(); }
    std::optional<QString> takeFault() override { return std::exchange(fault_, std::nullopt); }

    // Received bytes held unread at most, as the unit-side queue of a serial driver holds them.
    static constexpr qsizetype UnreadMax = ReceivedBytes::UnreadMax;

protected:
    // Keeps bytes to send until writeOut(), which hands them to the port or socket.
    virtual void queueOut(const char *data, qsizetype count) = 0;
    virtual void writeOut() = 0;

    QString name_;
    int baud_ = DefaultBaudRate;
    ReceivedBytes received_;
    std::optional<QString> fault_;
};

} // namespace mfd
