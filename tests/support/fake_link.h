#pragma once
// A link for tests: records what the driver does and sends, and lets a test deliver reply bytes.

#include "engine/link/link.h"

#include <QStringList>
#include <deque>
#include <vector>

namespace mfd {

class FakeLink : public Link {
public:
    // --- what the test controls
    // Number of coming open() calls that fail; -1 fails every one.
    int failOpens = 0;
    QString openError = QStringLiteral("could not open port");
    void deliver(const QByteArray &bytes);
    void deliver(std::initializer_list<int> bytes);
    void setTotalReceived(std::uint32_t total) { total_ = total; }
    void injectFault(const QString &message);

    // --- what the test reads back
    std::vector<std::uint8_t> sent;      // every byte sent, in order
    std::size_t written = 0;             // how many of them the link has handed to the port:
                                         // flush, a purge, a speed change, an open or close
    QStringList ops;                     // "open", "close", "baud 921600", "clearBuffers", "clearInput",
                                         // "char A6", "data 1024", "string 5"
    int opens = 0;
    QByteArray sentBytes() const { return QByteArray(reinterpret_cast<const char *>(sent.data()), int(sent.size())); }
    void clearRecord() { sent.clear(); ops.clear(); written = 0; }

    // --- Link
    void open() override;
    void close() override;
    bool isOpen() const override { return active_; }
    void setPortName(const QString &name) override { port_ = name; }
    QString portName() const override { return port_; }
    void setBaudRate(int bps) override;
    int baudRate() const override { return baud_; }
    void clearBuffers() override;
    void clearInput() override;
    void writeByte(int value) override;
    void write(const std::uint8_t *data, std::size_t count) override;
    void writeText(const QByteArray &text) override;
    void flush() override { written = sent.size(); }
    void read(std::uint8_t *buffer, std::size_t count) override;
    std::size_t available() const override { return rx_.size(); }
    std::uint32_t totalReceived() const override { return total_; }
    std::optional<QString> takeFault() override;

private:
    QString port_;
    bool active_ = false;
    int baud_ = 0;
    std::uint32_t total_ = 0;
    std::deque<std::uint8_t> rx_;
    std::optional<QString> fault_;
};

} // namespace mfd
