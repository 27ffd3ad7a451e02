#pragma once
// The simulated unit as a child process on a real pseudo-terminal, for end-to-end tests.

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace mfd::test {

class SimProcess {
public:
    // Starts mfd-sim with --hex and the given options, announcing its port only when asked;
    // waits for the port. What it receives goes to a temporary folder of the test's own, which
    // goes with this object even when the unit is killed and cannot clean up after itself.
    explicit SimProcess(const QStringList &options = {}, bool announce = false);
    ~SimProcess();

    bool started() const { return !port_.isEmpty(); }
    QString port() const { return port_; }
    // The folder the unit said it stores under ("ROOT ..."), once it has said so.
    QString root() const { return root_; }
    // Every frame the unit received so far, as "A6 01 20" (reads what the process printed).
    QStringList frames();
    // The unit vanishes, as a pulled cable would make it.
    void kill();

private:
    void takeLine(const QString &line);

    QTemporaryDir rootDir_;
    QProcess proc_;
    QString port_;
    QString root_;
    QByteArray pending_;
    QStringList frames_;
};

} // namespace mfd::test
