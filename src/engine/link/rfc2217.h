#pragma once
// The telnet side of an rfc2217:// link, with no socket: what the bridge sends is split into the
// unit's data and the answers owed to the bridge, and the COM-PORT messages that set the far
// serial port are built here. The network link carries the bytes both ways and does the waiting.

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <array>
#include <bitset>
#include <cstdint>
#include <deque>

namespace mfd::rfc2217 {

// Telnet (RFC 854, 855, 856) and its COM-PORT option (RFC 2217).
constexpr std::uint8_t Iac = 255, Dont = 254, Do = 253, Wont = 252, Will = 251, Sb = 250, Se = 240;
constexpr std::uint8_t Binary = 0, SuppressGoAhead = 3, ComPort = 44;
constexpr std::uint8_t SetBaudRate = 1, SetDataSize = 2, SetParity = 3, SetStopSize = 4, SetControl = 5,
                       PurgeData = 12;
// The bridge answers a client's command with the command's code plus this.
constexpr std::uint8_t Answer = 100;
constexpr quint32 ParityNone = 1, StopBits2 = 2, NoFlowControl = 1, DtrOn = 8, RtsOn = 11;
constexpr std::uint8_t PurgeReceived = 1, PurgeBoth = 3;

// SET-CONTROL values come in groups (outbound flow control, BREAK, DTR, RTS, inbound flow
// control); the bridge's answer to one carries a value of the same group.
int controlGroup(quint32 value);

// A setting as the user knows it from a serial port's settings.
QString settingText(int command, quint32 value);

// Appends the unit's data to out with the byte 0xFF sent twice, or the bridge would take it for
// a command.
void appendData(QByteArray &out, const char *data, qsizetype count);

// A COM-PORT message, 0xFF in its value sent twice.
QByteArray comPortMessage(std::uint8_t command, const QByteArray &value);

// A purge of the far port's buffers (PurgeReceived or PurgeBoth).
QByteArray purgeMessage(std::uint8_t which);

// One connection's options, the settings whose answers are awaited, and what the bridge refused.
class Client {
public:
    // Answers sent for one telnet option at most. A bridge that keeps changing its mind, or asks
    // for the same refused option without end, is not answered past this.
    static constexpr int OptionAnswersMax = 4;

    // A setting sent to the far port whose answer is still awaited.
    struct Awaited {
        int command = 0;
        quint32 value = 0;
        // The modem lines are set as SerialLink sets them, where it ignores a port that has none:
        // a bridge in front of such a port (a pseudo-terminal) may leave them unanswered.
        bool required = true;
    };

    // What came from the bridge, taken apart.
    struct Received {
        QByteArray data;    // the unit's bytes, 0xFF once
        QByteArray answers; // owed to the bridge, to be sent at once
    };

    // A new connection: no option in effect, nothing awaited or refused.
    void reset();

    // The options asked for on connecting: binary both ways, or the bridge would take a CR in the
    // unit's frames for a line end; and the COM-PORT option, without which the settings mean
    // nothing to it.
    QByteArray opening();

    // The far port as SerialLink sets a local one, each setting awaiting its answer.
    QByteArray portSettings(quint32 baud);

    // One setting, value sent in width bytes, awaiting its answer.
    QByteArray setting(std::uint8_t command, quint32 value, int width, bool required = true);

    // The state carries over between calls: a command may be cut anywhere by the network.
    Received receive(const QByteArray &chunk);

    bool comPortAgreed() const { return ours_[ComPort]; }
    bool binaryBothWays() const { return ours_[Binary] && theirs_[Binary]; }
    const std::deque<Awaited> &awaited() const { return awaited_; }
    // A late answer for what is forgotten matches nothing and is dropped.
    void forgetAwaited() { awaited_.clear(); }
    // Why the bridge's answers make the link unusable; empty while they do not.
    const QString &refused() const { return refused_; }
    void clearRefused() { refused_.clear(); }

private:
    enum class State { Data, Iac, Option, Sub, SubIac };

    QByteArray ask(std::uint8_t verb, std::uint8_t option);
    void onOption(std::uint8_t verb, std::uint8_t option, QByteArray &answers);
    // An answer to the bridge about option, unless that option has had its share of answers.
    void answerOption(std::uint8_t verb, std::uint8_t option, QByteArray &answers);
    void onSubnegotiation();

    State state_ = State::Data;
    std::uint8_t verb_ = 0;
    QByteArray sub_;
    std::bitset<256> ours_;          // options in effect on our side (the bridge said DO)
    std::bitset<256> theirs_;        // options in effect on the bridge's side (it said WILL)
    std::bitset<256> askedOurs_;     // we said WILL and await the bridge's answer
    std::bitset<256> askedTheirs_;   // we said DO and await the bridge's answer
    std::bitset<256> refusedOurs_;   // we said WONT to an option we do not take
    std::bitset<256> refusedTheirs_; // we said DONT to an option we do not take
    std::array<std::uint8_t, 256> answers_{}; // answers sent per option
    std::deque<Awaited> awaited_;
    QString refused_;
};

} // namespace mfd::rfc2217
