#include "engine/link/network_link.h"
#include "engine/base/event_wait.h"
#include "engine/base/plain_text.h"
#include "engine/link/port_diagnosis.h"
#include "platform/console.h"

#include <QTimer>
#include <algorithm>
#include <cstring>

// The RFC 2217 client is our own rather than libgensio's: that is a C library with its own event
// loop and threads, to be fitted beside Qt's, while the link needs a handful of telnet messages
// on a socket that Qt Network already gives on every platform, the portable build included.

namespace mfd {

namespace {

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
int controlGroup(quint32 value)
{
    if (value <= 3 || (value >= 17 && value <= 19))
        return 0;
    return value <= 6 ? 1 : value <= 9 ? 2 : value <= 12 ? 3 : 4;
}

// A setting as the user knows it from a serial port's settings.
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

} // namespace

NetworkLink::NetworkLink(QObject *parent) : QObject(parent)
{
    connect(&socket_, &QTcpSocket::readyRead, this, &NetworkLink::pull);
    connect(&socket_, &QTcpSocket::errorOccurred, this, &NetworkLink::onError);
    connect(&socket_, &QTcpSocket::disconnected, this, &NetworkLink::onDisconnected);
    // What arrives is taken at once by pull(); Qt holds no more than this of it meanwhile.
    socket_.setReadBufferSize(UnreadMax);
}

NetworkLink::~NetworkLink()
{
    open_ = false;
    writeOut();
    socket_.abort();
}

void NetworkLink::open()
{
    close();
    const ParsedLinkAddress parsed = parseLinkAddress(name_);
    if (!parsed.address)
        throw LinkError(parsed.error.toStdString());
    const LinkAddress &address = *parsed.address;
    // A failure before: whatever fails now is another one, with nothing on this host to look into.
    openFailureDiagnosis().forget();

    telnet_ = address.scheme == LinkAddress::Scheme::Rfc2217;
    state_ = Telnet::Data;
    sub_.clear();
    ours_.reset();
    theirs_.reset();
    askedOurs_.reset();
    askedTheirs_.reset();
    refusedOurs_.reset();
    refusedTheirs_.reset();
    answers_.fill(0);
    awaited_.clear();
    refused_.clear();
    out_.clear();

    const QDeadlineTimer deadline(connectTimeoutMs_);
    const int signalsBefore = SignalCatcher::count();
    socket_.connectToHost(address.host, address.port);
    waitUntil(deadline, [this] { return connected() || socket_.state() == QAbstractSocket::UnconnectedState; });
    if (!connected()) {
        if (SignalCatcher::count() != signalsBefore) {
            socket_.abort();
            stopIfAsked(signalsBefore);
        }
        const QString why = describeSocketError(address);
        socket_.abort();
        throw LinkError(why.toStdString());
    }
    // A frame must leave when it is written, not when Nagle's algorithm has heard the last one acknowledged.
    socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (telnet_) {
        try {
            negotiate(deadline);
        } catch (const LinkError &) {
            socket_.abort();
            throw;
        }
    }
    open_ = true;
    received_.reset();
    fault_.reset();
}

QString NetworkLink::describeSocketError(const LinkAddress &address) const
{
    const QString name = plainText(name_);
    const QString host = plainText(address.host);
    switch (socket_.error()) {
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("%1: host %2 not found").arg(name, host);
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("%1: connection refused by %2 on port %3: is the bridge running and listening there?")
            .arg(name, host)
            .arg(address.port);
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::UnknownSocketError:
        if (socket_.state() != QAbstractSocket::UnconnectedState || socket_.error() == QAbstractSocket::SocketTimeoutError)
            return QStringLiteral("%1: no answer from %2 on port %3 within %4 ms")
                .arg(name, host)
                .arg(address.port)
                .arg(connectTimeoutMs_);
        break;
    default:
        break;
    }
    return QStringLiteral("%1: %2").arg(name, plainText(socket_.errorString()));
}

void NetworkLink::negotiate(const QDeadlineTimer &deadline)
{
    // Binary both ways, or the bridge would take a CR in the unit's frames for a line end; and
    // the COM-PORT option, without which the settings below mean nothing to it.
    sendOption(Will, Binary);
    sendOption(Do, Binary);
    sendOption(Will, ComPort);
    awaitAnswers(deadline, true);
}

void NetworkLink::awaitAnswers(const QDeadlineTimer &deadline, bool needOptions)
{
    const QString name = plainText(name_);
    bool settingsSent = !needOptions;
    const int signalsBefore = SignalCatcher::count();
    while (true) {
        stopIfAsked(signalsBefore);
        if (!refused_.isEmpty())
            throw LinkError(QStringLiteral("%1: %2").arg(name, refused_).toStdString());
        if (!settingsSent && ours_[ComPort]) {
            // The far port as SerialLink sets a local one; each setting is answered with the value
            // the bridge took. The modem lines go first: a bridge answers in order, so once the
            // framing's answers are in, theirs had their turn.
            sendSetting(SetControl, DtrOn, 1, false);
            sendSetting(SetControl, RtsOn, 1, false);
            sendSetting(SetBaudRate, quint32(baud_), 4);
            sendSetting(SetDataSize, 8, 1);
            sendSetting(SetParity, ParityNone, 1);
            sendSetting(SetStopSize, StopBits2, 1);
            sendSetting(SetControl, NoFlowControl, 1);
            settingsSent = true;
        }
        const auto isRequired = [](const Awaited &a) { return a.required; };
        if (settingsSent && std::none_of(awaited_.begin(), awaited_.end(), isRequired)
            && (!needOptions || (ours_[Binary] && theirs_[Binary]))) {
            awaited_.clear(); // a late answer for a modem line matches nothing and is dropped
            return;
        }
        if (!connected())
            throw LinkError(QStringLiteral("%1: the bridge closed the connection while the port was being set up")
                                .arg(name)
                                .toStdString());
        if (deadline.hasExpired()) {
            QString what;
            if (!ours_[ComPort])
                what = QStringLiteral("no answer to the COM-PORT option (RFC 2217) within %1 ms: is the bridge set "
                                      "up for telnet with RFC 2217? One that passes bytes as they are takes socket://");
            else if (const auto it = std::find_if(awaited_.begin(), awaited_.end(), isRequired); it != awaited_.end())
                what = QStringLiteral("the bridge did not answer the setting ") + settingText(it->command, it->value)
                       + QStringLiteral(" within %1 ms");
            else
                what = QStringLiteral("the bridge did not agree to binary transmission within %1 ms");
            throw LinkError(QStringLiteral("%1: %2").arg(name, what.arg(connectTimeoutMs_)).toStdString());
        }
        awaitEvents(deadline);
    }
}

void NetworkLink::stopIfAsked(int signalsBefore) const
{
    if (SignalCatcher::count() != signalsBefore)
        throw LinkError(QStringLiteral("%1: given up on, as the tool was asked to stop").arg(plainText(name_)).toStdString());
}

void NetworkLink::pull()
{
    const QByteArray chunk = socket_.readAll();
    if (chunk.isEmpty())
        return;
    if (!telnet_) {
        received_.take(chunk.constData(), chunk.size());
        return;
    }
    QByteArray data;
    parseTelnet(chunk, data);
    received_.take(data.constData(), data.size());
}

void NetworkLink::parseTelnet(const QByteArray &chunk, QByteArray &data)
{
    // The state carries over between reads: a command may be cut anywhere by the network.
    for (const char ch : chunk) {
        const auto b = static_cast<std::uint8_t>(ch);
        switch (state_) {
        case Telnet::Data:
            if (b == Iac)
                state_ = Telnet::Iac;
            else
                data.append(ch);
            break;
        case Telnet::Iac:
            state_ = Telnet::Data;
            if (b == Iac) {
                data.append(ch);
            } else if (b == Will || b == Wont || b == Do || b == Dont) {
                verb_ = b;
                state_ = Telnet::Option;
            } else if (b == Sb) {
                sub_.clear();
                state_ = Telnet::Sub;
            }
            // Anything else (NOP, GA, a stray SE) carries nothing for the link.
            break;
        case Telnet::Option:
            state_ = Telnet::Data;
            onOption(verb_, b);
            break;
        case Telnet::Sub:
            if (b == Iac)
                state_ = Telnet::SubIac;
            else if (sub_.size() < 64) // longer than any COM-PORT message: the rest is not looked at
                sub_.append(ch);
            break;
        case Telnet::SubIac:
            if (b == Iac) {
                if (sub_.size() < 64)
                    sub_.append(ch);
                state_ = Telnet::Sub;
            } else {
                // IAC SE ends it; anything else after IAC there is a broken subnegotiation, ended too.
                state_ = Telnet::Data;
                if (b == Se)
                    onSubnegotiation();
            }
            break;
        }
    }
}

void NetworkLink::onOption(std::uint8_t verb, std::uint8_t option)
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
                    answerOption(Will, option);
            } else if (!refusedOurs_[option]) {
                refusedOurs_.set(option);
                answerOption(Wont, option);
            }
        }
        askedOurs_.reset(option);
        break;
    case Dont:
        if (ours_[option]) {
            ours_.reset(option);
            answerOption(Wont, option);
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
                    answerOption(Do, option);
            } else if (!refusedTheirs_[option]) {
                refusedTheirs_.set(option);
                answerOption(Dont, option);
            }
        }
        askedTheirs_.reset(option);
        break;
    case Wont:
        if (theirs_[option]) {
            theirs_.reset(option);
            answerOption(Dont, option);
        } else if (askedTheirs_[option] && option == Binary) {
            refused_ = QStringLiteral("the bridge refused to send binary data, so the unit's frames would not pass "
                                      "as they are");
        }
        askedTheirs_.reset(option);
        break;
    }
}

