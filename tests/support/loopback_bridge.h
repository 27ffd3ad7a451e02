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

} // namespace mfd::test
