#pragma once
// A port name that reaches the unit over the network rather than a serial device: the unit's WiFi
// link is a WiFi-to-serial bridge (ser2net and its kind), reached as
//   socket://HOST:PORT   the bridge passes bytes as they are;
//   rfc2217://HOST:PORT  the bridge speaks telnet with the COM-PORT option, so the link sets
//                        the far port's baud rate, framing and modem lines itself.
// HOST is a name, an IPv4 address or an IPv6 address in brackets (socket://[::1]:2000).

#include <QString>
#include <optional>

namespace mfd {

struct LinkAddress {
    enum class Scheme { Socket, Rfc2217 };
    Scheme scheme = Scheme::Socket;
    QString host; // without the brackets of an IPv6 literal
    quint16 port = 0;
};

// An address, or why the text is none: a message that names the text as plain text.
struct ParsedLinkAddress {
    std::optional<LinkAddress> address;
    QString error;
};

// Whether a port name is meant as a network address (it has a scheme, "name://"), so that a
// malformed one is told as such rather than tried as a device path.
bool isLinkAddress(const QString &portName);

ParsedLinkAddress parseLinkAddress(const QString &text);

// For a port name that is no device but reads as HOST:PORT without its scheme, the addresses it
// was likely meant as ("for a network bridge, write socket://... or rfc2217://..."); else empty.
QString schemelessAddressHint(const QString &portName);

} // namespace mfd
