// The one-shot service commands, pressed through the real window (offscreen) on a fake link:
// what each control leaves for the driver, and the frame the next pass sends.

#include "pages/designer_names.h"
#include "app/window_names.h"
#include "pages/service_pages.h"
#include "test_bytes.h"
#include "user_actions.h"
#include "widgets/spin_edit.h"
#include "window_rig.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

using namespace mfd;
using namespace mfd::test;

class TestServiceCommands : public QObject {
    Q_OBJECT

private slots:
    // Each row clicks one control once or more and checks the request it leaves and the exact
    // bytes the next driver pass writes.
    void controlSendsItsFrame_data();
    void controlSendsItsFrame();
    void lastActionBeforeAPassWins_data();
    void lastActionBeforeAPassWins();
    void brightnessSpinsInTens();
    void keysStandBesideTheStalkTip();
    void gammaPagesTakeTheRightHalf();
};

// Columns left empty mean no spin edit is involved. presses counts every click, including the last
// one, which is the one checked.
void TestServiceCommands::controlSendsItsFrame_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("caption");  // its accessible name
    QTest::addColumn<QString>("edit");     // spin edit typed into before the click, or empty
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");    // what the edit shows after the click
    QTest::addColumn<int>("presses");      // earlier presses each get a pass of their own
    QTest::addColumn<QByteArray>("frame"); // empty: no request at all

    // Rows for controls that take no argument: a single press, with a three-byte frame whose last
    // byte is the control's code.
    auto plain = [](const char *row, const char *control, const char *caption, int code) {
        QTest::newRow(row) << control << caption << QString() << QString() << QString() << 1
                           << bytes({0xA6, 0x01, code});
    };
    plain("+", names::keys::Plus, "+", 0x01);
    plain("-", names::keys::Minus, "-", 0x02);
    plain("Reset", names::keys::Reset, "Reset", 0x03);
    plain("Long reset", names::keys::LongReset, "Long reset", 0x04);
    plain("LONG+", names::keys::LongPlus, "LONG+", 0x05);
    plain("LONG-", names::keys::LongMinus, "LONG-", 0x06);
    plain("Screen size setup", names::screenSetup::SizeSetup, "Screen size setup", 0x0A);
    plain("Top line Down", names::screenSetup::TopDown, "Down", 0x0B);
    plain("Top line Up", names::screenSetup::TopUp, "Up", 0x0C);
    plain("Bottom line Down", names::screenSetup::BottomDown, "Down", 0x0D);
    plain("Bottom line Up", names::screenSetup::BottomUp, "Up", 0x0E);
    plain("Save size", names::screenSetup::SaveSize, "Save size", 0x0F);
    plain("Sleep In", names::screenSetup::SleepIn, "Sleep In", 0x65);
    plain("Sleep Out", names::screenSetup::SleepOut, "Sleep Out", 0x64);
    plain("TurboTimer switch ON", names::screenSetup::TurboTimerOn, "TurboTimer switch ON", 0x07);
    plain("TurboTimer switch OFF", names::screenSetup::TurboTimerOff, "TurboTimer switch OFF", 0x08);
    // Both Reboot buttons and "Update RG" carry the same code, 0x19, so they must leave the same
    // frame.
    plain("Reboot, Config page", names::config::Reboot, "Reboot", 0x19);
    plain("Reboot, image page", names::image::Reboot, "Reboot", 0x19);
    plain("Update RG, SD page", names::sd::UpdateRg, "Update RG", 0x19);

    // Rows for buttons that send the value of their spin edit as a fourth byte. shown is what the
    // edit displays after the click, which differs from typed when the value is clamped.
    auto arg = [](const char *row, const char *control, const char *caption, const char *edit, const char *typed,
                  const char *shown, QByteArray frame) {
        QTest::newRow(row) << control << caption << edit << typed << shown << 1 << frame;
    };
    // Nothing is typed here, so the frame carries the edit's initial value of 0.
    arg("Brightness at start", names::screenSetup::Brightness, "Brightness", names::screenSetup::BrightnessValue, "", "0", bytes({0xA6, 0x02, 0x32, 0x00}));
    // 70 typed goes out as 0x46.
    arg("Brightness 70", names::screenSetup::Brightness, "Brightness", names::screenSetup::BrightnessValue, "70", "70", bytes({0xA6, 0x02, 0x32, 0x46}));
    arg("Brightness 0", names::screenSetup::Brightness, "Brightness", names::screenSetup::BrightnessValue, "0", "0", bytes({0xA6, 0x02, 0x32, 0x00}));
    // 150 is above the edit's maximum. The edit shows 100 and the frame carries 0x64.
    arg("Brightness 150 typed", names::screenSetup::Brightness, "Brightness", names::screenSetup::BrightnessValue, "150", "100", bytes({0xA6, 0x02, 0x32, 0x64}));
    arg("Brightness -5 typed", names::screenSetup::Brightness, "Brightness", names::screenSetup::BrightnessValue, "-5", "0", bytes({0xA6, 0x02, 0x32, 0x00}));
    // Text that is not a number stays in the field as typed, but the value sent remains 0.
    arg("Brightness not a number", names::screenSetup::Brightness, "Brightness", names::screenSetup::BrightnessValue, "7a", "7a", bytes({0xA6, 0x02, 0x32, 0x00}));
    arg("Brightness 300 typed", names::screenSetup::Brightness, "Brightness", names::screenSetup::BrightnessValue, "300", "100", bytes({0xA6, 0x02, 0x32, 0x64}));
    arg("Doors 32", names::screenSetup::Doors, "Doors", names::screenSetup::DoorsValue, "32", "32", bytes({0xA6, 0x02, 0x14, 0x20}));
    arg("Doors 5", names::screenSetup::Doors, "Doors", names::screenSetup::DoorsValue, "5", "5", bytes({0xA6, 0x02, 0x14, 0x05}));
    // Doors tops out at 32. Both 33 and 256 are shown as 32 and sent as 0x20.
    arg("Doors 33 typed", names::screenSetup::Doors, "Doors", names::screenSetup::DoorsValue, "33", "32", bytes({0xA6, 0x02, 0x14, 0x20}));
    arg("Doors 256 typed", names::screenSetup::Doors, "Doors", names::screenSetup::DoorsValue, "256", "32", bytes({0xA6, 0x02, 0x14, 0x20}));

    // kl 15 is checkable, so its code depends on the tick state after the last press. An odd press
    // count ticks it (0x34) and an even count clears it (0x33).
    QTest::newRow("kl 15 ticked") << names::screenSetup::Kl15 << "kl 15" << QString() << QString() << QString() << 1
                                  << bytes({0xA6, 0x01, 0x34});
    QTest::newRow("kl 15 cleared") << names::screenSetup::Kl15 << "kl 15" << QString() << QString() << QString() << 2
                                   << bytes({0xA6, 0x01, 0x33});
    QTest::newRow("kl 15 ticked again") << names::screenSetup::Kl15 << "kl 15" << QString() << QString() << QString() << 3
                                        << bytes({0xA6, 0x01, 0x34});
    // s86 toggles in the window but leaves no request in either state, so the pass sends nothing.
    QTest::newRow("s86 ticked") << names::screenSetup::S86 << "s86" << QString() << QString() << QString() << 1 << QByteArray();
    QTest::newRow("s86 cleared") << names::screenSetup::S86 << "s86" << QString() << QString() << QString() << 2 << QByteArray();
}

