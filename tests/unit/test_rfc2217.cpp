// The telnet side of an rfc2217:// link without a socket, byte for byte: the messages that set the
// far port, 0xFF doubled both ways, commands cut anywhere, the answers to the bridge's options
// and how often it gets them, and the bridge's answers to our settings.
#include "engine/link/rfc2217.h"
#include "test_bytes.h"

#include <QtTest>

using namespace mfd::rfc2217;
using mfd::test::bytes;

namespace {

// What a client took from chunks, in one.
struct Taken {
    // The unit's bytes as the client passes them on: doubled 0xFF made single, and telnet commands
    // and subnegotiations taken out, in the order they came.
    QByteArray data;
    // Negotiation replies the client owes the bridge, to be written back. The settingAnswers rows
    // expect them empty, because answers to settings produce none.
    QByteArray answers;
};

// Feeds the chunks to one client in order and joins what each call returned. A command or a
// doubled 0xFF cut between two chunks must still come out whole, so the client has to carry the
// partial state across calls.
Taken receiveAll(Client &client, const QList<QByteArray> &chunks)
{
    Taken all;
    for (const QByteArray &chunk : chunks) {
        // Each call returns only what became complete in this chunk. Bytes still waiting for their
        // end stay in the client.
        const Client::Received got = client.receive(chunk);
        all.data += got.data;
        all.answers += got.answers;
    }
    return all;
}

// Puts the settings still waiting for the bridge's answer into the same words as AllSettings and
// the refusal texts, so a row can list them.
QStringList awaitedTexts(const Client &client)
{
    QStringList texts;
    for (const Client::Awaited &a : client.awaited())
        texts << settingText(a.command, a.value);
    return texts;
}

// Each setting's answer as a bridge that takes it sends it: the command plus 100, the value taken.
const QByteArray AllAnswered = bytes({0xFF, 0xFA, 44, 105, 8, 0xFF, 0xF0, 0xFF, 0xFA, 44, 105, 11, 0xFF, 0xF0,
                                      0xFF, 0xFA, 44, 101, 0x00, 0x0E, 0x10, 0x00, 0xFF, 0xF0, 0xFF, 0xFA, 44, 102, 8,
                                      0xFF, 0xF0, 0xFF, 0xFA, 44, 103, 1, 0xFF, 0xF0, 0xFF, 0xFA, 44, 104, 2, 0xFF, 0xF0,
                                      0xFF, 0xFA, 44, 105, 1, 0xFF, 0xF0});

// The texts of the seven settings portSettings sends, in the order they are sent. awaitedTexts
// gives this list while no answer has been taken.
const QStringList AllSettings{"DTR on", "RTS on", "921600 baud", "8 data bits", "no parity", "2 stop bits", "no flow control"};

} // namespace

