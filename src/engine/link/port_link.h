#pragma once
// The link both front ends hold for whatever port the user named: a serial device, or a network
// address (socket://, rfc2217://) of a WiFi-to-serial bridge. The driver keeps one Link for the
// whole run while the user may switch between the two kinds in the chooser, so the kind is taken
// from the port name at each open().

#include "engine/link/link.h"
#include "engine/link/link_type.h"
#include "engine/link/network_link.h"
#include "engine/link/serial_link.h"

namespace mfd {

class PortLink : public Link {
public:
    PortLink();

    void open() override;
    void close() override { active_->close(); }
    bool isOpen() const override { return active_->isOpen(); }
    void setPortName(const QString &name) override;
    std::optional<QString> nameRefusal() const override;
    QString portName() const override { return name_; }
    void setBaudRate(int bps) override;
    int baudRate() const override { return baud_; }
    void clearBuffers() override { active_->clearBuffers(); }
    void clearInput() override { active_->clearInput(); }
    void writeByte(int value) override { active_->writeByte(value); }
    void write(const std::uint8_t *data, std::size_t count) override { active_->write(data, count); }
    void writeText(const QByteArray &text) override { active_->writeText(text); }
    void flush() override { active_->flush(); }
    void finishWriting(int maxMs) override { active_->finishWriting(maxMs); }
    void read(std::uint8_t *buffer, std::size_t count) override { active_->read(buffer, count); }
    std::size_t available() const override { return active_->available(); }
    std::uint32_t totalReceived() const override { return active_->totalReceived(); }
    std::optional<QString> takeFault() override { return active_->takeFault(); }

    // Whether the last open() (or the one under way) went over the network.
    bool overNetwork() const { return active_ == &network_; }

private:
    SerialLink serial_;
    NetworkLink network_;
    Link *active_ = &serial_;
    QString name_;
    int baud_ = DefaultBaudRate;
};

} // namespace mfd
