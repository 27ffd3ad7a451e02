#include "engine/link/network_link.h"
#include "engine/base/event_wait.h"
#include "engine/base/plain_text.h"
#include "engine/link/port_diagnosis.h"
#include "platform/console.h"

#include <QTimer>
#include <algorithm>
#include <cstring>

namespace mfd {

using namespace rfc2217;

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

void NetworkLink::setPortName(const QString &name)
{
    name_ = name;
    address_ = parseLinkAddress(name);
}

std::optional<QString> NetworkLink::nameRefusal() const
{
    return address_.address ? std::nullopt : std::optional(address_.error);
}

void NetworkLink::open()
{
    close();
    if (!address_.address)
        throw LinkError(address_.error.toStdString());
    const LinkAddress &address = *address_.address;
    // A failure before: whatever fails now is another one, with nothing on this host to look into.
    openFailureDiagnosis().forget();

    telnet_ = address.scheme == LinkAddress::Scheme::Rfc2217;
    telnetSide_.reset();
    stalled_.clear();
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
    queueRaw(telnetSide_.opening());
    awaitAnswers(deadline, true);
}

void NetworkLink::awaitAnswers(const QDeadlineTimer &deadline, bool needOptions)
{
    const QString name = plainText(name_);
    bool settingsSent = !needOptions;
    const int signalsBefore = SignalCatcher::count();
    while (true) {
        stopIfAsked(signalsBefore);
        // A stall ends the connection, so anything the bridge refused came before it and is told.
        const QString &refused = telnetSide_.refused().isEmpty() ? stalled_ : telnetSide_.refused();
        if (!refused.isEmpty())
            throw LinkError(QStringLiteral("%1: %2").arg(name, refused).toStdString());
        if (!settingsSent && telnetSide_.comPortAgreed()) {
            queueRaw(telnetSide_.portSettings(quint32(baud_)));
            settingsSent = true;
        }
        const std::deque<Client::Awaited> &awaited = telnetSide_.awaited();
        const auto isRequired = [](const Client::Awaited &a) { return a.required; };
        if (settingsSent && std::none_of(awaited.begin(), awaited.end(), isRequired)
            && (!needOptions || telnetSide_.binaryBothWays())) {
            telnetSide_.forgetAwaited(); // a late answer for a modem line is dropped
            return;
        }
        if (!connected())
            throw LinkError(QStringLiteral("%1: the bridge closed the connection while the port was being set up")
                                .arg(name)
                                .toStdString());
        if (deadline.hasExpired()) {
            QString what;
            if (!telnetSide_.comPortAgreed())
                what = QStringLiteral("no answer to the COM-PORT option (RFC 2217) within %1 ms: is the bridge set "
                                      "up for telnet with RFC 2217? One that passes bytes as they are takes socket://");
            else if (const auto it = std::find_if(awaited.begin(), awaited.end(), isRequired); it != awaited.end())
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
    const Client::Received got = telnetSide_.receive(chunk);
    if (!got.answers.isEmpty())
        queueRaw(got.answers);
    received_.take(got.data.constData(), got.data.size());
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

void NetworkLink::queueRaw(const QByteArray &bytes)
{
    if (!connected())
        return;
    out_.append(bytes);
    writeOut();
}

void NetworkLink::queueWithNext(const QByteArray &bytes)
{
    if (!connected())
        return;
    if (out_.isEmpty())
        QMetaObject::invokeMethod(this, &NetworkLink::writeOut, Qt::QueuedConnection);
    out_.append(bytes);
}

void NetworkLink::queueOut(const char *data, qsizetype count)
{
    if (!open_ || count <= 0)
        return;
    if (out_.isEmpty())
        QMetaObject::invokeMethod(this, &NetworkLink::writeOut, Qt::QueuedConnection);
    if (telnet_)
        appendData(out_, data, count);
    else
        out_.append(data, count);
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
        else if (stalled_.isEmpty())
            stalled_ = why;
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
    telnetSide_.clearRefused();
    stalled_.clear();
    queueRaw(telnetSide_.setting(SetBaudRate, quint32(bps), 4));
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
        queueWithNext(purgeMessage(PurgeBoth));
    received_.drop();
}

void NetworkLink::clearInput()
{
    if (!open_)
        return;
    socket_.waitForReadyRead(0);
    if (telnet_ && open_)
        queueWithNext(purgeMessage(PurgeReceived));
    received_.drop();
}

} // namespace mfd
