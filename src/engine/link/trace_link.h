#pragma once
// The link the driver traces a pass through: what the steps sent and took, noted in order for the
// wire trace (engine/unit/trace.h says it in words).

#include "engine/link/link.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace mfd {

// Which way bytes went on the link.
enum class Direction { ToUnit, FromUnit };

// A link that forwards every call to the one it wraps and notes the bytes sent and taken, in
// order, one run per change of direction. The driver hands it to the steps only in passes it
// traces, so an untraced pass costs nothing here.
class TraceLink : public Link {
public:
    struct Run {
        Direction direction;
        std::vector<std::uint8_t> bytes;
    };

    explicit TraceLink(Link &inner) : inner_(inner) {}

    // Forgets what was noted.
    void begin() { runs_.clear(); }
    const std::vector<Run> &runs() const { return runs_; }

    void open() override { inner_.open(); }
    void close() override { inner_.close(); }
    bool isOpen() const override { return inner_.isOpen(); }
    void setPortName(const QString &name) override { inner_.setPortName(name); }
    QString portName() const override { return inner_.portName(); }
    void setBaudRate(int bitsPerSecond) override { inner_.setBaudRate(bitsPerSecond); }
    int baudRate() const override { return inner_.baudRate(); }
    void clearBuffers() override { inner_.clearBuffers(); }
    void clearInput() override { inner_.clearInput(); }
    void writeByte(int value) override;
    void write(const std::uint8_t *data, std::size_t count) override;
    void writeText(const QByteArray &text) override;
    void flush() override { inner_.flush(); }
    void finishWriting(int maxMs) override { inner_.finishWriting(maxMs); }
    void read(std::uint8_t *buffer, std::size_t count) override;
    std::size_t available() const override { return inner_.available(); }
    std::uint32_t totalReceived() const override { return inner_.totalReceived(); }
    std::optional<QString> takeFault() override { return inner_.takeFault(); }

private:
    void note(Direction direction, const std::uint8_t *bytes, std::size_t count);

    Link &inner_;
    std::vector<Run> runs_;
};

} // namespace mfd
