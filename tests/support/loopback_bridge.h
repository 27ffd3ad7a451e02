#pragma once
// A WiFi-to-serial bridge played on loopback for the network link's tests: raw, or RFC 2217 telnet
// (ser2net's two ways), recording every byte it receives.

#include "test_bytes.h"

#include <QByteArray>
#include <QHostAddress>
#include <QMutex>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mfd::test {

constexpr char Iac = char(0xFF), Sb = char(0xFA), Se = char(0xF0), Will = char(0xFB), Wont = char(0xFC),
               Do = char(0xFD), Dont = char(0xFE);

// A COM-PORT subnegotiation as it goes on the wire.
inline QByteArray comPort(int command, const QByteArray &value)
{
    QByteArray b = bytes({0xFF, 0xFA, 44, command});
    for (char c : value) {
        b.append(c);
        if (c == Iac)
            b.append(c);
    }
    return b + bytes({0xFF, 0xF0});
}

// A WiFi-to-serial bridge on 127.0.0.1, in a thread of its own, since the link's open() waits for
// its answers without running this thread's events. It takes one connection.
class Bridge : public QThread {
public:
    bool telnet = true;
    bool echo = false;
    // The serial device behind the bridge: what it answers to the data that reached it.
    std::function<QByteArray(const QByteArray &)> device;
    bool silent = false;       // answers nothing at all
    QByteArray greeting;       // sent as soon as the client connects, as ser2net sends its offers
    std::set<std::pair<char, int>> refusedOptions; // (WILL or DO from the client, option): refused
    std::map<int, QByteArray> answerInstead;        // a setting's command: the value answered instead
    std::set<QByteArray> unanswered;                // settings (command and value bytes) left unanswered

    ~Bridge() override
    {
        stop_ = true;
        wait();
    }

    quint16 listen()
    {
        start();
        ready_.acquire();
        return port_;
    }
    QByteArray wire() const
    {
        QMutexLocker lock(&mutex_);
        return wire_;
    }
    QByteArray data() const
    {
        QMutexLocker lock(&mutex_);
        return data_;
    }
    void clearRecords()
    {
        QMutexLocker lock(&mutex_);
        wire_.clear();
        data_.clear();
    }
    // Sends raw bytes (nothing escaped) and waits until they have gone to the socket.
    void send(const QByteArray &raw)
    {
        {
            QMutexLocker lock(&mutex_);
            outbox_.append(raw);
        }
        QTRY_VERIFY(outboxEmpty());
    }
    // Sends raw bytes soon, without waiting.
    void post(const QByteArray &raw)
    {
        QMutexLocker lock(&mutex_);
        outbox_.append(raw);
    }
    void hangUp() { hangUp_ = true; }

protected:
    void run() override
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        port_ = server.serverPort();
        ready_.release();
        while (!stop_ && !server.waitForNewConnection(20)) {
        }
        QTcpSocket *socket = server.nextPendingConnection();
        if (!socket)
            return;
        socket->write(greeting);
        while (!stop_ && socket->state() == QAbstractSocket::ConnectedState) {
            if (hangUp_) {
                socket->flush();
                socket->disconnectFromHost();
                if (socket->state() != QAbstractSocket::UnconnectedState)
                    socket->waitForDisconnected(1000);
                break;
            }
            socket->waitForReadyRead(10);
            const QByteArray in = socket->readAll();
            QByteArray reply;
            {
                QMutexLocker lock(&mutex_);
                wire_ += in;
                QByteArray fresh;
                for (char c : in)
                    take(c, reply, fresh);
                data_ += fresh;
                const QByteArray back = device ? device(fresh) : echo ? fresh : QByteArray();
                for (char c : back) {
                    reply.append(c);
                    if (telnet && c == Iac)
                        reply.append(c);
                }
                reply += outbox_;
                outbox_.clear();
            }
            if (!reply.isEmpty() && !silent) {
                socket->write(reply);
                socket->flush();
            }
            if (socket->bytesToWrite() > 0)
                socket->waitForBytesWritten(10);
        }
    }