void NetworkLink::answerOption(std::uint8_t verb, std::uint8_t option)
{
    if (answers_[option] >= OptionAnswersMax)
        return;
    ++answers_[option];
    sendOption(verb, option);
}

void NetworkLink::onSubnegotiation()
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

void NetworkLink::onError(QAbstractSocket::SocketError error)
{
    // A wait that ran out is no failure of the connection.
    if (error == QAbstractSocket::SocketTimeoutError || error == QAbstractSocket::TemporaryError)
        return;
    if (error == QAbstractSocket::RemoteHostClosedError)
        lose(QStringLiteral("the bridge closed the connection"));
    else
        lose(QStringLiteral("the connection to the bridge failed: %1").arg(plainText(socket_.errorString())));
}

void NetworkLink::onDisconnected() { lose(QStringLiteral("the bridge closed the connection")); }

void NetworkLink::lose(const QString &why)
{
    // As a vanished serial device: closed, said once, and what was held unread goes with it. The
    // socket itself is left to Qt here; the next open() starts from a fresh one.
    if (!open_)
        return;
    open_ = false;
    fault_ = QStringLiteral("%1: %2").arg(plainText(name_), why);
    out_.clear();
    received_.drop();
}

void NetworkLink::sendOption(std::uint8_t verb, std::uint8_t option)
{
    if (verb == Will)
        askedOurs_.set(option);
    else if (verb == Do)
        askedTheirs_.set(option);
    const char message[] = {char(Iac), char(verb), char(option)};
    queueRaw(QByteArray(message, sizeof message));
}