void TestServiceCommands::controlSendsItsFrame()
{
    QFETCH(QString, control);
    QFETCH(QString, caption);
    QFETCH(QString, edit);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, presses);
    QFETCH(QByteArray, frame);

    // A fresh rig for each row, so presses from one row cannot leak into the next.
    WindowRig r;
    QVERIFY(r.ready());
    auto *w = r.control<QAbstractButton>(control);
    // Only a missing control whose name starts with "BitBtn", other than the image page's Reboot,
    // is skipped. Any other missing control fails at the QVERIFY2 below.
    if (!w && control.startsWith(QLatin1String("BitBtn")) && control != QLatin1String(names::image::Reboot))
        QSKIP("this reboot button belongs to a page not built yet");
    QVERIFY2(w, qPrintable(control));
    QCOMPARE(w->accessibleName(), caption);
    // The caption must serve as both the accessible name and the visible text.
    QCOMPARE(w->text(), caption);

    PendingRequest &rq = r.window.session().driver().pending();
    // 140 has no step: whatever the control leaves, the state before it is not 50 or 51 already.
    rq.state = State::FirmwareSend;
    // Each earlier press gets its own pass, and the state is then reset. This way the final click
    // starts from the same state in every row, and only the last press can produce the frame.
    for (int i = 1; i < presses; ++i) {
        click(w);
        r.window.session().driver().pass(r.s);
        rq.state = State::FirmwareSend;
    }
    // Clears what the earlier passes wrote, so the checks below see only the final pass.
    r.link.clearRecord();

    // Typing happens only when the row names both an edit and some text. The "at start" row
    // therefore clicks with the edit's untouched value.
    if (!edit.isEmpty() && !typed.isEmpty())
        typeInto(r.control<SpinEdit>(edit), typed);
    click(w);
    if (!edit.isEmpty())
        QCOMPARE(r.control<SpinEdit>(edit)->findChild<QLineEdit *>()->text(), shown);
    // For checkable controls, the final checked state follows the press count's parity (see the kl
    // 15 rows).
    if (w->isCheckable())
        QCOMPARE(w->isChecked(), presses % 2 == 1);

    // The handler only leaves the request; nothing reaches the link before the next pass.
    QVERIFY(r.link.sent.empty());
    // The expected state is derived from the frame length. No frame means the state set above is
    // unchanged. A four-byte frame means a command with an argument, and a three-byte frame means
    // a plain command.
    const State expectedState = frame.isEmpty() ? State::FirmwareSend
                              : frame.size() == 4 ? State::CommandArg
                                                  : State::Command;
    QCOMPARE(rq.state, expectedState);

    // Stray bytes from the unit wait in the queue; a sending step purges them and marks after.
    r.link.deliver({0x55, 0x66, 0x77});
    r.window.session().driver().pass(r.s);
    // The pass must write exactly the row's frame, byte for byte.
    QCOMPARE(r.link.sentBytes(), frame);
    if (frame.isEmpty()) {
        // When nothing is sent, the link records no operation at all, not even the purge.
        QVERIFY(r.link.ops.isEmpty());
        QCOMPARE(rq.state, State::FirmwareSend);
    } else {
        QCOMPARE(r.link.ops.value(0), QStringLiteral("clearInput"));
        QCOMPARE(r.link.ops.size(), 1 + frame.size()); // one writeByte per byte
        QCOMPARE(r.link.available(), 0u);
        // The mark is 3 for both three- and four-byte frames, which equals the number of stray
        // bytes delivered before the pass.
        QCOMPARE(r.s.receivedAtFrame, 3u);
        QCOMPARE(rq.state, State::Idle);
        // Nothing is awaited: the next pass shows idle and sends nothing.
        r.link.clearRecord();
        r.link.deliver({0x01, 0x02});
        r.window.session().driver().pass(r.s);
        // On the idle pass, status panel 4 reads "1000". The two delivered bytes stay unread in
        // the queue.
        QCOMPARE(r.window.statusPanel(4)->text(), QStringLiteral("1000"));
        QVERIFY(r.link.ops.isEmpty());
        QCOMPARE(r.link.available(), 2u);
    }
    // No row may raise an error through the reporter.
    QVERIFY(r.errors.isEmpty());
}

