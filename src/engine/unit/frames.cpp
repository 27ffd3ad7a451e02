/*
 * Builds the byte frames of SD file and flash image transfers and sends them over a Link. Each
 * frame is a lead byte, a second byte and an optional body. For SD frames the second byte is the
 * body's length, and for image blocks it is 0x00. sdBlockLength and fillImageBlock cut a file into
 * pieces by position, and sendTransferFrame writes a frame's head byte by byte and its body in one
 * call.
 */
#include "engine/unit/frames.h"
#include "engine/base/code_page.h"
#include "engine/link/link.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace mfd {

namespace {
// Lead byte, second byte, then the body.
template <typename It>
std::vector<std::uint8_t> frameOf(std::uint8_t lead, std::uint8_t second, It first, It last)
{
    std::vector<std::uint8_t> f;
    f.reserve(2 + static_cast<std::size_t>(std::distance(first, last)));
    f.push_back(lead);
    f.push_back(second);
    for (; first != last; ++first)
        f.push_back(static_cast<std::uint8_t>(*first));
    return f;
}
} // namespace

std::optional<QByteArray> sdPathBytes(const QString &devicePath)
{
    // The length is counted in QString characters before encoding, because the start frame's
    // single length byte holds at most 255.
    if (devicePath.size() > SdPathMax)
        return std::nullopt;
    return toWindows1251(devicePath);
}

std::vector<std::uint8_t> sdStartFrame(const QByteArray &pathBytes)
{
    // The second byte is the path's byte count, so the path must come from sdPathBytes to stay
    // within one byte.
    return frameOf(lead::SdStart, static_cast<std::uint8_t>(pathBytes.size()), pathBytes.begin(), pathBytes.end());
}

std::vector<std::uint8_t> sdDataFrame(const std::uint8_t *data, std::size_t n)
{
    return frameOf(lead::SdData, static_cast<std::uint8_t>(n), data, data + n);
}

std::vector<std::uint8_t> sdEndFrame() { return {lead::SdEnd, 0x00}; }

std::size_t sdBlockLength(qint64 size, qint64 pos)
{
    // With a size of 600 and a position of 500 this gives 100, and a position at or past the end
    // gives 0 instead of a negative count.
    return static_cast<std::size_t>(std::clamp<qint64>(size - pos, 0, SdBlockMax));
}

std::vector<std::uint8_t> imageStartFrame(std::uint8_t disk) { return {lead::ImageStart, 0x01, disk}; }

std::vector<std::uint8_t> imageBlockFrame(const std::array<std::uint8_t, ImageBlockSize> &block)
{
    return frameOf(lead::ImageBlock, 0x00, block.begin(), block.end());
}

std::size_t fillImageBlock(std::array<std::uint8_t, ImageBlockSize> &block, const QByteArray &data, qint64 pos)
{
    // This uses the same clamp as sdBlockLength: with 1500 bytes and a position of 1024 it takes
    // 476 bytes, and the other 548 are zeroed.
    const auto m = static_cast<std::size_t>(std::clamp<qint64>(data.size() - pos, 0, ImageBlockSize));
    if (m > 0)
        std::memcpy(block.data(), data.constData() + pos, m);
    std::fill(block.begin() + static_cast<std::ptrdiff_t>(m), block.end(), std::uint8_t{0});
    return m;
}

void sendTransferFrame(Link &link, const std::vector<std::uint8_t> &frame, FrameBody body)
{
    // With FrameBody::None the whole frame is the head. Otherwise the head is the lead and the
    // second byte, and min covers a frame shorter than two bytes.
    const std::size_t head = body == FrameBody::None ? frame.size() : std::min<std::size_t>(2, frame.size());
    for (std::size_t i = 0; i < head; ++i)
        link.writeByte(frame[i]);
    // A frame with a body still sends it when n is 0, as one empty write.
    const std::size_t n = frame.size() - head;
    if (body == FrameBody::None)
        return;
    if (body == FrameBody::Path)
        link.writeText(QByteArray(reinterpret_cast<const char *>(frame.data() + head), qsizetype(n)));
    else
        link.write(frame.data() + head, n);
}

} // namespace mfd
