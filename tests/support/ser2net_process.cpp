#include "ser2net_process.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QThread>

#include <csignal>

namespace mfd::test {

namespace {

constexpr int StartLimitMs = 10000;

// The TCP port pid listens on, or 0: its sockets' inodes looked up among the listening ones.
// ser2net takes port 0 as any free port but does not say which, so the kernel is asked.
quint16 listeningPort(qint64 pid)
{
    QSet<QByteArray> inodes;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString &name : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        const QByteArray target = QFile::encodeName(QFile::symLinkTarget(fds.filePath(name)));
        // symLinkTarget makes "socket:[123]" a path; the inode is what stands in the brackets.
        const qsizetype open = target.lastIndexOf("socket:[");
        if (open >= 0)
            inodes.insert(target.mid(open + 8).chopped(1));
    }
    QFile table(QStringLiteral("/proc/%1/net/tcp").arg(pid));
    if (!table.open(QIODevice::ReadOnly))
        return 0;
    table.readLine(); // the header
    while (!table.atEnd()) {
        const QList<QByteArray> f = table.readLine().simplified().split(' ');
        // sl local_address rem_address st ... inode; st 0A is LISTEN.
        if (f.size() > 9 && f[3] == "0A" && inodes.contains(f[9]))
            return quint16(f[1].split(':').value(1).toUInt(nullptr, 16));
    }
    return 0;
}

} // namespace

Ser2netProcess::Ser2netProcess(const QString &device, Accepter accepter, const QString &lineSettings)
{
    // Set up as the README tells a workshop to set up its bridge: "nodelay" sends each
    // acknowledgement at once (over telnet ser2net's own writes otherwise wait on the client's
    // delayed ACK), and without "chardelay" it passes bytes on as they come instead of waiting a
    // millisecond or more for more of them. Either costs a stop-and-wait upload a fifth or more.
    const QString accept = accepter == Accepter::Rfc2217 ? QStringLiteral("telnet(rfc2217),tcp(nodelay),127.0.0.1,0")
                                                         : QStringLiteral("tcp(nodelay),127.0.0.1,0");
    // "local": CLOCAL, the modem lines ignored, which a pseudo-terminal lacks.
    const QString config = QStringLiteral("%YAML 1.1\n---\n"
                                          "connection: &unit\n"
                                          "  accepter: %1\n"
                                          "  connector: serialdev,%2,%3,local\n"
                                          "  options:\n"
                                          "    mdns: false\n"
                                          "    chardelay: false\n")
                               .arg(accept, device, lineSettings);
    const QString configPath = dir_.filePath(QStringLiteral("ser2net.yaml"));
    QFile file(configPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) != config.toUtf8().size()) {
        qWarning("cannot write ser2net's configuration in %s", qPrintable(dir_.path()));
        return;
    }
    file.close();
    proc_.setWorkingDirectory(dir_.path());
    proc_.setProcessChannelMode(QProcess::MergedChannels);
    // -n: stays in the foreground; -d: logs to stdout, not syslog; -u: no UUCP lock in /var/lock;
    // -c: this configuration alone, not /etc/ser2net.
    proc_.start(QStringLiteral("ser2net"), {QStringLiteral("-n"), QStringLiteral("-d"), QStringLiteral("-u"),
                                            QStringLiteral("-c"), configPath});
    if (!proc_.waitForStarted(StartLimitMs)) {
        qWarning("ser2net did not start: %s", qPrintable(proc_.errorString()));
        return;
    }
    QDeadlineTimer deadline(StartLimitMs);
    while (!port_ && !deadline.hasExpired() && proc_.state() == QProcess::Running) {
        port_ = listeningPort(proc_.processId());
        if (!port_)
            proc_.waitForReadyRead(20);
    }
    if (!port_)
        qWarning("ser2net did not listen: %s", log().constData());
}

Ser2netProcess::~Ser2netProcess()
{
    if (proc_.state() != QProcess::NotRunning && !stop()) {
        proc_.kill();
        proc_.waitForFinished(5000);
    }
}

QByteArray Ser2netProcess::log()
{
    log_ += proc_.readAll();
    return log_;
}

bool Ser2netProcess::stop(int ms)
{
    if (proc_.state() == QProcess::NotRunning)
        return true;
    ::kill(pid_t(proc_.processId()), SIGINT);
    const bool ended = proc_.waitForFinished(ms);
    log();
    return ended;
}

bool Ser2netProcess::kill(int ms)
{
    if (proc_.state() == QProcess::NotRunning)
        return true;
    proc_.kill();
    const bool ended = proc_.waitForFinished(ms);
    log();
    return ended;
}

} // namespace mfd::test
