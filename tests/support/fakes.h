#pragma once
// Test doubles for the driver's clock and front end.

#include "engine/base/clock.h"
#include "engine/session/driver_view.h"
#include "engine/session/session_driver.h"
#include "engine/session/unit_events.h"
#include "fake_link.h"

#include <QStringList>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace mfd::test {

// A clock that moves only when told, or when a pause asks it to.
class FakeClock : public Clock {
public:
    std::uint32_t now = 0xFFFFFF00u; // close to the wrap, so pauses cross it
    std::vector<std::uint32_t> pauses; // ms asked for, in order
    std::uint32_t nowMs() override { return now; }
    void pauseUntil(std::uint32_t mark, std::uint32_t ms) override
    {
        pauses.push_back(ms);
        if (static_cast<std::uint32_t>(now - mark) < ms)
            now = mark + ms;
    }
};

// A front end that records what the driver showed and the events it sent. Texts land in the
// status panels the window shows them in, so tests read them as the user would.
class FakeView : public DriverView, public UnitEvents {
public:
    QString panel[7];
    QString panelTip[7];
    bool pictureVisible = false;
    bool opened = false;
    std::optional<DiskSizes> disks;
    std::vector<std::pair<qint64, qint64>> progress; // pos, size of every progress shown
    QStringList files; // "start NAME", "written NAME", "not written NAME", in order
    LinkType link = LinkType::Uart;
    QStringList errors;
    QStringList noAnswers; // every wait told, in order; an empty text as a wait ends
    QStringList abandoned; // saves given up, with what was awaited
    int eventCalls = 0;
    int waits = 0;
    int lastMaxWaitMs = 0; // of the last call, 0 when it did not wait or waited with no bound
    // Runs inside every processEvents, like the user's clicks would.
    std::function<void(FakeView &)> onEvents;
    SessionDriver *driver = nullptr;

    void showConnectTries(int tries) override { panel[0] = QStringLiteral("try connect %1").arg(tries); }
    void showOpenFailure(const QString &why) override { panelTip[0] = why; }
    void showSessionRunning(bool running) override { pictureVisible = running; }
    void showHandshakeSent() override { opened = true; }
    void showPass(State state, std::uint32_t received) override
    {
        panel[4] = QString::number(static_cast<int>(state));
        panel[5] = QString::number(received);
    }
    void sessionOpened(const DiskSizes &sizes) override { disks = sizes; }
    void showTransferStatus(const QString &text) override { panel[1] = text; }
    void showTransferFailures(const QStringList &failures) override { panelTip[1] = failures.join(QLatin1Char('\n')); }
    void showBytesSent(qint64 sent) override { panel[2] = QString::number(sent); }
    void showRate(long long bytesPerSecond) override { panel[3] = QString::number(bytesPerSecond); }
    void showAckBytes(std::uint32_t arrived) override { panel[6] = QString::number(arrived); }
    void fileStarted(const QString &name) override { files << QStringLiteral("start ") + name; }
    void fileEnded(const QString &name, const std::optional<QString> &whyNot) override
    {
        files << (whyNot ? QStringLiteral("not written ") : QStringLiteral("written ")) + name;
    }
    void showProgress(qint64 pos, qint64 size, bool) override { progress.emplace_back(pos, size); }
    void showNoAnswer(const QString &awaiting) override { noAnswers << awaiting; }
    void saveAbandoned(const RecordRow &, const QString &awaiting) override { abandoned << awaiting; }
    LinkType linkType() const override { return link; }
    void processEvents(bool wait, int maxWaitMs) override
    {
        ++eventCalls;
        lastMaxWaitMs = wait ? maxWaitMs : 0;
        if (wait)
            ++waits;
        if (onEvents)
            onEvents(*this);
        // A runaway loop ends the test instead of hanging it.
        if (eventCalls > 100000 && driver)
            driver->requestExit();
    }
    void error(const QString &t) override { errors << t; }
    QStringList stopped; // every upload stopped or cut short, its account in one line
    void uploadStopped(const UploadProgress &p) override { stopped << stoppedLines(p).join(QStringLiteral("; ")); }
    void portLost(const QString &why, const std::optional<UploadProgress> &p) override
    {
        errors << why;
        if (p)
            stopped << stoppedLines(*p).join(QStringLiteral("; "));
    }
};

// The engine alone on the doubles above, the link open and its record empty.
struct DriverRig {
    FakeLink link;
    FakeClock clock;
    FakeView view;
    SessionDriver driver{link, clock, view, view};
    Session s;
    DriverRig()
    {
        view.driver = &driver;
        link.open();
        link.clearRecord();
    }
    PendingRequest &rq() { return driver.pending(); }
};

} // namespace mfd::test
