#pragma once
// ser2net, the usual WiFi-to-serial bridge, as a child process in front of a serial device (the
// simulated unit's pseudo-terminal), listening on a free port on 127.0.0.1: for tests of the
// shell's network link and of the bridge itself. Its configuration and anything else it writes
// stay in a temporary folder of its own; it takes no UUCP lock and reads no system config.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace mfd::test {

class Ser2netProcess {
public:
    enum class Accepter {
        Raw,     // plain TCP: the bytes and nothing else
        Rfc2217, // telnet with the COM port option: the client may set the line
    };

    // Starts ser2net with device behind accepter, opened at lineSettings (ser2net's form,
    // "921600n82") when a client connects, ignoring modem lines, which a pseudo-terminal lacks.
    // Waits up to 10 s until it listens.
    Ser2netProcess(const QString &device, Accepter accepter, const QString &lineSettings = QStringLiteral("921600n82"));
    // Stops it (stop(), and a kill when that is not enough).
    ~Ser2netProcess();

    Ser2netProcess(const Ser2netProcess &) = delete;
    Ser2netProcess &operator=(const Ser2netProcess &) = delete;

    bool started() const { return port_ != 0; }
    QString host() const { return QStringLiteral("127.0.0.1"); }
    quint16 port() const { return port_; }
    qint64 pid() const { return proc_.processId(); }
    // The folder its configuration is written in, which goes with this object.
    QString folder() const { return dir_.path(); }
    // What it logged so far (it runs with -d, its log on stdout).
    QByteArray log();

    // Ends it (SIGINT, which it takes as a request to stop); whether it ended within ms.
    bool stop(int ms = 5000);
    // Kills it at once (SIGKILL), as when the bridge loses its power: the system closes its
    // connections. Whether it ended within ms.
    bool kill(int ms = 5000);

private:
    QTemporaryDir dir_;
    QProcess proc_;
    quint16 port_ = 0;
    QByteArray log_;
};

} // namespace mfd::test
