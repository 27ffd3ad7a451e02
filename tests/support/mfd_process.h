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

// environment: "NAME=value" entries set for this run (an empty value unsets the name).
inline MfdRun runMfd(const QStringList &args, int timeoutMs = 60000, const QStringList &environment = {})
{
    QProcess p;
    if (!environment.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString &e : environment) {
            const QString name = e.section(QLatin1Char('='), 0, 0), value = e.section(QLatin1Char('='), 1);
            if (value.isEmpty())
                env.remove(name);
            else
                env.insert(name, value);
        }
        p.setProcessEnvironment(env);
    }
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