void TestServiceCommands::lastActionBeforeAPassWins_data()
{
    // An entry "Name=value" types the value into that button's spin edit and then clicks the
    // button. A plain name is just clicked.
    QTest::addColumn<QStringList>("clicks"); // "Button21=5" types 5 into the button's edit first
    QTest::addColumn<QByteArray>("frame");

    // Every row clicks twice before a single pass. The frame sent must belong to the later click.
    QTest::newRow("+ twice") << QStringList{names::keys::Plus, names::keys::Plus} << bytes({0xA6, 0x01, 0x01});
    QTest::newRow("Doors then +") << QStringList{"Button21=5", names::keys::Plus} << bytes({0xA6, 0x01, 0x01});
    QTest::newRow("+ then Doors") << QStringList{names::keys::Plus, "Button21=5"} << bytes({0xA6, 0x02, 0x14, 0x05});
    QTest::newRow("Brightness then Doors")
        << QStringList{"Button1=70", "Button21=5"} << bytes({0xA6, 0x02, 0x14, 0x05});
    // Ticking and then clearing kl 15 before a pass sends only the cleared code.
    QTest::newRow("kl 15 ticked and cleared") << QStringList{names::screenSetup::Kl15, names::screenSetup::Kl15} << bytes({0xA6, 0x01, 0x33});
    // s86 leaves no request of its own, so it does not displace the earlier Sleep In request.
    QTest::newRow("Sleep In then s86") << QStringList{names::screenSetup::SleepIn, names::screenSetup::S86} << bytes({0xA6, 0x01, 0x65});
}

void TestServiceCommands::lastActionBeforeAPassWins()
{
    QFETCH(QStringList, clicks);
    QFETCH(QByteArray, frame);

    WindowRig r;
    QVERIFY(r.ready());
    // Starting from Idle, the first click's request is visible until the second click replaces it.
    r.window.session().driver().pending().state = State::Idle;
    for (const QString &c : clicks) {
        const QStringList parts = c.split(QLatin1Char('='));
        if (parts.size() == 2)
            typeInto(r.control<SpinEdit>(parts[0] == QLatin1String(names::screenSetup::Brightness) ? names::screenSetup::BrightnessValue : names::screenSetup::DoorsValue), parts[1]);
        click(r.control(parts[0]));
    }
    r.window.session().driver().pass(r.s);
    QCOMPARE(r.link.sentBytes(), frame);
    // After sending, the request returns to Idle. A second pass must therefore send nothing, which
    // shows the overwritten click was not queued.
    QCOMPARE(r.window.session().driver().pending().state, State::Idle);
    r.link.clearRecord();
    r.window.session().driver().pass(r.s);
    QVERIFY(r.link.sent.empty());
}

