#pragma once
// The link over a network to a WiFi-to-serial bridge (ser2net and its kind), the port named by an
// address (see link_address.h): socket:// passes bytes as they are; rfc2217:// speaks telnet with
// the COM-PORT option and sets the far serial port as SerialLink sets a local one (8 data bits, no
// parity, 2 stop bits, no flow control, DTR and RTS on, the link's baud rate).

#include "engine/base/durations.h"
#include "engine/link/queued_link.h"
#include "engine/link/link_type.h"
#include "engine/link/received_bytes.h"
#include "engine/link/link_address.h"
#include "engine/link/rfc2217.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QTcpSocket>

namespace mfd {

class NetworkLink : public QObject, public QueuedLink {
    Q_OBJECT
public:
    explicit NetworkLink(QObject *parent = nullptr);
    ~NetworkLink() override;

    void open() override;
    void close() override;
    bool isOpen() const override { return open_; }
    // The address is parsed here, once: open() connects to what it found.
    void setPortName(const QString &name) override;
    std::optional<QString> nameRefusal() const override;
    void setBaudRate(int bps) override;
    void clearBuffers() override;
    void clearInput() override;
    void finishWriting(int maxMs) override;

    // Bytes waiting to go out at most. A session has one frame of at most a block and a little in
    // flight; more than this waiting in the socket means the bridge has stopped reading, and the
    // link is dropped rather than grown.
    static constexpr qsizetype UnsentMax = 64 * 1024;

    // How long open() may take, connection and settings together.
    void setConnectTimeout(int ms) { connectTimeoutMs_ = ms; }

signals:
    // Bytes sent since the last return to the event loop went to the socket.
    void wrote();

private:
    void negotiate(const QDeadlineTimer &deadline);
    // Waits, until deadline, for the answers to the settings sent; throws LinkError naming the
    // setting the bridge refused, or what it did not answer in time.
    void awaitAnswers(const QDeadlineTimer &deadline, bool needOptions);
    // Throws LinkError when a signal has been caught since the count was signalsBefore.
    void stopIfAsked(int signalsBefore) const;
    QString describeSocketError(const LinkAddress &address) const;
    void pull();
    void onError(QAbstractSocket::SocketError error);
    void onDisconnected();
    void lose(const QString &why);
    // Telnet's own messages leave at once, after what the steps sent before them.
    void queueRaw(const QByteArray &bytes);
    // Ahead of the frame that follows, in the same write: a purge per frame costs no packet of its own.
    void queueWithNext(const QByteArray &bytes);
    void queueOut(const char *data, qsizetype count) override;
    void writeOut() override;
    bool connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }

    QTcpSocket socket_;
    ParsedLinkAddress address_;
    int connectTimeoutMs_ = DefaultDurations.bridgeConnectMs;
    bool open_ = false;
    bool telnet_ = false;
    // What the steps send in one pass leaves in one write, as on the serial link.
    QByteArray out_;

    // The telnet side of an rfc2217:// link.
    rfc2217::Client telnetSide_;
    // Why the link gave up while the port was being set up, the bridge having refused nothing.
    QString stalled_;
};

} // namespace mfd
