#pragma once
// Why a serial port will not open, told in terms a Linux user can act on: the lock file in the
// way, who holds it, which services grab new USB-serial adapters, which group grants access. The
// platform layer answers what the system knows; where it knows nothing, nothing is added.

#include "platform/port_access.h"
#include "platform/serial_lock.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace mfd {

struct PortHolder {
    qint64 pid = 0;
    QString name;
};

// Processes (that this user may look at) with the device open.
QList<PortHolder> processesHolding(const QString &devicePath, const QString &procRoot = processTable());

// The lock file Qt Serial Port takes before it opens the port (see serial_lock.h), in the first of
// the folders that can be read and that hold that file or can be written in. Empty when none will
// do, or when Qt takes none.
QString portLockFile(const QString &portName, const QStringList &folders = serialLockFolders());

// Why the port must not be handed to Qt Serial Port, or empty: its lock file is something other
// than a regular file (a FIFO, a link, a device, a folder). Qt would open it to read who holds the
// port, and a FIFO or /dev/zero there would hold the tool for good. Says what it is, whose it is
// and that it must be removed. Looked at without following it or opening it.
QString lockFileInTheWay(const QString &portName, const QStringList &folders = serialLockFolders());

// A hint to add after the reason a port failed to open; empty when there is nothing to add.
// A refused port whose lock file exists is told first by that file: who left it, whether that
// process still runs, and who owns the file when it is another user.
QString portHint(const QString &devicePath, bool permissionDenied,
                 const QString &procRoot = processTable(),
                 const QStringList &lockFolders = serialLockFolders());

// The hint for a port that will not open, found once per failure. The connect loop retries every
// 50 ms and each diagnosis reads the open files of every process, so the same failure (same kind
// of error, same port) keeps the hint found first.
class OpenFailureDiagnosis {
public:
    using Diagnose = std::function<QString(const QString &devicePath, bool permissionDenied)>;

    explicit OpenFailureDiagnosis(Diagnose diagnose = defaultDiagnose());

    QString hint(const QString &devicePath, int errorKind, bool permissionDenied);
    // The port opened: its next failure is diagnosed afresh.
    void forget() { last_.reset(); }
    // Tests count the diagnoses through their own.
    void setDiagnose(Diagnose diagnose);

    static Diagnose defaultDiagnose();

private:
    struct Failure {
        QString devicePath;
        int errorKind = 0;
        QString hint;
    };
    Diagnose diagnose_;
    std::optional<Failure> last_;
};

// The one the serial link consults.
OpenFailureDiagnosis &openFailureDiagnosis();

} // namespace mfd
