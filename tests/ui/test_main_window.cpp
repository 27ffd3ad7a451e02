// The window as it stands at start, before any session.
#include "pages/designer_names.h"
#include "app/window_names.h"
#include "app/main_window.h"
#include "fakes.h"
#include "fake_link.h"
#include "test_bytes.h"
#include "window_rig.h"

#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QtTest>
#include <stdexcept>

using namespace mfd;
using namespace mfd::test;

// Each test builds its own window on a fake link and clock, so no state carries over from one test
// to the next.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void frameAtStart()
    {
        FakeLink link;
        FakeClock clock;
        MainWindow w(link, clock);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        // Only the fixed start of the title and its closing bracket are checked; the text inside
        // the brackets is not compared.
        QVERIFY(w.windowTitle().startsWith(
            "Shell Korvel (Harware version 7.x)  08/10/2018  for Firmware version 7.7.16.xxx     ["));
        QVERIFY(w.windowTitle().endsWith(']'));
        QCOMPARE(w.size(), QSize(1005, 652));
        // No session has opened yet, so the page tabs and the connected indicator are both hidden.
        QVERIFY(!w.pageControl()->isVisible());
        QVERIFY(!w.findChild<QWidget *>(names::window::Connected)->isVisible());
        QCOMPARE(w.findChild<QWidget *>(names::window::ConnectionPanel)->width(), 153);
        QCOMPARE(w.findChild<QWidget *>(names::window::DiskPanel)->width(), 139);
        QCOMPARE(w.progressBar()->height(), 22);
        QCOMPARE(w.progressBar()->value(), 0);
        QCOMPARE(w.findChild<QWidget *>(names::window::StatusBar)->height(), 19);
        // The expected widths of the seven status panels; the loop bound MainWindow::StatusPanels
        // indexes into these entries.
        const int widths[] = {100, 400, 80, 50, 50, 50, 50};
        for (int i = 0; i < MainWindow::StatusPanels; ++i) {
            QCOMPARE(w.statusPanel(i)->width(), widths[i]);
            QCOMPARE(w.statusPanel(i)->text(), QString());
            // Each panel's accessible description carries its index, for example
            // "StatusBar1.Panels[3]" for panel 3.
            QCOMPARE(w.statusPanel(i)->accessibleDescription(), QStringLiteral("StatusBar1.Panels[%1]").arg(i));
        }
        // The four disk size fields and the SD size field all start at "0", read-only and bold.
        for (const char *edit : {DiskRows[0].sizeField, DiskRows[1].sizeField, DiskRows[2].sizeField, DiskRows[3].sizeField, names::window::SdSize}) {
            auto *e = w.findChild<QLineEdit *>(edit);
            QCOMPARE(e->text(), QStringLiteral("0"));
            QVERIFY(e->isReadOnly());
            QVERIFY(e->font().bold());
        }
        // findChild without a name returns the first radio button it finds; the test expects that
        // button to be "UART", checked, and matching linkType.
        QVERIFY(w.findChild<QRadioButton *>()->isChecked());
        QCOMPARE(w.findChild<QRadioButton *>()->text(), QStringLiteral("UART"));
        QCOMPARE(w.linkType(), LinkType::Uart);
    }

    void pagesInOrder()
    {
        FakeLink link;
        FakeClock clock;
        MainWindow w(link, clock);
        struct Page {
            const char *name, *caption;
            bool enabled;
            int tag;
        };
        // The nine tabs in their expected order, each with its caption, enabled state and Tag;
        // only "Debug" and "Firmware load" start disabled, and only "Firmware load" has Tag 1.
        const Page pages[] = {
            {names::window::DebugPage, "Debug", false, 0},
            {names::window::ConfigPage, "Config", true, 0},
            {names::window::ScreenSetupPage, "Screen Setup", true, 0},
            {names::window::ExtraCodingPage, "Extra Coding", true, 0},
            {names::window::TransmissionPage, "Transmission", true, 0},
            {names::window::KeysPage, "Keys emul", true, 0},
            {names::window::SdPage, "ver.7.5 SD File Manager", true, 0},
            {names::window::ImagePage, "ver.7.6-7.7 Disk Image Loader", true, 0},
            {names::window::FirmwarePage, "Firmware load", false, 1},
        };
        QTabWidget *tabs = w.pageControl();
        QCOMPARE(tabs->count(), 9);
        for (int i = 0; i < 9; ++i) {
            QCOMPARE(tabs->widget(i)->objectName(), QString::fromLatin1(pages[i].name));
            QCOMPARE(tabs->tabText(i), QString::fromLatin1(pages[i].caption));
            QCOMPARE(tabs->widget(i)->isEnabled(), pages[i].enabled);
            QCOMPARE(tabs->widget(i)->property("Tag").toInt(), pages[i].tag);
        }
        // The image page is the tab shown at start.
        QCOMPARE(tabs->currentWidget()->objectName(), QString::fromLatin1(names::window::ImagePage));
        QVERIFY(!w.findChild<QPushButton *>(names::window::ShellUpdate)->isEnabled());
    }

    // The disk panel and the image page after a session opening through the real window.
    void diskSizesAndColours_data()
    {
        QTest::addColumn<QByteArray>("first");  // size bytes of a first session, or empty
        QTest::addColumn<QByteArray>("second"); // size bytes of the session checked
        QTest::addColumn<QStringList>("sizes"); // Edit6..Edit10
        QTest::addColumn<QString>("sizeColours"); // G/R per size field
        QTest::addColumn<QString>("fileColours"); // R, or - for not red, per file field
        QTest::addColumn<QString>("pickers");     // 1/0 per picker, then the SD page

        // All size bytes are 0: every size field and every file field turns red, and each picker
        // and the SD page are off.
        QTest::newRow("all absent") << QByteArray() << bytes({0, 0, 0, 0, 0})
                                    << QStringList{"0", "0", "0", "0", "0"} << "RRRRR" << "RRRR" << "00000";
        // With every byte at 255, the SD size reads 4080, which is 255 × 16; likewise byte 1 shows
        // 16 and byte 3 shows 48 in the other rows.
        QTest::newRow("largest") << QByteArray() << bytes({255, 255, 255, 255, 255})
                                 << QStringList{"255", "255", "255", "255", "4080"} << "GGGGG" << "----"
                                 << "11111";
        // Only the fourth byte is 0, so only the fourth size field and the fourth file field are
        // red and only the fourth picker is off; the SD byte 1 shows as 16.
        QTest::newRow("disk 3 absent, disk 2 present")
            << QByteArray() << bytes({8, 16, 4, 0, 1}) << QStringList{"8", "16", "4", "0", "16"} << "GGGRG"
            << "---R" << "11101";
        // A disk absent once keeps its red file field for the rest of the run.
        QTest::newRow("absent then present")
            << bytes({8, 0, 4, 2, 0}) << bytes({8, 16, 4, 2, 3}) << QStringList{"8", "16", "4", "2", "48"}
            << "GGGGG" << "-R--" << "11111";
    }
    void diskSizesAndColours()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(QStringList, sizes);
        QFETCH(QString, sizeColours);
        QFETCH(QString, fileColours);
        QFETCH(QString, pickers);

        // The rig stays hidden; the sessions are driven by passes rather than by clicks.
        WindowRig r(WindowRig::Hidden);
        for (const QByteArray &reply : {first, second}) {
            if (reply.isEmpty())
                continue;
            r.link.open(); // a new session: the total starts again from 0
            // A fresh session state for each opening, while the window keeps what the earlier
            // opening set, such as a red file field.
            r.s = Session{};
            r.rq().state = State::SessionOpening;
            // Two passes run before the reply arrives, and a third runs after it, which must leave
            // the request idle.
            r.pass();
            r.pass();
            // The reply is a 0x20 byte followed by the row's five size bytes.
            r.link.deliver(QByteArray(1, char(0x20)) + reply);
            r.pass();
            QCOMPARE(r.rq().state, State::Idle);
        }
        // The expected base colours: pure red, and the darker green (0, 128, 0).
        const QColor red(255, 0, 0), green(0, 128, 0);
        const auto base = [&](const char *name) { return r.control<QLineEdit>(name)->palette().color(QPalette::Base); };
        const char *sizeFields[] = {DiskRows[0].sizeField, DiskRows[1].sizeField, DiskRows[2].sizeField, DiskRows[3].sizeField, names::window::SdSize};
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(r.control<QLineEdit>(sizeFields[i])->text(), sizes[i]);
            QCOMPARE(base(sizeFields[i]), sizeColours[i] == 'G' ? green : red);
        }
        const char *fileFields[] = {DiskRows[0].fileField, DiskRows[1].fileField, DiskRows[2].fileField, DiskRows[3].fileField};
        const char *pickerNames[] = {DiskRows[0].picker, DiskRows[1].picker, DiskRows[2].picker, DiskRows[3].picker};
        for (int i = 0; i < 4; ++i) {
            // File fields are only checked for red or not red, so any other colour counts as "-".
            QCOMPARE(base(fileFields[i]) == red, fileColours[i] == 'R');
            QCOMPARE(r.control(pickerNames[i])->isEnabled(), pickers[i] == '1');
        }
        // The fifth picker character stands for the whole SD page, which is enabled whenever the
        // SD byte of the last session is non-zero.
        QCOMPARE(r.control(names::window::SdPage)->isEnabled(), pickers[4] == '1');
        // The opening shows the pages; "Firmware load" (Tag 1) stays off, the others on.
        QVERIFY(!r.window.pageControl()->isHidden());
        QVERIFY(!r.control(names::window::FirmwarePage)->isEnabled());
        QVERIFY(r.control(names::window::ImagePage)->isEnabled());
    }

    void visibleAndExitChangeNothing()
    {
        FakeLink link;
        FakeClock clock;
        MainWindow w(link, clock);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCoreApplication::processEvents();
        // Equal grabs before and after show that neither "Visible" nor "Exit" changes anything on
        // screen while no session runs.
        const QImage before = w.grab().toImage();
        w.findChild<QMenu *>(names::window::StatusMenu)->actions().first()->trigger();
        w.findChild<QPushButton *>(names::window::Exit)->click();
        QCoreApplication::processEvents();
        QCOMPARE(w.grab().toImage(), before);
        // Neither action touches the link either.
        QVERIFY(link.ops.isEmpty());
        QCOMPARE(w.findChild<QMenu *>(names::window::StatusMenu)->actions().first()->text(), QStringLiteral("Visible"));
    }

    void closeWaitsForExit()
    {
        FakeLink link;
        FakeClock clock;
        MainWindow w(link, clock);
        w.setErrorReporter([](const QString &) {});
        w.show();
        // Starts true so the check below fails if the queued lambda never ran.
        bool closedWhileRunning = true;
        // The lambda runs while connectClicked is still running the session: it tries to close the
        // window, records whether it closed, then ends the session with exitClicked.
        QTimer::singleShot(0, &w, [&] {
            w.close(); // refused while the session runs
            closedWhileRunning = !w.isVisible();
            w.exitClicked();
        });
        w.connectClicked();
        QVERIFY(!closedWhileRunning);
        QVERIFY(!w.isVisible()); // "Exit" ended the session, and the window closed then
    }

    // A step fails after the user asked to close: the window stays until the report is read.
    void closeWaitsForTheReportToBeRead()
    {
        FakeLink link;
        FakeClock clock;
        MainWindow w(link, clock);
        // A state value registered only for this test, with a step that always throws.
        constexpr State Failing{9000};
        w.session().driver().registerStep(Failing, [](Session &) {
            throw std::runtime_error("Cannot read file \"/home/u/disk0.imz\". Permission denied");
        });
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTimer::singleShot(0, &w, [&] {
            w.close();
            // The state is set after the close request, so the failing step runs in a session the
            // user has already asked to leave.
            w.session().driver().pending().state = Failing;
        });
        w.connectClicked();
        // Lets the error box appear as a child of the window.
        QCoreApplication::processEvents();

        // The QPointer turns null once the box is deleted, which QTRY_VERIFY below waits for.
        QPointer<QMessageBox> box = w.findChild<QMessageBox *>();
        QVERIFY(box);
        QVERIFY(box->isVisible());
        QCOMPARE(box->text(), QStringLiteral("Cannot read file \"/home/u/disk0.imz\". Permission denied"));
        QVERIFY(w.isVisible());

        // The window closes only after the Ok click has removed the box.
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        QTRY_VERIFY(box.isNull());
        QVERIFY(!w.isVisible());
    }

    void portSwitchDuringSession()
    {
        FakeLink link;
        FakeClock clock;
        MainWindow w(link, clock);
        QStringList errors;
        w.setErrorReporter([&](const QString &e) { errors << e; });
        // A link already open with three bytes received, which the port switch must discard.
        link.open();
        link.deliver({1, 2, 3});
        w.portChosen(QStringLiteral("/dev/ttyUSB1"));
        QCOMPARE(link.portName(), QStringLiteral("/dev/ttyUSB1"));
        QVERIFY(link.isOpen());
        // The received total starts again from 0 on the new port.
        QCOMPARE(link.totalReceived(), 0u);

        // The next open fails once with this message; the link stays closed and the message
        // reaches the error reporter exactly once.
        link.failOpens = 1;
        link.openError = QStringLiteral("/dev/ttyUSB2: no such device");
        w.portChosen(QStringLiteral("/dev/ttyUSB2"));
        QVERIFY(!link.isOpen());
        QCOMPARE(errors, QStringList({"/dev/ttyUSB2: no such device"}));
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
