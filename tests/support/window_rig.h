#pragma once
// The real window on a fake link and clock, run one driver pass at a time.

#include "app/main_window.h"
#include "fakes.h"
#include "fake_link.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QtTest>

namespace mfd::test {

// Runs the driver's passes until it rests (state Idle), sleeping between them on the window's
// events, for at most limitMs.
inline bool passUntilIdle(MainWindow &w, Session &s, int limitMs = 5000)
{
    QElapsedTimer t;
    t.start();
    do {
        w.session().driver().pass(s);
        if (w.session().driver().pending().state == State::Idle)
            return true;
        w.processEvents(true, 5);
    } while (t.elapsed() < limitMs);
    return false;
}

struct WindowRig {
    enum Showing { Hidden, Shown };

    FakeLink link;
    FakeClock clock;
    MainWindow window{link, clock};
    QStringList errors;
    Session s;

    // Shown, the window is also made active so that clicks move the focus as they do for a user,
    // and its page control is shown as after the first session opening.
    explicit WindowRig(Showing showing = Shown)
    {
        window.setErrorReporter([this](const QString &t) { errors << t; });
        // On a fake link the pages' own frames are checked: the record kept before a save, and
        // the read made for it, are checked on the real one (e2e/test_record_history).
        window.session().keepRecordsIn(nullptr);
        link.open();
        link.clearRecord();
        if (showing == Shown) {
            window.showHandshakeSent();
            window.show();
            QApplication::setActiveWindow(&window);
        }
    }
    // Whether the shown window is on screen and active, so that clicks reach it.
    bool ready() { return QTest::qWaitForWindowExposed(&window) && QTest::qWaitForWindowActive(&window); }

    // Null when the window has no such control.
    template <typename T = QWidget>
    T *control(const QString &name) { return window.findChild<T *>(name); }
    PendingRequest &rq() { return window.session().driver().pending(); }
    void pass() { window.session().driver().pass(s); }
};

} // namespace mfd::test
