#include "engine/link/rfc2217.h"

#include <algorithm>

// The RFC 2217 client is our own rather than libgensio's: that is a C library with its own event
// loop and threads, to be fitted beside Qt's, while the link needs a handful of telnet messages
// on a socket that Qt Network already gives on every platform, the portable build included.

namespace mfd::rfc2217 {

int controlGroup(quint32 value)
{
    if (value <= 3 || (value >= 17 && value <= 19))
        return 0;
    return value <= 6 ? 1 : value <= 9 ? 2 : value <= 12 ? 3 : 4;
}

QString settingText(int command, quint32 value)
{
    switch (command) {
    case SetBaudRate:
        return QStringLiteral("%1 baud").arg(value);
    case SetDataSize:
        return QStringLiteral("%1 data bits").arg(value);
    case SetParity:
        return value == ParityNone ? QStringLiteral("no parity") : QStringLiteral("parity %1").arg(value);
    case SetStopSize:
        return QStringLiteral("%1 stop bits").arg(value);
    case SetControl:
        return value == NoFlowControl ? QStringLiteral("no flow control")
               : value == DtrOn       ? QStringLiteral("DTR on")
               : value == RtsOn       ? QStringLiteral("RTS on")
                                      : QStringLiteral("control %1").arg(value);
    }
    return QStringLiteral("setting %1").arg(command);
}

void appendData(QByteArray &out, const char *data, qsizetype count)
{
    for (qsizetype i = 0; i < count; ++i) {
        out.append(data[i]);
        if (std::uint8_t(data[i]) == Iac)
            out.append(data[i]);
    }
}

QByteArray comPortMessage(std::uint8_t command, const QByteArray &value)
{
    const char head[] = {char(Iac), char(Sb), char(ComPort), char(command)};
    QByteArray message(head, sizeof head);
    appendData(message, value.constData(), value.size());
    message.append(char(Iac));
    message.append(char(Se));
    return message;
}

QByteArray purgeMessage(std::uint8_t which) { return comPortMessage(PurgeData, QByteArray(1, char(which))); }

void Client::reset() { *this = Client(); }

QByteArray Client::opening()
{
    QByteArray all = ask(Will, Binary);
    all += ask(Do, Binary);
    all += ask(Will, ComPort);
    return all;
}

QByteArray Client::portSettings(quint32 baud)
{
    // Each setting is answered with the value the bridge took. The modem lines go first: a bridge
    // answers in order, so once the framing's answers are in, theirs had their turn.
    // One statement each: the settings are awaited in the order they are sent.
    QByteArray all = setting(SetControl, DtrOn, 1, false);
    all += setting(SetControl, RtsOn, 1, false);
    all += setting(SetBaudRate, baud, 4);
    all += setting(SetDataSize, 8, 1);
    all += setting(SetParity, ParityNone, 1);
    all += setting(SetStopSize, StopBits2, 1);
    all += setting(SetControl, NoFlowControl, 1);
    return all;
}

QByteArray Client::setting(std::uint8_t command, quint32 value, int width, bool required)
{
    QByteArray bytes;
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
        bytes.append(char((value >> shift) & 0xFF));
    awaited_.push_back({command, value, required});
    return comPortMessage(command, bytes);
}

Client::Received Client::receive(const QByteArray &chunk)
{
    Received got;
    for (const char ch : chunk) {
        const auto b = static_cast<std::uint8_t>(ch);
        switch (state_) {
        case State::Data:
            if (b == Iac)
                state_ = State::Iac;
            else
                got.data.append(ch);
            break;
        case State::Iac:
            state_ = State::Data;
            if (b == Iac) {
                got.data.append(ch);
            } else if (b == Will || b == Wont || b == Do || b == Dont) {
                verb_ = b;
                state_ = State::Option;
            } else if (b == Sb) {
                sub_.clear();
                state_ = State::Sub;
            }
            // Anything else (NOP, GA, a stray SE) carries nothing for the link.
            break;
        case State::Option:
            state_ = State::Data;
            onOption(verb_, b, got.answers);
            break;
        case State::Sub:
            if (b == Iac)
                state_ = State::SubIac;
            else if (sub_.size() < 64) // longer than any COM-PORT message: the rest is not looked at
                sub_.append(ch);
            break;
        case State::SubIac:
            if (b == Iac) {
                if (sub_.size() < 64)
                    sub_.append(ch);
                state_ = State::Sub;
            } else {
                // IAC SE ends it; anything else after IAC there is a broken subnegotiation, ended too.
                state_ = State::Data;
                if (b == Se)
                    onSubnegotiation();
            }
            break;
        }
    }
    return got;
}

QByteArray Client::ask(std::uint8_t verb, std::uint8_t option)
{
    if (verb == Will)
        askedOurs_.set(option);
    else if (verb == Do)
        askedTheirs_.set(option);
    const char message[] = {char(Iac), char(verb), char(option)};
    return QByteArray(message, sizeof message);
}

void Client::onOption(std::uint8_t verb, std::uint8_t option, QByteArray &answers)
{
    // Only what changes an option's state is answered, so two sides never answer each other in a
    // loop; an option we do not take is refused once, however often the bridge asks for it.
    const bool wanted = verb == Do || verb == Dont ? option == Binary || option == ComPort
                                                   : option == Binary || option == SuppressGoAhead;
    switch (verb) {
    case Do:
        if (!ours_[option]) {
            if (wanted) {
                ours_.set(option);
                if (!askedOurs_[option])
                    answerOption(Will, option, answers);
            } else if (!refusedOurs_[option]) {
                refusedOurs_.set(option);
                answerOption(Wont, option, answers);
            }
        }
        askedOurs_.reset(option);
        break;
    case Dont:
        if (ours_[option]) {
            ours_.reset(option);
            answerOption(Wont, option, answers);
        } else if (askedOurs_[option] && option == ComPort) {
            refused_ = QStringLiteral("the bridge refused the COM-PORT option (RFC 2217): one that passes bytes as "
                                      "they are takes socket://");
        } else if (askedOurs_[option] && option == Binary) {
            refused_ = QStringLiteral("the bridge refused to take binary data, so the unit's frames would not pass "
                                      "as they are");
        }
        askedOurs_.reset(option);
        break;
    case Will:
        if (!theirs_[option]) {
            if (wanted) {
                theirs_.set(option);
                if (!askedTheirs_[option])
                    answerOption(Do, option, answers);
            } else if (!refusedTheirs_[option]) {
                refusedTheirs_.set(option);
                answerOption(Dont, option, answers);
            }
        }
        askedTheirs_.reset(option);
        break;
    case Wont:
        if (theirs_[option]) {
            theirs_.reset(option);
            answerOption(Dont, option, answers);
        } else if (askedTheirs_[option] && option == Binary) {
            refused_ = QStringLiteral("the bridge refused to send binary data, so the unit's frames would not pass "
                                      "as they are");
        }
        askedTheirs_.reset(option);
        break;
    }
}

void Client::answerOption(std::uint8_t verb, std::uint8_t option, QByteArray &answers)
{
    if (answers_[option] >= OptionAnswersMax)
        return;
    ++answers_[option];
    answers += ask(verb, option);
}

void Client::onSubnegotiation()
{
    if (sub_.size() < 2 || std::uint8_t(sub_[0]) != ComPort)
        return;
    const int command = std::uint8_t(sub_[1]) - Answer;
    quint32 value = 0;
    for (qsizetype i = 2; i < sub_.size(); ++i)
        value = (value << 8) | std::uint8_t(sub_[i]);
    const auto it = std::find_if(awaited_.begin(), awaited_.end(), [command, value](const Awaited &a) {
        return a.command == command && (command != SetControl || controlGroup(a.value) == controlGroup(value));
    });
    // Purge answers, line and modem state notices: nothing the link waits for.
    if (it == awaited_.end())
        return;
    if (value != it->value && it->required && refused_.isEmpty()) {
        const QString answered = command == SetBaudRate ? QStringLiteral("%1 baud").arg(value)
                                                        : settingText(command, value);
        refused_ = QStringLiteral("the bridge refused %1 (it answered %2)").arg(settingText(command, it->value), answered);
    }
    awaited_.erase(it);
}

} // namespace mfd::rfc2217