void TestServiceCommands::brightnessSpinsInTens()
{
    WindowRig r;
    QVERIFY(r.ready());
    auto *brightness = r.control<SpinEdit>(names::screenSetup::BrightnessValue);
    auto *doors = r.control<SpinEdit>(names::screenSetup::DoorsValue);
    QCOMPARE(brightness->accessibleName(), QStringLiteral("Brightness"));
    QCOMPARE(doors->accessibleName(), QStringLiteral("Doors"));
    // The edit must be on the shown page and focused for the key clicks to reach it.
    bringToFront(brightness);
    brightness->setFocus();
    // One Up from 0 gives 10, so the step is 10.
    QTest::keyClick(brightness, Qt::Key_Up);
    QCOMPARE(brightness->value(), 10);
    // Twelve more steps would reach 130. The value stops at 100, so the maximum clamps it. One
    // Down then gives 90.
    for (int i = 0; i < 12; ++i)
        QTest::keyClick(brightness, Qt::Key_Up);
    QCOMPARE(brightness->value(), 100);
    QTest::keyClick(brightness, Qt::Key_Down);
    QCOMPARE(brightness->value(), 90);
    doors->setFocus();
    // The Doors edit steps by 1 from 0 and tops out at 32, matching the clamping in
    // controlSendsItsFrame.
    QTest::keyClick(doors, Qt::Key_Up);
    QCOMPARE(doors->value(), 1);
    QCOMPARE(doors->maximum(), 32);
}

void TestServiceCommands::keysStandBesideTheStalkTip()
{
    WindowRig r;
    QVERIFY(r.ready());
    QWidget *page = r.control(names::window::KeysPage);
    QVERIFY(page);
    bringToFront(page);
    // Each row pairs a short-press key with its long-press key.
    const char *grid[3][2] = {{names::keys::Plus, names::keys::LongPlus}, {names::keys::Minus, names::keys::LongMinus}, {names::keys::Reset, names::keys::LongReset}};
    const QLabel *picture = nullptr;
    // The picture is taken as the last label on the page that holds a pixmap. Labels showing only
    // text are passed over.
    for (QLabel *l : page->findChildren<QLabel *>())
        if (!l->pixmap().isNull())
            picture = l;
    QVERIFY(picture);
    // Within each row, both buttons share a vertical centre, and the short press sits left of the
    // long press and right of the picture. Each row lies wholly below the row above it.
    for (int row = 0; row < 3; ++row) {
        QWidget *shortPress = r.control(grid[row][0]);
        QWidget *longPress = r.control(grid[row][1]);
        QVERIFY(shortPress && longPress);
        QCOMPARE(shortPress->geometry().center().y(), longPress->geometry().center().y());
        QVERIFY(shortPress->geometry().right() < longPress->geometry().left());
        QVERIFY(shortPress->geometry().left() > picture->geometry().right());
        if (row > 0)
            QVERIFY(shortPress->geometry().top() > r.control(grid[row - 1][0])->geometry().bottom());
    }
    // The bottom row stands level with the pictured "Reset" key.
    const int resetKeyY = picture->geometry().top() + KeysPage::resetKeyCentre().y();
    QVERIFY(r.control(names::keys::Reset)->geometry().top() <= resetKeyY);
    QVERIFY(r.control(names::keys::Reset)->geometry().bottom() >= resetKeyY);
}

void TestServiceCommands::gammaPagesTakeTheRightHalf()
{
    WindowRig r;
    QVERIFY(r.ready());
    QWidget *page = r.control(names::window::ScreenSetupPage);
    bringToFront(page);
    // The groups are found through their buttons' parent widgets: the Brightness button's group
    // and the size-setup button's group. The first group must lie below the second.
    QWidget *debug = r.control(names::screenSetup::Brightness)->parentWidget();
    QWidget *screenSize = r.control(names::screenSetup::SizeSetup)->parentWidget();
    QVERIFY(debug->geometry().top() > screenSize->geometry().bottom());
    // The gamma pages are the page's other direct child besides the two groups' column.
    QWidget *gamma = nullptr;
    // Only direct children are scanned. The gamma widget is the last one that is neither of the
    // two groups, so the test fails if no such child exists.
    for (QWidget *child : page->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (child != debug && child != screenSize)
            gamma = child;
    QVERIFY(gamma);
    QVERIFY(gamma->geometry().left() > debug->geometry().right());
    // The 20-pixel slack lets the gamma pages start slightly left of the page's middle.
    QVERIFY(gamma->geometry().left() >= page->width() / 2 - 20);
}

QTEST_MAIN(TestServiceCommands)
#include "test_service_commands.moc"
