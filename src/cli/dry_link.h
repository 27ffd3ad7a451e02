#pragma once
// The link of `mfd --dry-run`: no port is opened and nothing leaves the PC. Every frame the
// session sends is taken whole and answered at once as a unit that takes everything would
// answer it, so the engine goes through every step it would take with a unit, and the trace shows
// every frame it would send: records read as zeros, the largest disks and card the unit can
// report, every acknowledgement with the block's own checksum.

#include "engine/link/link.h"
#include "engine/link/link_address.h"

#include <vector>

namespace mfd::cli {

class DryLink : public Link {
public:
    void open() override { open_ = true, received_.clear(), unread_ = 0, total_ = 0; }
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }
    // A malformed network address is refused as the real link would refuse it.
    void setPortName(const QString &name) override
    {
        name_ = name;
        refusal_ = isLinkAddress(name) ? parseLinkAddress(name).error : QString();
    }
    std::optional<QString> nameRefusal() const override { return refusal_.isEmpty() ? std::nullopt : std::optional(refusal_); }
    QString portName() const override { return name_; }
    void setBaudRate(int bitsPerSecond) override { baud_ = bitsPerSecond; }
    int baudRate() const override { return baud_; }
    void clearBuffers() override { clearInput(), sent_.clear(); }
    void clearInput() override { received_.clear(), unread_ = 0; }
    void writeByte(int value) override;
    void write(const std::uint8_t *data, std::size_t count) override;
    void writeText(const QByteArray &text) override;
    void read(std::uint8_t *buffer, std::size_t count) override;
    std::size_t available() const override { return received_.size() - unread_; }
    std::uint32_t totalReceived() const override { return total_; }
    std::optional<QString> takeFault() override { return std::nullopt; }

private:
    // Answers the frames that sent_ holds whole.
    void answerWholeFrames();
    void answer(const std::vector<std::uint8_t> &bytes);

    bool open_ = false;
    QString refusal_;
    QString name_;
    int baud_ = 0;
    std::vector<std::uint8_t> sent_;     // bytes of a frame not yet whole
    std::vector<std::uint8_t> received_; // answers, read from unread_ on
    std::size_t unread_ = 0;
    std::uint32_t total_ = 0;
};

} // namespace mfd::cli
