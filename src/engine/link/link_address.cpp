#include "engine/link/link_address.h"
#include "engine/base/plain_text.h"

#include <QHostAddress>

namespace mfd {

namespace {

const QString Form = QStringLiteral("socket://HOST:PORT or rfc2217://HOST:PORT");

ParsedLinkAddress failed(const QString &text, const QString &why)
{
    return {std::nullopt, QStringLiteral("%1 is no network address: %2").arg(quotedValue(text), why)};
}

// Letters, digits, '-', '.' and '_' (some local names have one): anything else in a host, a '/'
// or an '@' or a blank, means the address was mistyped.
bool plainHostName(const QString &host)
{
    // isLetterOrNumber accepts any Unicode letter or digit, so non-ASCII names pass this check.
    for (const QChar c : host)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char('_')))
            return false;
    return true;
}

} // namespace

bool isLinkAddress(const QString &portName) { return portName.contains(QLatin1String("://")); }

ParsedLinkAddress parseLinkAddress(const QString &text)
{
    const qsizetype schemeEnd = text.indexOf(QLatin1String("://"));
    if (schemeEnd < 0)
        return failed(text, QStringLiteral("write it as %1").arg(Form));
    // The scheme is matched without regard to case, and the error shows it as it was typed.
    const QString scheme = text.left(schemeEnd).toLower();
    LinkAddress a;
    if (scheme == QLatin1String("socket"))
        a.scheme = LinkAddress::Scheme::Socket;
    else if (scheme == QLatin1String("rfc2217"))
        a.scheme = LinkAddress::Scheme::Rfc2217;
    else
        return failed(text, QStringLiteral("the link knows socket:// (bytes as they are) and rfc2217:// (a telnet "
                                           "COM-PORT bridge), not %1://")
                                .arg(plainText(text.left(schemeEnd))));

    const QString rest = text.mid(schemeEnd + 3);
    QString portText;
    if (rest.startsWith(QLatin1Char('['))) {
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        if (close < 0)
            return failed(text, QStringLiteral("the IPv6 address has no closing ']'"));
        // The host is kept without its brackets and must parse as IPv6: "[::1]:2000" gives host
        // "::1" and port text "2000".
        a.host = rest.mid(1, close - 1);
        if (QHostAddress(a.host).protocol() != QAbstractSocket::IPv6Protocol)
            return failed(text, QStringLiteral("brackets hold an IPv6 address, not %1").arg(quotedValue(a.host)));
        const QString after = rest.mid(close + 1);
        if (!after.startsWith(QLatin1Char(':')))
            return failed(text, QStringLiteral("no port after the host: write it as %1").arg(Form));
        portText = after.mid(1);
    } else {
        // The last colon splits the host from the port: "bridge:2000" gives "bridge" and "2000",
        // while "::1:2000" leaves a colon in the host and is refused.
        const qsizetype colon = rest.lastIndexOf(QLatin1Char(':'));
        if (colon < 0)
            return failed(text, QStringLiteral("no port after the host: write it as %1").arg(Form));
        a.host = rest.left(colon);
        portText = rest.mid(colon + 1);
        if (a.host.contains(QLatin1Char(':')))
            return failed(text, QStringLiteral("an IPv6 address goes in brackets, as in socket://[::1]:2000"));
        // An empty host is let through here so that the message below names what is missing.
        if (!a.host.isEmpty() && !plainHostName(a.host))
            return failed(text, QStringLiteral("%1 is no host name").arg(quotedValue(a.host)));
    }
    if (a.host.isEmpty())
        return failed(text, QStringLiteral("no host before the port: write it as %1").arg(Form));
    if (portText.isEmpty())
        return failed(text, QStringLiteral("no port after the host: write it as %1").arg(Form));
    bool digits = true;
    // Only digits are accepted, so a sign, a blank or a hex form is refused before conversion.
    for (const QChar c : portText)
        digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (!digits)
        return failed(text, QStringLiteral("the port must be a number 1..65535, not %1").arg(quotedValue(portText)));
    // More than five digits counts as 65536, which is out of range however toUInt would read it:
    // "1234567" is refused.
    const uint port = portText.size() > 5 ? 65536 : portText.toUInt();
    // Zero is refused as well; the text is all digits by now, so it is shown without quotes.
    if (port == 0 || port > 65535)
        return failed(text, QStringLiteral("the port must be a number 1..65535, not %1").arg(portText));
    a.port = quint16(port);
    return {a, QString()};
}

QString schemelessAddressHint(const QString &portName)
{
    // A name that already has a scheme gets no hint. Otherwise the name must parse with both
    // schemes: "/dev/ttyUSB0" has no colon and "name" has no port, so neither gets a hint, while
    // "bridge.local:2000" does.
    if (isLinkAddress(portName))
        return {};
    // A device path has a '/' and never parses as a host; a name without a port does not either.
    for (const char *scheme : {"socket://", "rfc2217://"})
        if (!parseLinkAddress(QLatin1String(scheme) + portName).address)
            return {};
    const QString shown = plainText(portName);
    return QStringLiteral("for a network bridge, write socket://%1 or rfc2217://%1").arg(shown);
}

} // namespace mfd