void NetworkLink::sendComPort(std::uint8_t command, const QByteArray &value, Leave leave)
{
    const char head[] = {char(Iac), char(Sb), char(ComPort), char(command)};
    QByteArray message(head, sizeof head);
    for (const char c : value) {
        message.append(c);
        if (std::uint8_t(c) == Iac)
            message.append(c);
    }
    message.append(char(Iac));
    message.append(char(Se));
    if (leave == Leave::Now) {
        queueRaw(message);
    } else if (connected()) {
        if (out_.isEmpty())
            QMetaObject::invokeMethod(this, &NetworkLink::writeOut, Qt::QueuedConnection);
        out_.append(message);
    }
}

void NetworkLink::sendSetting(std::uint8_t command, quint32 value, int width, bool required)
{
    QByteArray bytes;
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
        bytes.append(char((value >> shift) & 0xFF));
    awaited_.push_back({command, value, required});
    sendComPort(command, bytes);
}

// Ahead of the frame that follows, in the same write: a purge per frame costs no packet of its own.
void NetworkLink::sendPurge(std::uint8_t which) { sendComPort(PurgeData, QByteArray(1, char(which)), Leave::WithNext); }

void NetworkLink::queueRaw(const QByteArray &bytes)
{
    // Telnet's own messages leave at once, after what the steps sent before them.
    if (!connected())
        return;
    out_.append(bytes);
    writeOut();
}