class TestRfc2217 : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs bytes the code built with the exact bytes expected on the wire.
    void frames_data()
    {
        QTest::addColumn<QByteArray>("made");
        QTest::addColumn<QByteArray>("expected");
        // 0xFF is the telnet IAC. 0xFB and 0xFD are WILL and DO, option 0 is binary and 44 is
        // COM-PORT. That gives three 3-byte requests.
        QTest::newRow("opening: WILL and DO binary, WILL COM-PORT")
            << Client().opening() << bytes({0xFF, 0xFB, 0, 0xFF, 0xFD, 0, 0xFF, 0xFB, 44});
        // The baud value goes out as four big-endian bytes: 921600 = 0x000E1000 = 14·65536 + 4096.
        // Command 5 appears three times, with values 8, 11 and then 1, in the positions the row
        // name gives to DTR, RTS and flow control.
        QTest::newRow("settings at 921600: DTR, RTS, baud, data size, parity, stop size, flow control")
            << Client().portSettings(921600)
            << bytes({0xFF, 0xFA, 44, 5, 8, 0xFF, 0xF0, 0xFF, 0xFA, 44, 5, 11, 0xFF, 0xF0,
                      0xFF, 0xFA, 44, 1, 0x00, 0x0E, 0x10, 0x00, 0xFF, 0xF0, 0xFF, 0xFA, 44, 2, 8, 0xFF, 0xF0,
                      0xFF, 0xFA, 44, 3, 1, 0xFF, 0xF0, 0xFF, 0xFA, 44, 4, 2, 0xFF, 0xF0, 0xFF, 0xFA, 44, 5, 1, 0xFF, 0xF0});
        // 230400 = 0x00038400 = 3·65536 + 8·4096 + 4·256. Only the four baud bytes differ from the
        // row above.
        QTest::newRow("settings at 230400")
            << Client().portSettings(230400)
            << bytes({0xFF, 0xFA, 44, 5, 8, 0xFF, 0xF0, 0xFF, 0xFA, 44, 5, 11, 0xFF, 0xF0,
                      0xFF, 0xFA, 44, 1, 0x00, 0x03, 0x84, 0x00, 0xFF, 0xF0, 0xFF, 0xFA, 44, 2, 8, 0xFF, 0xF0,
                      0xFF, 0xFA, 44, 3, 1, 0xFF, 0xF0, 0xFF, 0xFA, 44, 4, 2, 0xFF, 0xF0, 0xFF, 0xFA, 44, 5, 1, 0xFF, 0xF0});
        // Takes a command, a value and a width in bytes. A single setting comes out as one
        // subnegotiation, without the other six.
        QTest::newRow("baud rate changed while open: 230400")
            << Client().setting(SetBaudRate, 230400, 4) << bytes({0xFF, 0xFA, 44, 1, 0x00, 0x03, 0x84, 0x00, 0xFF, 0xF0});
        // 0xFFFF over four bytes is 00 00 FF FF. Each FF of the value is doubled so the bridge
        // cannot read it as IAC. The closing FF F0 stays single because it really is a command.
        QTest::newRow("0xFF in a setting's value sent twice")
            << Client().setting(SetBaudRate, 0xFFFF, 4) << bytes({0xFF, 0xFA, 44, 1, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0});
        // Purge is command 12. The direction is its one value byte: 3 for both directions, 1 for
        // received data.
        QTest::newRow("purge of both directions") << purgeMessage(PurgeBoth) << bytes({0xFF, 0xFA, 44, 12, 3, 0xFF, 0xF0});
        QTest::newRow("purge of received data") << purgeMessage(PurgeReceived) << bytes({0xFF, 0xFA, 44, 12, 1, 0xFF, 0xF0});
        // out starts with a byte already in it, which shows that appendData appends escaped data
        // after what is waiting rather than replacing it.
        QByteArray out = bytes({0x70});
        const QByteArray frame = bytes({0x01, 0xFF, 0x02, 0xFF, 0xFF, 0x7F});
        appendData(out, frame.constData(), frame.size());
        QTest::newRow("data out: 0xFF sent twice, after what waits")
            << out << bytes({0x70, 0x01, 0xFF, 0xFF, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F});
    }
    void frames()
    {
        QFETCH(QByteArray, made);
        QFETCH(QByteArray, expected);
        // Comparing hex strings with spaces makes a failure print readable bytes on both sides.
        QCOMPARE(made.toHex(' '), expected.toHex(' '));
    }

    // What the bridge sends, in the pieces the network gave: the unit's data, the answers owed,
    // and what the bridge refused. Opened: the client asked for its options first, as on connecting.
    void receive_data()
    {
        // When true, the client first builds its opening requests (their bytes are thrown away),
        // so it knows which options it asked for.
        QTest::addColumn<bool>("opened");
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("answers");
        QTest::addColumn<QString>("refused");
        using Chunks = QList<QByteArray>;
        // Each FF FF pair becomes one FF in the data. Nothing goes back to the bridge.
        QTest::newRow("data in: doubled 0xFF taken once")
            << false << Chunks{bytes({0x01, 0xFF, 0xFF, 0x02, 0xFF, 0xFF})} << bytes({0x01, 0xFF, 0x02, 0xFF}) << QByteArray() << "";
        // The pair is cut after the first FF. The client must hold that lone FF until the next
        // chunk shows it was doubled.
        QTest::newRow("doubled 0xFF cut") << false << Chunks{bytes({0x01, 0xFF}), bytes({0xFF, 0x02})} << bytes({0x01, 0xFF, 0x02})
                                          << QByteArray() << "";
        // IAC, verb and option arrive in three calls. The data on either side still passes, and
        // WILL for option 3 is answered with DO once the option byte comes.
        QTest::newRow("option cut after IAC and after its verb")
            << false << Chunks{bytes({0x05, 0xFF}), bytes({0xFB}), bytes({3, 0x06})} << bytes({0x05, 0x06}) << bytes({0xFF, 0xFD, 3})
            << "";
        // Everything from FF FA to FF F0 goes to neither output, including a doubled FF inside it,
        // even when the cuts fall between the two FFs and before the end.
        QTest::newRow("subnegotiation cut, 0xFF doubled in it")
            << false << Chunks{bytes({0x03, 0xFF, 0xFA, 44, 106, 0xFF}), bytes({0xFF, 0xFF}), bytes({0xF0, 0x04})}
            << bytes({0x03, 0x04}) << QByteArray() << "";
        // FF F1 and FF F9 are dropped on their own, with no answer. The second one is cut after
        // its IAC.
        QTest::newRow("no-operation and go-ahead")
            << false << Chunks{bytes({0x08, 0xFF, 0xF1, 0x09, 0xFF}), bytes({0xF9, 0x0A})} << bytes({0x08, 0x09, 0x0A})
            << QByteArray() << "";

        // The bridge asks first. The client agrees to each option it uses, and to option 3, with
        // the opposite verb.
        QTest::newRow("DO binary, not asked: WILL") << false << Chunks{bytes({0xFF, 0xFD, 0})} << QByteArray()
                                                    << bytes({0xFF, 0xFB, 0}) << "";
        QTest::newRow("WILL binary, not asked: DO") << false << Chunks{bytes({0xFF, 0xFB, 0})} << QByteArray()
                                                    << bytes({0xFF, 0xFD, 0}) << "";
        QTest::newRow("DO COM-PORT, not asked: WILL") << false << Chunks{bytes({0xFF, 0xFD, 44})} << QByteArray()
                                                      << bytes({0xFF, 0xFB, 44}) << "";
        QTest::newRow("WILL suppress go-ahead: DO") << false << Chunks{bytes({0xFF, 0xFB, 3})} << QByteArray()
                                                    << bytes({0xFF, 0xFD, 3}) << "";
        // Each of these agrees to a request the client already made in its opening, so answering
        // again would only repeat it.
        QTest::newRow("agreement to what we asked: no answer")
            << true << Chunks{bytes({0xFF, 0xFD, 0, 0xFF, 0xFB, 0, 0xFF, 0xFD, 44})} << QByteArray() << QByteArray() << "";
        // Option 24 is refused once with WONT. Later identical requests find it already off, so
        // they get no further answer.
        QTest::newRow("unwanted DO, five times: one WONT")
            << false << Chunks{bytes({0xFF, 0xFD, 24}).repeated(5)} << QByteArray() << bytes({0xFF, 0xFC, 24}) << "";
        QTest::newRow("unwanted WILL (echo), five times: one DONT")
            << false << Chunks{bytes({0xFF, 0xFB, 1}).repeated(5)} << QByteArray() << bytes({0xFF, 0xFE, 1}) << "";
        // Options that are already off need no reply when the bridge turns them off.
        QTest::newRow("DONT and WONT for options not in effect: no answer")
            << false << Chunks{bytes({0xFF, 0xFE, 0, 0xFF, 0xFC, 3, 0xFF, 0xFE, 24})} << QByteArray() << QByteArray() << "";
        // An option that was turned on and is then turned off gets both replies: DO first, then
        // DONT.
        QTest::newRow("suppress go-ahead on, then off: DO, DONT")
            << false << Chunks{bytes({0xFF, 0xFB, 3}), bytes({0xFF, 0xFC, 3})} << QByteArray()
            << bytes({0xFF, 0xFD, 3, 0xFF, 0xFE, 3}) << "";
        // Ten DO/DONT pairs would call for twenty replies. The client stops after two on/off
        // cycles, which shows it caps how often it answers an option.
        QTest::newRow("binary toggled ten times: four answers at most")
            << false << Chunks{bytes({0xFF, 0xFD, 0, 0xFF, 0xFE, 0}).repeated(10)} << QByteArray()
            << bytes({0xFF, 0xFB, 0, 0xFF, 0xFC, 0, 0xFF, 0xFB, 0, 0xFF, 0xFC, 0}) << "";
        // DO binary here only confirms the opening request. After that, the ten DONT/DO pairs give
        // WONT, WILL, WONT, WILL and then nothing.
        QTest::newRow("binary from us toggled after opening: four answers at most")
            << true << Chunks{bytes({0xFF, 0xFD, 0}), bytes({0xFF, 0xFE, 0, 0xFF, 0xFD, 0}).repeated(10)} << QByteArray()
            << bytes({0xFF, 0xFC, 0, 0xFF, 0xFB, 0, 0xFF, 0xFC, 0, 0xFF, 0xFB, 0}) << "";

        // Refusing an option the client asked for is not answered. Instead it sets a text for the
        // user naming the reason.
        QTest::newRow("DONT COM-PORT asked for") << true << Chunks{bytes({0xFF, 0xFE, 44})} << QByteArray() << QByteArray()
                                                 << "the bridge refused the COM-PORT option (RFC 2217): one that passes bytes "
                                                    "as they are takes socket://";
        QTest::newRow("DONT binary asked for") << true << Chunks{bytes({0xFF, 0xFE, 0})} << QByteArray() << QByteArray()
                                               << "the bridge refused to take binary data, so the unit's frames would not "
                                                  "pass as they are";
        QTest::newRow("WONT binary asked for") << true << Chunks{bytes({0xFF, 0xFC, 0})} << QByteArray() << QByteArray()
                                               << "the bridge refused to send binary data, so the unit's frames would not "
                                                  "pass as they are";
    }
    void receive()
    {
        QFETCH(bool, opened);
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, answers);
        QFETCH(QString, refused);
        // A fresh client per row, so no negotiation state carries over between rows.
        Client client;
        if (opened)
            client.opening();
        const Taken got = receiveAll(client, chunks);
        QCOMPARE(got.data.toHex(' '), data.toHex(' '));
        QCOMPARE(got.answers.toHex(' '), answers.toHex(' '));
        // refused() is an empty string while nothing has been refused.
        QCOMPARE(client.refused(), refused);
    }

    // The options a connection needs are in effect once the bridge agreed to each of them.
    void agreement()
    {
        Client client;
        // The request bytes are not used. Only the remembered requests matter here.
        client.opening();
        // DO COM-PORT and DO binary agree to what the client will send. That is enough for
        // COM-PORT, but binary is needed in both directions.
        receiveAll(client, {bytes({0xFF, 0xFD, 44, 0xFF, 0xFD, 0})});
        QVERIFY(client.comPortAgreed());
        QVERIFY(!client.binaryBothWays());
        // WILL binary agrees to the other direction, so binary now holds both ways.
        receiveAll(client, {bytes({0xFF, 0xFB, 0})});
        QVERIFY(client.binaryBothWays());
        // A later DONT withdraws the agreement that COM-PORT already had.
        receiveAll(client, {bytes({0xFF, 0xFE, 44})});
        QVERIFY(!client.comPortAgreed());
        // reset forgets everything negotiated, as for a new connection.
        client.reset();
        QVERIFY(!client.binaryBothWays());
    }

    // The bridge's answers to the settings sent on connecting: which one each answers, what is
    // still awaited, and a value the bridge would not take.
    void settingAnswers_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QString>("refused");
        using Chunks = QList<QByteArray>;
        // Each answer uses the same value the setting sent, so every awaited setting is cleared
        // and none is refused.
        QTest::newRow("every setting answered") << Chunks{AllAnswered} << QStringList() << "";
        Chunks pieces;
        // AllAnswered is 52 bytes: six 7-byte answers plus the 10-byte baud answer. That gives ten
        // 5-byte pieces and a last piece of 2, cutting through IAC pairs and values.
        for (qsizetype i = 0; i < AllAnswered.size(); i += 5)
            pieces << AllAnswered.mid(i, 5);
        QTest::newRow("answers cut every 5 bytes") << pieces << QStringList() << "";
        // The answer carries 0x0001C200 = 65536 + 12·4096 + 2·256 = 115200. The baud setting
        // leaves the awaited list and is reported as refused, with both rates in the text.
        QTest::newRow("baud rate answered otherwise")
            << Chunks{bytes({0xFF, 0xFA, 44, 101, 0x00, 0x01, 0xC2, 0x00, 0xFF, 0xF0})}
            << QStringList{"DTR on", "RTS on", "8 data bits", "no parity", "2 stop bits", "no flow control"}
            << "the bridge refused 921600 baud (it answered 115200 baud)";
        // Command 105 with value 1 clears only the flow-control setting, so DTR and RTS, which
        // also use command 5, stay awaited.
        QTest::newRow("flow control answered: the modem lines still awaited")
            << Chunks{bytes({0xFF, 0xFA, 44, 105, 1, 0xFF, 0xF0})}
            << QStringList{"DTR on", "RTS on", "921600 baud", "8 data bits", "no parity", "2 stop bits"} << "";
        // The answer is matched by its value (11, RTS) and not by order, so DTR, which was sent
        // first, stays awaited.
        QTest::newRow("RTS answered before DTR")
            << Chunks{bytes({0xFF, 0xFA, 44, 105, 11, 0xFF, 0xF0})}
            << QStringList{"DTR on", "921600 baud", "8 data bits", "no parity", "2 stop bits", "no flow control"} << "";
        // Value 9 is taken as an answer to the DTR setting and clears it. The row name says this
        // is not a refusal, and refused stays empty.
        QTest::newRow("DTR left off: not required, not refused")
            << Chunks{bytes({0xFF, 0xFA, 44, 105, 9, 0xFF, 0xF0})}
            << QStringList{"RTS on", "921600 baud", "8 data bits", "no parity", "2 stop bits", "no flow control"} << "";
        // The purge answer (112) and the notice (107) match no setting that was sent, so all seven
        // stay awaited.
        QTest::newRow("purge answer and modem state notice: nothing awaited")
            << Chunks{bytes({0xFF, 0xFA, 44, 112, 3, 0xFF, 0xF0, 0xFF, 0xFA, 44, 107, 0x30, 0xFF, 0xF0})} << AllSettings << "";
        // The same bytes as a baud answer but under option 24 are ignored. Only option 44 answers
        // settings.
        QTest::newRow("another option's subnegotiation")
            << Chunks{bytes({0xFF, 0xFA, 24, 101, 0x00, 0x0E, 0x10, 0x00, 0xFF, 0xF0})} << AllSettings << "";
    }
    void settingAnswers()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QStringList, left);
        QFETCH(QString, refused);
        Client client;
        // Registers the seven settings as awaited. The frames themselves are thrown away.
        client.portSettings(921600);
        const Taken got = receiveAll(client, chunks);
        // Answers to settings produce neither data for the unit nor telnet replies.
        QCOMPARE(got.data, QByteArray());
        QCOMPARE(got.answers, QByteArray());
        QCOMPARE(awaitedTexts(client), left);
        QCOMPARE(client.refused(), refused);
    }
};

QTEST_GUILESS_MAIN(TestRfc2217)
#include "test_rfc2217.moc"
