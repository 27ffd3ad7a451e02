#pragma once
// The command-line tool run as a user runs it: a process, its output, its exit status.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace mfd::test {

struct MfdRun {
    int status = -1; // -1: it did not end by itself (killed by a signal, or stopped here)
    QString out;
    QString err;
};

inline MfdRun runMfd(const QStringList &args, int timeoutMs = 60000)
{
    QProcess p;
    p.start(QStringLiteral(MFD_CLI_BINARY), args);
    MfdRun r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("did not finish");
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace mfd::test