void NetworkLink::queueOut(const char *data, qsizetype count)
{
    if (!open_ || count <= 0)
        return;
    if (out_.isEmpty())
        QMetaObject::invokeMethod(this, &NetworkLink::writeOut, Qt::QueuedConnection);
    if (!telnet_) {
        out_.append(data, count);
        return;
    }
    // On a telnet connection the byte 0xFF is sent twice, or the bridge would take it for a command.
    for (qsizetype i = 0; i < count; ++i) {
        out_.append(data[i]);
        if (std::uint8_t(data[i]) == Iac)
            out_.append(data[i]);
    }
}

void NetworkLink::writeOut()
{
    if (out_.isEmpty())
        return;
    if (!connected()) {
        out_.clear();
        return;
    }
    socket_.write(out_);
    socket_.flush();
    out_.clear();
    if (socket_.bytesToWrite() > UnsentMax) {
        // The system's buffers are full and Qt's keeps growing: the bridge reads nothing.
        const QString why = QStringLiteral("the bridge has stopped reading what is sent to it (%1 bytes wait to go out)")
                                .arg(socket_.bytesToWrite());
        if (open_)
            lose(why);
        else if (refused_.isEmpty())
            refused_ = why;
        socket_.abort();
        return;
    }
    emit wrote();
}

void NetworkLink::finishWriting(int maxMs)
{
    writeOut();
    waitUntil(QDeadlineTimer(maxMs), [this] { return !open_ || !connected() || socket_.bytesToWrite() == 0; });
}

void NetworkLink::close()
{
    writeOut();
    open_ = false;
    if (socket_.state() != QAbstractSocket::UnconnectedState) {
        socket_.flush();
        // Bytes left unread on a closing socket make the system reset the connection, which may
        // throw away the last frame still on its way out.
        if (socket_.waitForReadyRead(0))
            socket_.readAll();
    }
    socket_.abort();
    received_.drop();
}

void NetworkLink::setBaudRate(int bps)
{
    writeOut();
    baud_ = bps;
    if (!open_ || !telnet_)
        return; // a raw bridge's port speed is set on the bridge
    refused_.clear();
    sendSetting(SetBaudRate, quint32(bps), 4);
    try {
        awaitAnswers(QDeadlineTimer(connectTimeoutMs_), false);
    } catch (const LinkError &) {
        close();
        throw;
    }
}

void NetworkLink::clearBuffers()
{
    if (!open_)
        return;
    // What was sent before the purge stays ahead of it in out_, so the purge acts on it too.
    socket_.waitForReadyRead(0); // counts what has arrived before it is dropped
    if (telnet_ && open_)
        sendPurge(PurgeBoth);
    received_.drop();
}

void NetworkLink::clearInput()
{
    if (!open_)
        return;
    socket_.waitForReadyRead(0);
    if (telnet_ && open_)
        sendPurge(PurgeReceived);
    received_.drop();
}

void NetworkLink::writeByte(int value)
{
    const char c = static_cast<char>(value & 0xFF);
    queueOut(&c, 1);
}

void NetworkLink::write(const std::uint8_t *data, std::size_t count)
{
    queueOut(reinterpret_cast<const char *>(data), static_cast<qsizetype>(count));
}

void NetworkLink::writeText(const QByteArray &text) { queueOut(text.constData(), text.size()); }

std::optional<QString> NetworkLink::takeFault()
{
    auto f = fault_;
    fault_.reset();
    return f;
}

} // namespace mfd
