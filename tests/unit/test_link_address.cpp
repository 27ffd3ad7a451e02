// Network addresses typed as a port: what opens a bridge, and what is told to the user instead.
#include "engine/link/link_address.h"

#include <QtTest>

using namespace mfd;

class TestLinkAddress : public QObject {
    Q_OBJECT
private slots:
    void parses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("address");  // meant as an address (a scheme), not a device path
        QTest::addColumn<QString>("scheme"); // "socket", "rfc2217", or empty when it is refused
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("error"); // part of the message when refused

        // An accepted address gives its scheme, its host without brackets and its port.
        QTest::newRow("socket, IPv4") << "socket://127.0.0.1:2000" << true << "socket" << "127.0.0.1" << 2000 << "";
        QTest::newRow("rfc2217, name") << "rfc2217://bridge.local:3333" << true << "rfc2217" << "bridge.local" << 3333 << "";
        // The scheme is matched in any case and reported in lower case.
        QTest::newRow("scheme in capitals") << "RFC2217://esp-link:23" << true << "rfc2217" << "esp-link" << 23 << "";
        QTest::newRow("IPv6 in brackets") << "socket://[::1]:2000" << true << "socket" << "::1" << 2000 << "";
        // Ports 1 and 65535 are both accepted, so the range is inclusive at each end.
        QTest::newRow("highest port") << "socket://h:65535" << true << "socket" << "h" << 65535 << "";
        QTest::newRow("lowest port") << "socket://h:1" << true << "socket" << "h" << 1 << "";

        // A device path is not meant as an address, yet parsing it is still refused, with a hint
        // at the expected form.
        QTest::newRow("device path") << "/dev/ttyUSB0" << false << "" << "" << 0 << "write it as socket://HOST:PORT";
        QTest::newRow("no port") << "socket://127.0.0.1" << true << "" << "" << 0 << "no port after the host";
        QTest::newRow("colon, no port") << "socket://127.0.0.1:" << true << "" << "" << 0 << "no port after the host";
        // A number out of range is quoted as written: 0, 65536, and 99999999999, which is too
        // large even for an int, all appear as typed.
        QTest::newRow("port 0") << "socket://127.0.0.1:0" << true << "" << "" << 0 << "a number 1..65535, not 0";
        QTest::newRow("port too large") << "socket://127.0.0.1:65536" << true << "" << "" << 0 << "a number 1..65535, not 65536";
        QTest::newRow("port far too large") << "socket://h:99999999999" << true << "" << "" << 0 << "a number 1..65535, not 99999999999";
        // Text that is no number is shown in quotes, and so is "-1".
        QTest::newRow("port a word") << "socket://h:telnet" << true << "" << "" << 0 << "a number 1..65535, not 'telnet'";
        QTest::newRow("negative port") << "socket://h:-1" << true << "" << "" << 0 << "a number 1..65535, not '-1'";
        // Anything after the port, even a lone slash, is refused.
        QTest::newRow("path after the port") << "socket://h:2000/" << true << "" << "" << 0 << "not '2000/'";
        QTest::newRow("unknown scheme") << "tcp://127.0.0.1:2000" << true << "" << "" << 0 << "not tcp://";
        QTest::newRow("empty host") << "socket://:2000" << true << "" << "" << 0 << "no host before the port";
        // Brackets must hold an IPv6 address: empty brackets and IPv4 inside them are refused, and
        // a bare IPv6 host is told to use brackets.
        QTest::newRow("empty brackets") << "socket://[]:2000" << true << "" << "" << 0 << "brackets hold an IPv6 address";
        QTest::newRow("IPv6 without brackets") << "socket://::1:2000" << true << "" << "" << 0 << "goes in brackets";
        QTest::newRow("IPv4 in brackets") << "socket://[127.0.0.1]:2000" << true << "" << "" << 0 << "brackets hold an IPv6 address";
        QTest::newRow("bracket left open") << "socket://[::1:2000" << true << "" << "" << 0 << "no closing ']'";
        QTest::newRow("IPv6, no port") << "socket://[::1]" << true << "" << "" << 0 << "no port after the host";
        // A user part with "@" makes the host invalid, and the message quotes the whole host.
        QTest::newRow("user in the host") << "socket://me@h:2000" << true << "" << "" << 0 << "'me@h' is no host name";
        QTest::newRow("blank in the host") << "socket://my host:2000" << true << "" << "" << 0 << "is no host name";
        // The escape character appears as the visible text \x1B, so the message cannot drive the
        // user's terminal.
        QTest::newRow("control character shown plain") << "socket://h\x1b[2J:1" << true << "" << "" << 0
                                                        << "'socket://h\\x1B[2J:1' is no network address";
    }
    void parses()
    {
        QFETCH(QString, text);
        QFETCH(bool, address);
        QFETCH(QString, scheme);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, error);

        // isLinkAddress tells only whether the text is meant as an address, not whether it is
        // valid; every row except the device path is meant as one.
        QCOMPARE(isLinkAddress(text), address);
        const ParsedLinkAddress parsed = parseLinkAddress(text);
        // An empty expected scheme marks a refusal; the message needs only to contain the expected
        // part.
        if (scheme.isEmpty()) {
            QVERIFY(!parsed.address);
            QVERIFY2(parsed.error.contains(error), qPrintable(parsed.error));
            // The message names what the user wrote, as plain text.
            QVERIFY2(!parsed.error.contains(QChar(0x1b)), qPrintable(parsed.error));
            return;
        }
        QVERIFY2(parsed.address, qPrintable(parsed.error));
        // A successful parse carries no error text.
        QCOMPARE(parsed.error, QString());
        QCOMPARE(parsed.address->scheme == LinkAddress::Scheme::Rfc2217 ? QStringLiteral("rfc2217") : QStringLiteral("socket"),
                 scheme);
        QCOMPARE(parsed.address->host, host);
        QCOMPARE(int(parsed.address->port), port);
    }
};

QTEST_GUILESS_MAIN(TestLinkAddress)
#include "test_link_address.moc"
