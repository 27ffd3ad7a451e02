/*
 * Converts between UTF-16 text and Windows-1251 bytes. Bytes below 0x80 map to themselves,
 * 0xC0..0xFF map to the contiguous range U+0410..U+044F, and 0x80..0xBF go through the Upper
 * table. byteFor inverts one character for toWindows1251, which gives up on the whole text at the
 * first character it cannot map. fromWindows1251 accepts every byte, so it never fails.
 */
#include "engine/base/code_page.h"

#include <array>
#include <cstdint>

namespace mfd {

namespace {

// Code points of bytes 0x80..0xBF; 0 where the byte has no character. 0xC0..0xFF are
// U+0410..U+044F in order.
constexpr std::array<char16_t, 64> Upper = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0000, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

// The byte for one UTF-16 unit, tried in order: ASCII, then the contiguous block (U+0416 gives
// 0xC0 + 6 = 0xC6), then a linear scan of the 64 Upper entries.
std::optional<std::uint8_t> byteFor(char16_t c)
{
    if (c < 0x80)
        return static_cast<std::uint8_t>(c);
    if (c >= 0x0410 && c <= 0x044F)
        return static_cast<std::uint8_t>(0xC0 + (c - 0x0410));
    // Zero entries are skipped so a table gap never matches; U+0000 is already taken by the ASCII
    // branch.
    for (std::size_t i = 0; i < Upper.size(); ++i)
        if (Upper[i] != 0 && Upper[i] == c)
            return static_cast<std::uint8_t>(0x80 + i);
    return std::nullopt;
}

} // namespace

std::optional<QByteArray> toWindows1251(const QString &text)
{
    QByteArray out;
    // One byte per UTF-16 unit, so the output is never longer than this.
    out.reserve(text.size());
    for (QChar qc : text) {
        // Halves of a surrogate pair fall outside every table entry, so such characters fail here.
        const auto b = byteFor(qc.unicode());
        if (!b)
            return std::nullopt;
        out.append(static_cast<char>(*b));
    }
    return out;
}

QString fromWindows1251(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const auto b = static_cast<std::uint8_t>(ch);
        if (b < 0x80)
            out.append(QChar(char16_t(b)));
        else if (b >= 0xC0)
            out.append(QChar(char16_t(0x0410 + (b - 0xC0))));
        else
            out.append(QChar(Upper[b - 0x80] != 0 ? Upper[b - 0x80] : char16_t(0xFFFD)));
    }
    return out;
}

} // namespace mfd
