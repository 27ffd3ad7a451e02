#pragma once
// The three ways a PC reaches the unit, as the window's "Link type" offers them and mfd's --link
// names them. Each runs the port at its own baud rate, written here once.

#include <QString>
#include <QStringList>
#include <optional>

namespace mfd {

// In the order of the window's radio buttons.
enum class LinkType { Uart = 0, Bluetooth = 1, WiFi = 2 };

constexpr int baudRate(LinkType type) { return type == LinkType::WiFi ? 230400 : 921600; }
// The rate a link opens at until a link type says otherwise: the UART's.
inline constexpr int DefaultBaudRate = baudRate(LinkType::Uart);

// "uart", "bluetooth", "wifi", as --link takes them.
inline QStringList linkTypeNames() { return {QStringLiteral("uart"), QStringLiteral("bluetooth"), QStringLiteral("wifi")}; }
inline QString linkTypeName(LinkType type) { return linkTypeNames().at(int(type)); }
inline std::optional<LinkType> linkTypeNamed(const QString &name)
{
    const qsizetype i = linkTypeNames().indexOf(name);
    return i < 0 ? std::nullopt : std::optional(LinkType(i));
}

} // namespace mfd