private:
    bool outboxEmpty() const
    {
        QMutexLocker lock(&mutex_);
        return outbox_.isEmpty();
    }

    // The bridge's own telnet side: agrees to BINARY and COM-PORT, answers each setting with the
    // value it took, passes data on (back to the client when echoing).
    void take(char c, QByteArray &reply, QByteArray &fresh)
    {
        if (!telnet) {
            fresh.append(c);
            return;
        }
        switch (state_) {
        case 0:
            if (c == Iac)
                state_ = 1;
            else
                fresh.append(c);
            break;
        case 1:
            state_ = 0;
            if (c == Iac) {
                fresh.append(c);
            } else if (c == Will || c == Wont || c == Do || c == Dont) {
                verb_ = c;
                state_ = 2;
            } else if (c == Sb) {
                sub_.clear();
                state_ = 3;
            }
            break;
        case 2: {
            state_ = 0;
            const int option = std::uint8_t(c);
            const bool refused = refusedOptions.count({verb_, option}) > 0;
            if (verb_ == Will && !agreed_.count({verb_, option})) {
                agreed_.insert({verb_, option});
                reply.append(Iac);
                reply.append(char(!refused && (option == 0 || option == 44) ? Do : Dont));
                reply.append(char(option));
            } else if (verb_ == Do && !agreed_.count({verb_, option})) {
                agreed_.insert({verb_, option});
                reply.append(Iac);
                reply.append(char(!refused && (option == 0 || option == 3) ? Will : Wont));
                reply.append(char(option));
            }
            break;
        }
        case 3:
            if (c == Iac)
                state_ = 4;
            else
                sub_.append(c);
            break;
        case 4:
            if (c == Iac) {
                sub_.append(c);
                state_ = 3;
                break;
            }
            state_ = 0;
            if (c == Se && sub_.size() >= 2 && sub_[0] == char(44) && !unanswered.count(sub_.mid(1))) {
                const int command = std::uint8_t(sub_[1]);
                const auto instead = answerInstead.find(command);
                reply += comPort(command + 100, instead != answerInstead.end() ? instead->second : sub_.mid(2));
            }
            break;
        }
    }

    mutable QMutex mutex_;
    QSemaphore ready_;
    std::atomic<quint16> port_{0};
    std::atomic<bool> stop_{false};
    std::atomic<bool> hangUp_{false};
    QByteArray wire_, data_, outbox_;
    int state_ = 0;
    char verb_ = 0;
    QByteArray sub_;
    std::set<std::pair<char, int>> agreed_;
};

// A hostile bridge on 127.0.0.1: it answers the RFC 2217 opening as a bridge should (BINARY both
// ways, COM-PORT, each setting at 921600 8N2), then sends IAC DO 99 without end and reads nothing
// more. Plain sockets, so that nothing reads behind the test's back.
class FloodingBridge {
public:
    ~FloodingBridge()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    quint16 listen()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(listener_, 1) != 0
            || ::getsockname(listener_, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return 0;
        thread_ = std::thread([this] { run(); });
        return ntohs(a.sin_port);
    }
    // Bytes of the flood the client has taken so far.
    qint64 flooded() const { return flooded_; }

private:
    static bool readable(int fd) { pollfd p{fd, POLLIN, 0}; return ::poll(&p, 1, 20) > 0; }
    static void sendAll(int fd, const QByteArray &b)
    {
        for (qsizetype at = 0; at < b.size();) {
            const ssize_t n = ::send(fd, b.constData() + at, size_t(b.size() - at), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            at += n;
        }
    }
    void run()
    {
        int fd = -1;
        while (!stop_ && fd < 0)
            if (readable(listener_))
                fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        ::close(listener_);
        if (fd < 0)
            return;
        sendAll(fd, bytes({0xFF, 0xFD, 0, 0xFF, 0xFB, 0, 0xFF, 0xFD, 44}));
        const QByteArray last = comPort(5, bytes({1}));
        QByteArray got;
        while (!stop_ && !got.contains(last)) {
            char buf[4096];
            if (!readable(fd))
                continue;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            got.append(buf, n);
        }
        sendAll(fd, comPort(105, bytes({8})) + comPort(105, bytes({11})) + comPort(101, bytes({0x00, 0x0E, 0x10, 0x00}))
                        + comPort(102, bytes({8})) + comPort(103, bytes({1})) + comPort(104, bytes({2}))
                        + comPort(105, bytes({1})));
        QByteArray flood;
        for (int i = 0; i < 20000; ++i)
            flood += bytes({0xFF, 0xFD, 99});
        while (!stop_) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            if (p.revents & (POLLERR | POLLHUP))
                break;
            const ssize_t n = ::send(fd, flood.constData(), size_t(flood.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno != EAGAIN)
                break;
            if (n > 0)
                flooded_ += n;
        }
        ::close(fd);
    }

    int listener_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<qint64> flooded_{0};
};

} // namespace mfd::test
