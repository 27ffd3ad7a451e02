// A whole session through the real window and the real serial code, against the simulated unit
// on a pseudo-terminal.
#include "pages/designer_names.h"
#include "app/window_names.h"
#include "app/main_window.h"
#include "app/port_chooser.h"
#include "engine/base/clock.h"
#include "engine/link/serial_link.h"
#include "port_entry.h"
#include "sim_process.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QFileInfo>
#include <QtTest>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>

using namespace mfd;
using namespace mfd::test;

namespace {

// Runs check every 10 ms inside the driver's event processing until it returns true; gives up
// (pressing "Exit") after limitMs so a broken driver fails the test instead of hanging it.
class Watcher : public QObject {
public:
    Watcher(MainWindow &w, std::function<bool()> check, int limitMs = 20000) : w_(w), check_(std::move(check))
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this, limitMs] {
            if (check_ && check_())
                check_ = nullptr;
            if (clock_.elapsed() > limitMs && !timedOut) {
                qWarning("gave up waiting: state %s, total %s", qPrintable(w_.statusPanel(4)->text()),
                         qPrintable(w_.statusPanel(5)->text()));
                timedOut = true;
                w_.exitClicked();
            }
        });
        clock_.start();
        timer_.start();
    }
    bool timedOut = false;

private:
    MainWindow &w_;
    std::function<bool()> check_;
    QTimer timer_;
    QElapsedTimer clock_;
};

QString editText(MainWindow &w, const char *name) { return w.findChild<QLineEdit *>(name)->text(); }
QColor editColor(MainWindow &w, const char *name)
{
    return w.findChild<QLineEdit *>(name)->palette().color(QPalette::Base);
}

} // namespace

class TestSessionE2e : public QObject {
    Q_OBJECT
private slots:
    void sessionOpensThenUnitVanishesThenReconnects()
    {
        SimProcess sim({"--hex", "--disks", "8,16,0,4", "--sd", "3"});
        QVERIFY(sim.started());

        SerialLink link;
        SteadyClock clock;
        MainWindow w(link, clock);
        QStringList errors;
        w.setErrorReporter([&](const QString &e) { errors << e; });
        w.show();
        enterPort(w, sim.port());

        // Phase 1: the session opens and the disk panel fills.
        // Phase 2: the unit vanishes; one error report; the driver polls on with the port closed.
        int phase = 1;
        Watcher watch(w, [&] {
            if (phase == 1 && w.statusPanel(4)->text() == QLatin1String("1000")) {
                phase = 2;
                sim.kill();
                return false;
            }
            if (phase == 2 && !errors.isEmpty() && !link.isOpen()) {
                w.exitClicked();
                return true;
            }
            return false;
        });
        w.findChild<QPushButton *>(names::window::Connect)->click();
        QVERIFY(!watch.timedOut);

        QCOMPARE(sim.frames().mid(0, 2), QStringList({"A1 04 4B 6F 72 76", "A6 01 20"}));
        QVERIFY(!link.lowLatency()); // a pseudo-terminal refuses it, and the session went on
        QVERIFY(w.pageControl()->isVisible());
        QCOMPARE(editText(w, DiskRows[0].sizeField), QStringLiteral("8"));
        QCOMPARE(editText(w, DiskRows[2].sizeField), QStringLiteral("0"));
        QCOMPARE(editText(w, names::window::SdSize), QStringLiteral("48"));
        QCOMPARE(editColor(w, DiskRows[1].sizeField), QColor(0, 128, 0));
        QCOMPARE(editColor(w, DiskRows[2].sizeField), QColor(255, 0, 0));
        QCOMPARE(editColor(w, DiskRows[2].fileField), QColor(255, 0, 0));
        QVERIFY(!w.findChild<QWidget *>(DiskRows[2].picker)->isEnabled());
        QVERIFY(w.findChild<QWidget *>(names::window::SdPage)->isEnabled());
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors.first().contains(sim.port()));
        QVERIFY(!link.isOpen());
        QCOMPARE(w.session().driver().running(), 0);

