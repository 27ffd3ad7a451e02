#pragma once
// The connection panel's "Back up…" and "Restore…": the unit's three records and its disk sizes
// saved to a file the user chooses, in the format `mfd backup` writes, and such a file (or one
// record's document) written back after the question, then read back and compared. While either
// runs, a progress dialog with "Cancel" holds the rest of the window, so no click leaves a request
// in the middle of it.

#include "engine/session/record_run.h"
#include "pages/asking.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QDialog;
class QLabel;
class QProgressBar;
class QWidget;

namespace mfd {

class UnitSession;

class BackupRestore : public QObject {
    Q_OBJECT
public:
    // report: the window's general error report; status: a line for the status bar and its tooltip.
    BackupRestore(UnitSession &session, QWidget *window, std::function<void(const QString &)> report,
                  std::function<void(const QString &, const QString &)> status);

    void backupClicked();
    void restoreClicked();
    // The document in file (a backup, or one record's) written to the unit after the question,
    // which starts with lead when one is given, then read back.
    void restoreFrom(const QString &file, const QString &lead = {});
    // The window's "Connect" returned.
    void sessionEnded() { run_.sessionEnded(); }
    // A backup or restore is under way: what stops it is told in its own report.
    bool underWay() const { return run_.underWay(); }

private:
    // The file dialog of the action, named for tools; accepted runs chosen with the file.
    void chooseFile(const QString &name, bool saving, std::function<void(const QString &)> chosen);
    void backUpTo(const QString &file);
    // The question, then the restore of records, read back.
    void askToRestore(const PerRecord<QJsonObject> &records, const Asking &asking);
    void showRunning(const QString &title);
    void closeRunning();

    UnitSession &session_;
    QWidget *window_;
    std::function<void(const QString &)> report_;
    std::function<void(const QString &, const QString &)> status_;
    RecordRun run_;
    // The dialog while a run is under way, its line and its bar.
    QPointer<QDialog> running_;
    QLabel *doing_ = nullptr;
    QProgressBar *bar_ = nullptr;
};

} // namespace mfd
