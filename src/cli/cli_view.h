#pragma once
// What a session shows from the command line: nothing of the polling; a transfer's progress on
// standard error, as one line a terminal redraws in place a few times a second (the file's place
// in the batch, its percent and time left, the rate, the batch's time left) or as a plain line
// per tenth of each file elsewhere; a line per file written or not; every error. It keeps what
// became of each file for the summary, the report of an interruption and --json.

#include "engine/session/driver_view.h"
#include "engine/base/durations.h"
#include "engine/session/eta.h"
#include "engine/session/unit_events.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>
#include <optional>

namespace mfd::cli {

class CliView : public DriverView, public UnitEvents {
public:
    CliView(LinkType linkType, bool progressOnTerminal, const Durations &durations = DefaultDurations);

    void showConnectTries(int) override {}
    void showOpenFailure(const QString &why) override { openFailure = why; }
    void showSessionRunning(bool) override {}
    void showHandshakeSent() override {}
    void showPass(State, std::uint32_t) override {}
    void showTransferStatus(const QString &text) override;
    void showTransferFailures(const QStringList &) override {}
    void showBytesSent(qint64) override {}
    void showRate(long long bytesPerSecond) override { rate_ = bytesPerSecond; }
    void showAckBytes(std::uint32_t) override {}
    void showProgress(qint64 pos, qint64 size, bool fileStart) override;
    // The session's own time-out tells a silent unit, with what it awaited.
    void showNoAnswer(const QString &) override {}
    LinkType linkType() const override { return linkType_; }
    void processEvents(bool wait, int maxWaitMs) override;

    void sessionOpened(const DiskSizes &sizes) override { disks = sizes; }
    void fileStarted(const QString &name) override;
    void fileEnded(const QString &name, const std::optional<QString> &whyNot) override;
    void error(const QString &text) override;
    // The port went away: why, and the upload it cut short, in the engine's words.
    void portLost(const QString &why, const std::optional<UploadProgress> &stopped) override;

    // The batch about to go: how many files and how many bytes in all, for "file 3 of 20" and
    // the batch's time left.
    void setBatch(int files, qint64 bytes);

    QString openFailure;
    // The engine has said the port went away, and what the unit took of an upload.
    bool portLostTold = false;
    std::optional<DiskSizes> disks;
    QStringList errors;
    QStringList written; // the files the unit took whole
    QStringList failed;  // the files not written
    // Every file the unit was sent, in order, with what became of it.
    struct FileOutcome {
        QString name;
        qint64 size = 0;
        qint64 acknowledged = 0;
        std::optional<bool> written; // nothing while under way
        QString reason;              // why not
    };
    QList<FileOutcome> files;
    // The file under way, if one is.
    const FileOutcome *underWay() const;
    // Bytes the unit acknowledged in all, and the time from the first file's start to the last
    // file's end (or to now).
    qint64 bytesAcknowledged() const;
    qint64 transferMs() const;

private:
    FileOutcome *current();
    // The progress line on the terminal, fitted to its width.
    void drawLine(const QString &place, const QString &name, qint64 pos, qint64 size, std::uint32_t now);

    LinkType linkType_;
    bool terminal_;
    Durations durations_;
    QTimer pollTimer_;
    long long rate_ = 0;
    qint64 startSize_ = 0; // the size of the file about to start
    int lastTenth_ = -1;
    int batchFiles_ = 0;
    qint64 batchBytes_ = 0;
    QElapsedTimer clock_;
    QElapsedTimer lastDrawn_;
    std::optional<qint64> transferStart_, transferEnd_; // ms on clock_
    EtaEstimator eta_; // the same estimate as the window's progress bar
};

} // namespace mfd::cli
