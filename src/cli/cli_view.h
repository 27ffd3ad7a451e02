#pragma once
// What a session shows on a terminal: nothing of the polling, the transfers' progress on one
// line that rewrites itself (or plain lines when the output is not a terminal), one line per file
// written or not, and every error on standard error.

#include "engine/driver_view.h"
#include "engine/eta.h"
#include "engine/unit_events.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>
#include <optional>

namespace mfd::cli {

class CliView : public DriverView, public UnitEvents {
public:
    CliView(int linkType, bool progressOnTerminal);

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
    int linkType() const override { return linkType_; }
    void processEvents(bool wait, int maxWaitMs) override;

    void sessionOpened(const DiskSizes &sizes) override { disks = sizes; }
    void fileStarted(const QString &name) override;
    void fileEnded(const QString &name, const std::optional<QString> &whyNot) override;
    void error(const QString &text) override;

    QString openFailure;
    std::optional<DiskSizes> disks;
    QStringList errors;
    QStringList written; // the files the unit took whole
    QStringList failed;  // the files not written
    QStringList failures; // the same, each with the reason: "NAME: why"
    // The file under way, and how much of it the unit has acknowledged.
    struct FileUnderWay {
        QString name;
        qint64 acknowledged = 0;
        qint64 size = 0;
    };
    std::optional<FileUnderWay> underWay;

    // Ends the progress line, if one is open, so that what follows starts a line of its own.
    void closeProgressLine();

private:

    int linkType_;
    bool terminal_;
    QTimer pollTimer_;
    QString file_;
    long long rate_ = 0;
    qint64 startSize_ = 0; // the size of the file about to start
    int lastPercent_ = -1;
    bool lineOpen_ = false;
    QElapsedTimer clock_;
    EtaEstimator eta_; // the same estimate as the window's progress bar
};

} // namespace mfd::cli
