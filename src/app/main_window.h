#pragma once
// The shell's one window: connection panel on the left, the pages in the middle, the disk panel
// on the right, the progress bar and the status bar at the bottom.

#include "pages/page_context.h"
#include "engine/session/driver_view.h"
#include "engine/history/record_history.h"
#include "engine/session/unit_session.h"

#include <QLabel>
#include <QMainWindow>
#include <QTimer>
#include <functional>
#include <memory>

class QButtonGroup;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace mfd {

class PortChooser;
class ProgressFeed;
class RepaintLimiter;

class MainWindow : public QMainWindow, public DriverView, public UnitEvents {
    Q_OBJECT
public:
    static constexpr int StatusPanels = 7;

    MainWindow(Link &link, Clock &clock, QWidget *parent = nullptr);
    ~MainWindow() override;

    UnitSession &session() { return session_; }
    QTabWidget *pageControl() const { return pages_; }
    PortChooser *portChooser() const { return ports_; }
    QLabel *statusPanel(int n) const { return panels_[n]; }
    QProgressBar *progressBar() const { return progress_; }

    // The general error report; tests put a recorder in its place.
    void setErrorReporter(std::function<void(const QString &)> reporter) { errorReporter_ = std::move(reporter); }

    // Handlers.
    void connectClicked();
    void exitClicked();
    void showConfigPageTriggered(); // the status bar menu's "Visible"
    void historyClicked();          // "History…": the records kept before saves
    void portChosen(const QString &path);

    // DriverView: what a session shows, mapped onto the window's widgets here and nowhere else.
    void showConnectTries(int tries) override;
    void showOpenFailure(const QString &why) override;
    void showSessionRunning(bool running) override;
    void showHandshakeSent() override;
    void showPass(State state, std::uint32_t received) override;
    void showTransferStatus(const QString &text) override;
    void showTransferFailures(const QStringList &failures) override;
    void showBytesSent(qint64 sent) override;
    void showRate(long long bytesPerSecond) override;
    void showAckBytes(std::uint32_t arrived) override;
    void showProgress(qint64 pos, qint64 size, bool fileStart) override;
    void showNoAnswer(const QString &awaiting) override;
    LinkType linkType() const override;
    void processEvents(bool wait, int maxWaitMs) override;

    // UnitEvents the window shows itself; the pages hear the records, and the status texts
    // already say how each file ended.
    void sessionOpened(const DiskSizes &sizes) override;
    void saveAbandoned(const RecordRow &row, const QString &awaiting) override;
    void recordKept(const RecordRow &row, const QString &file) override;
    void recordNotKept(const RecordRow &row, const QString &why) override;
    void uploadStopped(const UploadProgress &progress) override;
    void portLost(const QString &why, const std::optional<UploadProgress> &stopped) override;
    void error(const QString &text) override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void closeIfPending();
    void setStatusText(int panel, const QString &text);
    void setStatusToolTip(int panel, const QString &text);
    QWidget *buildConnectionPanel();
    QWidget *buildDiskPanel();
    QWidget *buildStatusBar();
    void buildPages();

    UnitSession session_;
    // Where the unit's records go before a save overwrites them.
    RecordHistory history_;
    class HistoryDialog *historyDialog_ = nullptr;
    // "Back up…" and "Restore…".
    class BackupRestore *backupRestore_ = nullptr;
    PageContext ctx_;
    PortChooser *ports_ = nullptr;
    QString port_; // the session's port, as last chosen
    QLabel *picture_ = nullptr;
    QButtonGroup *linkTypes_ = nullptr;
    QTabWidget *pages_ = nullptr;
    QProgressBar *progress_ = nullptr;
    // The bar and the status panels paint at most 10 times a second.
    static constexpr int StatusRepaintMs = DefaultDurations.statusRepaintMs;
    RepaintLimiter *repaints_ = nullptr;
    std::unique_ptr<ProgressFeed> progressFeed_;
    QLabel *panels_[StatusPanels] = {};
    QMenu *popup_ = nullptr;
    QTimer pollTimer_;
    bool closePending_ = false;
    int reportsOpen_ = 0; // error reports shown and not yet dismissed
    // Panel 1's last transfer message and its tooltip, shown again once a no-answer notice over
    // them has ended.
    QString transferText_;
    QString transferTip_;
    std::function<void(const QString &)> errorReporter_;
};

// The chip shown while a session runs.
QPixmap chipPicture();
// Window title, as the unit's users know it.
QString windowTitleText();

} // namespace mfd
