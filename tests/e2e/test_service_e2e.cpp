// Service commands over a real pseudo-terminal: the window, on its serial link, against the
// simulated unit, which prints every frame it receives and records the one-shot commands.

#include "pages/designer_names.h"
#include "app/main_window.h"
#include "engine/base/clock.h"
#include "engine/link/serial_link.h"
#include "sim_process.h"
#include "user_actions.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

using namespace mfd;
using namespace mfd::test;

namespace {

// Upper bound in milliseconds for each wait in this test: the settle loop, the wait for frames and
// the poll of the state file.
constexpr int WaitMs = 10000;

} // namespace

class TestServiceE2e : public QObject {
    Q_OBJECT

private slots:
    void commandsReachTheUnit();
};

void TestServiceE2e::commandsReachTheUnit()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString stateFile = dir.filePath(QStringLiteral("unit.state"));
    // The simulated unit runs with its frame printout in hex, and it writes its state, including
    // the one-shot commands, to a file in the temporary directory.
    SimProcess sim({QStringLiteral("--hex"), QStringLiteral("--quiet"), QStringLiteral("--state-file"), stateFile});
    QVERIFY(sim.started());

    SerialLink link;
    SteadyClock clock;
    MainWindow window(link, clock);
    QStringList errors;
    // Every error the window reports is gathered here and must be empty at the end.
    window.setErrorReporter([&errors](const QString &t) { errors << t; });
    link.setPortName(sim.port());
    link.setBaudRate(921600);
    link.open();
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // The test reads this request's state to tell when the driver rests, and writes it to begin
    // the session.
    PendingRequest &rq = window.session().driver().pending();
    Session s;
    // Steps the driver until it rests, letting the link take in what arrives.
    auto settle = [&] {
        QElapsedTimer t;
        t.start();
        do {
            // Each pass may queue bytes; the link only writes them, and takes in the unit's
            // replies, once control returns to the event loop.
            window.session().driver().pass(s);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        } while (rq.state != State::Idle && t.elapsed() < WaitMs);
        // Returns false when WaitMs runs out before the request goes idle, so the QVERIFY around
        // it fails.
        return rq.state == State::Idle;
    };
    rq.state = State::SessionOpening;
    QVERIFY(settle());
    // The size field shows 16 only when the session-opening exchange has completed.
    QCOMPARE(window.findChild<QLineEdit *>(QString::fromLatin1(DiskRows[1].sizeField))->text(), QStringLiteral("16"));

    User user(window);

    // Each action is followed by a settle, so the unit receives its frames in the order listed in
    // expected.
    user.click(names::keys::Plus); // "+"
    QVERIFY(settle());
    user.type(names::screenSetup::BrightnessValue, QStringLiteral("150"));
    // The 150 typed is sent as 0x64, that is 100, after the command code 0x32, giving the unit's
    // record "command 50 100".
    user.click(names::screenSetup::Brightness); // "Brightness", brought to 100
    QVERIFY(settle());
    user.click(names::screenSetup::Kl15); // "kl 15" ticked
    QVERIFY(settle());
    user.click(names::screenSetup::S86); // "s86": nothing
    QVERIFY(settle());
    user.type(names::screenSetup::DoorsValue, QStringLiteral("32"));
    // Doors 32 goes out as A6 02 14 20: code 0x14 is 20 and argument 0x20 is 32.
    user.click(names::screenSetup::Doors); // "Doors"
    QVERIFY(settle());
    user.click(names::screenSetup::Kl15); // "kl 15" cleared
    QVERIFY(settle());
    user.click(names::image::Reboot); // "Reboot", image page
    QVERIFY(settle());
    window.session().driver().pass(s);
    QCOMPARE(window.statusPanel(4)->text(), QStringLiteral("1000"));

    const QStringList expected{
        QStringLiteral("A1 04 4B 6F 72 76"), QStringLiteral("A6 01 20"),   QStringLiteral("A6 01 01"),
        QStringLiteral("A6 02 32 64"),       QStringLiteral("A6 01 34"),   QStringLiteral("A6 02 14 20"),
        QStringLiteral("A6 01 33"),          QStringLiteral("A6 01 19"),
    };
    // The result is not checked here; the comparison below reports any frame that is missing.
    sim.waitForFrames(int(expected.size()), WaitMs);
    QCOMPARE(sim.frames(), expected);

    // The unit's own record of the one-shot commands, code and argument.
    const QStringList commands{QStringLiteral("commands 6"), QStringLiteral("command 1"),
                               QStringLiteral("command 50 100"), QStringLiteral("command 52"),
                               QStringLiteral("command 20 32"), QStringLiteral("command 51"),
                               QStringLiteral("command 25")};
    QStringList recorded;
    QDeadlineTimer deadline(WaitMs);
    // The file is read again on each round because the unit keeps writing it; a file that cannot
    // be opened counts as no lines.
    do {
        QFile f(stateFile);
        recorded.clear();
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray &line : f.readAll().split('\n'))
                if (line.startsWith("command"))
                    recorded << QString::fromLatin1(line);
        if (recorded == commands)
            break;
        QTest::qWait(20);
    } while (!deadline.hasExpired());
    QCOMPARE(recorded, commands);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    link.close();
}

// QTEST_MAIN creates a QApplication, which the widgets of the window need.
QTEST_MAIN(TestServiceE2e)
#include "test_service_e2e.moc"