        // The unit comes back on a new port: "Connect" starts over and opens a session.
        SimProcess again({"--disks", "1,1,1,1", "--sd", "0"});
        QVERIFY(again.started());
        enterPort(w, again.port());
        Watcher watch2(w, [&] {
            if (w.statusPanel(4)->text() == QLatin1String("1000")) {
                w.exitClicked();
                return true;
            }
            return false;
        });
        w.findChild<QPushButton *>(names::window::Connect)->click();
        QVERIFY(!watch2.timedOut);
        QCOMPARE(editText(w, DiskRows[2].sizeField), QStringLiteral("1"));
        QCOMPARE(editColor(w, DiskRows[2].fileField), QColor(255, 0, 0)); // red for the rest of the run
        QVERIFY(!w.findChild<QWidget *>(names::window::SdPage)->isEnabled());
        QCOMPARE(errors.size(), 1);
    }

    void nestedConnectThroughTheWindow()
    {
        SimProcess sim({"--hex"});
        QVERIFY(sim.started());
        SerialLink link;
        SteadyClock clock;
        MainWindow w(link, clock);
        w.setErrorReporter([](const QString &) {});
        w.show();
        enterPort(w, sim.port());
        int maxDepth = 0;
        Watcher watch(w, [&] {
            maxDepth = std::max(maxDepth, w.session().driver().running());
            if (w.statusPanel(4)->text() != QLatin1String("1000"))
                return false;
            if (w.session().driver().running() == 1) {
                w.statusPanel(4)->clear();
                // A second session inside the first, clicked from its own event, not from inside
                // this check (a timer does not fire again while its own handler runs).
                QTimer::singleShot(0, &w, [&w] { w.findChild<QPushButton *>(names::window::Connect)->click(); });
                return false;
            }
            w.exitClicked(); // one "Exit" ends both
            return true;
        });
        w.findChild<QPushButton *>(names::window::Connect)->click();
        QVERIFY(!watch.timedOut);
        QCOMPARE(maxDepth, 2);
        QCOMPARE(w.session().driver().running(), 0);
        QVERIFY(!link.isOpen());
        QCOMPARE(sim.frames().filter(QStringLiteral("A1 04")).size(), 2);
    }

    void announcedPortIsListedAndChosen()
    {
        SimProcess::Setup announced;
        announced.announce = true;
        SimProcess sim({}, announced);
        QVERIFY(sim.started());
        SerialLink link;
        SteadyClock clock;
        MainWindow w(link, clock);
        QCOMPARE(w.portChooser()->chosenPort(), sim.port());
        QCOMPARE(link.portName(), sim.port());

        // Devices come and go: the list follows without a restart.
        sim.kill();
#ifdef MFD_PORTABLE_PLATFORM
        // The portable build cannot tell a link older than its device: once another program (a
        // test beside this one) has the pseudo-terminal's number again, the stale link names a
        // device that exists.
        QTRY_VERIFY(!PortChooser::listPorts().contains(sim.port()) || QFileInfo::exists(sim.port()));
#else
        QTRY_VERIFY(!PortChooser::listPorts().contains(sim.port()));
#endif
    }

    // A unit killed outright leaves its link; the device path it names may since belong to a
    // device made after the link, which is not the unit that announced it.
    void linkOlderThanItsDeviceIsNotListed()
    {
#ifdef MFD_PORTABLE_PLATFORM
        QSKIP("the portable build cannot tell a link's own age from its device's");
#endif
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const auto makeDevice = [&](const QString &name) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        };
        const auto linkTo = [&](const QString &name, const QString &device) {
            QVERIFY(QFile::link(dir.filePath(device), dir.filePath(name)));
        };
        makeDevice("live");
        linkTo("mfd-sim-1", "live");
        linkTo("mfd-sim-2", "reused");
        // The second link dates from an hour ago; its device appears only now.
        const timespec times[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
        QCOMPARE(utimensat(AT_FDCWD, QFile::encodeName(dir.filePath("mfd-sim-2")).constData(), times,
                           AT_SYMLINK_NOFOLLOW),
                 0);
        makeDevice("reused");

        const QStringList ports = PortChooser::listPorts(dir.path());
        QVERIFY(ports.contains(dir.filePath("live")));
        QVERIFY(!ports.contains(dir.filePath("reused")));
    }

    void portThatCannotOpenIsRetried()
    {
        SerialLink link;
        SteadyClock clock;
        MainWindow w(link, clock);
        w.setErrorReporter([](const QString &) {});
        w.portChosen(QStringLiteral("/dev/mfd-no-such-port"));
        Watcher watch(w, [&] {
            if (w.statusPanel(0)->text() == QLatin1String("try connect 3")) {
                w.exitClicked();
                return true;
            }
            return false;
        });
        w.findChild<QPushButton *>(names::window::Connect)->click();
        QVERIFY(!watch.timedOut);
        QVERIFY(w.statusPanel(0)->toolTip().contains(QLatin1String("no such device")));
        QVERIFY(!w.pageControl()->isVisible());
    }
};

QTEST_MAIN(TestSessionE2e)
#include "test_session_e2e.moc"
