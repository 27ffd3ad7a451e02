#include "sim_process.h"

#include <QElapsedTimer>

namespace mfd::test {

SimProcess::SimProcess(const QStringList &options, bool announce)
{
    proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args{"--hex", "--root", rootDir_.path()};
    if (!announce)
        args << "--no-announce";
    proc_.start(QStringLiteral(MFD_SIM_BINARY), args + options);
    QElapsedTimer t;
    t.start();
    // A unit slow to start (a loaded machine, a sanitizer build) is waited for, up to 10 s.
    while (port_.isEmpty() && t.elapsed() < 10000 && proc_.state() != QProcess::NotRunning) {
        proc_.waitForReadyRead(100);
        frames();
    }
}

SimProcess::~SimProcess() { kill(); }

void SimProcess::takeLine(const QString &line)
{
    if (line.startsWith(QLatin1String("RX ")))
        frames_ << line.mid(3);
    else if (line.startsWith(QLatin1String("PORT ")) && port_.isEmpty())
        port_ = line.mid(5);
    else if (line.startsWith(QLatin1String("ROOT ")) && root_.isEmpty())
        root_ = line.mid(5);
}

QStringList SimProcess::frames()
{
    pending_ += proc_.readAllStandardOutput();
    int nl;
    while ((nl = pending_.indexOf('\n')) >= 0) {
        takeLine(QString::fromUtf8(pending_.left(nl)).trimmed());
        pending_.remove(0, nl + 1);
    }
    return frames_;
}

void SimProcess::kill()
{
    if (proc_.state() == QProcess::NotRunning)
        return;
    proc_.kill();
    proc_.waitForFinished(5000);
}

} // namespace mfd::test
