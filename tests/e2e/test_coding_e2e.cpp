// The coding pages against the simulated unit on a real pseudo-terminal, through the real window
// and serial code: what the unit holds after a save is what the page showed, and a read brings
// it back unchanged.
#include "pages/designer_names.h"
#include "app/window_names.h"
#include "app/main_window.h"
#include "engine/base/clock.h"
#include "engine/link/serial_link.h"
#include "sim_process.h"
#include "test_bytes.h"
#include "user_actions.h"
#include "window_rig.h"
#include "widgets/editable_list.h"
#include "widgets/spin_edit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QMessageBox>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace mfd;
using namespace mfd::test;

namespace {

// The window on a serial link to the simulated unit, worked by name.
class Rig : public User {
public:
    // unitOptions: more of the simulated unit's options, its faults.
    explicit Rig(const QStringList &unitOptions = {})
        : User(w), sim(QStringList{"--hex", "--state-file", stateFile} + unitOptions)
    {
    }

    QTemporaryDir dir;
    QString stateFile = dir.filePath(QStringLiteral("unit.txt"));
    SimProcess sim;
    SerialLink link;
    SteadyClock clock;
    MainWindow w{link, clock};
    Session s;
    QStringList errors;

    // Opens a session the way "Connect" does, one pass at a time.
    bool open()
    {
        if (!sim.started())
            return false;
        w.setErrorReporter([this](const QString &e) { errors << e; });
        w.show();
        QApplication::setActiveWindow(&w);
        w.portChosen(sim.port());
        if (!w.session().driver().tryOpen())
            return false;
        w.session().driver().pending().state = State::SessionOpening;
        return untilIdle();
    }
    // Passes until the driver rests, sleeping between passes on the window's events.
    bool untilIdle(int limitMs = 5000)
    {
        if (passUntilIdle(w, s, limitMs))
            return true;
        qWarning("driver still in state %d", int(w.session().driver().pending().state));
        return false;
    }
    // What the unit holds under a key of its state dump ("config", "extra", "gears", "gamma12").
    QByteArray unit(const QString &key) { return unitState(stateFile, key); }
    // A frame without a reply: the unit's dump is polled until it holds what is expected.
    bool unitHolds(const QString &key, const QByteArray &expected, int limitMs = 5000)
    {
        QElapsedTimer t;
        t.start();
        while (unit(key) != expected && t.elapsed() < limitMs)
            w.processEvents(true, 10);
        return unit(key) == expected;
    }

    bool request(const char *button)
    {
        click(button);
        return untilIdle();
    }
    int value(const char *name) { return find<SpinEdit>(name)->value(); }

    // Everything a page shows: spin edit texts, list texts, check marks, the chosen theme.
    QStringList shown(const char *page)
    {
        QStringList v;
        QWidget *p = find(page);
        for (auto *e : p->findChildren<SpinEdit *>())
            v << e->objectName() + '=' + e->text();
        for (auto *l : p->findChildren<EditableList *>())
            v << l->objectName() + '=' + l->text();
        for (auto *l : p->findChildren<QListWidget *>())
            for (int i = 0; i < l->count(); ++i)
                v << l->objectName() + QString::number(i) + '=' + QString::number(l->item(i)->checkState());
        for (auto *r : p->findChildren<QRadioButton *>())
            if (r->isChecked())
                v << "theme=" + r->text();
        v.sort();
        return v;
    }
};

} // namespace

class TestCodingE2e : public QObject {
    Q_OBJECT
private slots:
    void configRoundTrip();
    void extraCodingRoundTrip();
    void gearboxRoundTrip();
    void gammaTablesArriveAsShown();
    void extraSaveRightAfterConnect_data();
    void extraSaveRightAfterConnect();
    void configSaveRightAfterConnect();
    void checkFlashDiskAsksFirst_data();
    void checkFlashDiskAsksFirst();
};

namespace {
// What the unit receives as a session opens: the handshake, the disk-size query.
const QStringList Opening{QStringLiteral("A1 04 4B 6F 72 76"), QStringLiteral("A6 01 20")};
} // namespace

void TestCodingE2e::configRoundTrip()
{
    Rig r;
    QVERIFY(r.open());
    const QByteArray held = r.unit("config");
    QCOMPARE(held.size(), 26);
    QVERIFY(r.request(names::config::Read));
    QCOMPARE(r.value(names::config::Number), int(std::uint8_t(held[0]) | std::uint8_t(held[1]) << 8));

    r.paste(names::config::Number, "745");
    r.pick(names::config::Version, 3); // "76"
    r.pick(names::config::Display, 2); // display 12
    r.pick(names::config::CanMode, 3); // CAN disable
    r.pick(names::config::Model, 14); // "41 Seat Leon 1M (immo3)"
    r.pick(names::config::Language, 9); // GER
    r.pick(names::config::Buttons, 1);
    r.pick(names::config::Boost, 4);
    r.pick(names::config::Remap, 1);
    r.paste(names::config::Battery1, "111");
    r.paste(names::config::Battery2, "122");
    const QStringList before = r.shown(names::window::ConfigPage);
    QVERIFY(r.request(names::config::Save));
    QVERIFY(r.request(names::config::Read));

    // 745 and 745 - 400, the constants, the unit's own byte 19, and each setting as picked.
    const QByteArray expected = bytes({0xE9, 0x02, 0x00, 0x00, 76, 123, 0x01, 0x01, 0x59, 0x01, 0x00, 0x00, 0x01, 0x00,
                                       0x00, 0x00, 0x01, 0x01, 15, std::uint8_t(held[19]), 4, 1, 10, 111, 122, 41});
    QCOMPARE(r.unit("config"), expected);
    QCOMPARE(r.shown(names::window::ConfigPage), before);
    QCOMPARE(r.errors, QStringList());
}

void TestCodingE2e::extraCodingRoundTrip()
{
    Rig r;
    QVERIFY(r.open());
    const QByteArray held = r.unit("extra");
    QCOMPARE(held.size(), 8);
    QVERIFY(r.request(names::extraCoding::Read));
    // A configuration read puts the configuration's bytes 5 and 6 in the shared record buffer;
    // the extra coding save must still send back the unit's own.
    QVERIFY(r.request(names::config::Read));

    const int warnings = std::uint8_t(held[0]) ^ 0x80, switches = std::uint8_t(held[2]) ^ 0x01;
    r.toggle(names::extraCoding::Warnings, 7);
    r.toggle(names::extraCoding::Switches, 0);
    r.paste(names::extraCoding::SpeedLimit, "120");
    r.paste(names::extraCoding::CoffeeTime, "250");
    r.paste(names::extraCoding::CoffeeDistance, "330");
    r.toggle(names::extraCoding::Gearbox, 1);
    r.chooseRadio(names::extraCoding::Themes, "Green (Skoda)");
    const int gearbox = (std::uint8_t(held[7]) & 3) ^ 2;
    const QStringList before = r.shown(names::window::ExtraCodingPage);
    QVERIFY(r.request(names::extraCoding::Save));
    QVERIFY(r.request(names::extraCoding::Read));

    QCOMPARE(r.unit("extra"), bytes({warnings, 120, switches, 25, 33, std::uint8_t(held[5]), std::uint8_t(held[6]),
                                     0xC0 | gearbox}));
    QCOMPARE(r.shown(names::window::ExtraCodingPage), before);
}

void TestCodingE2e::gearboxRoundTrip()
{
    Rig r;
    QVERIFY(r.open());
    const QByteArray held = r.unit("gears");
    QCOMPARE(held.size(), 6);
    QVERIFY(r.request(names::transmission::Read));
    QCOMPARE(r.value(names::transmission::NumberEdits[0]), int(std::uint8_t(held[0])));

    r.paste(names::transmission::SpeedEdits[1], "45"); // gear 2: 44
    r.paste(names::transmission::NumberEdits[4], "30"); // gear 5: 30, speed 67
    QCOMPARE(r.value(names::transmission::NumberEdits[1]), 44);
    QCOMPARE(r.value(names::transmission::SpeedEdits[4]), 67);
    const QStringList before = r.shown(names::window::TransmissionPage);
    QVERIFY(r.request(names::transmission::Save));
    QVERIFY(r.request(names::transmission::Read));

    QByteArray expected = held;
    expected[1] = 44;
    expected[4] = 30;
    QCOMPARE(r.unit("gears"), expected);
    QCOMPARE(r.shown(names::window::TransmissionPage), before);
}

void TestCodingE2e::gammaTablesArriveAsShown()
{
    Rig r;
    QVERIFY(r.open());

    // The first page after a preset and an edit: rows of a high and a low nibble or one value.
    r.click(names::gamma::PresetIli9481);
    r.paste(names::gamma::Hx8375bEdits[5][0], "9");
    r.paste(names::gamma::Hx8375bEdits[6][1], "5");
    const std::pair<const char *, const char *> rows[12] = {
        {names::gamma::Hx8375bEdits[0][0], names::gamma::Hx8375bEdits[0][1]}, {names::gamma::Hx8375bEdits[1][0], names::gamma::Hx8375bEdits[1][1]}, {names::gamma::Hx8375bEdits[2][0], names::gamma::Hx8375bEdits[2][1]},
        {names::gamma::Hx8375bEdits[3][0], names::gamma::Hx8375bEdits[3][1]}, {names::gamma::Hx8375bEdits[4][0], nullptr}, {names::gamma::Hx8375bEdits[5][0], nullptr},
        {names::gamma::Hx8375bEdits[6][0], names::gamma::Hx8375bEdits[6][1]}, {names::gamma::Hx8375bEdits[7][0], names::gamma::Hx8375bEdits[7][1]}, {names::gamma::Hx8375bEdits[8][0], names::gamma::Hx8375bEdits[8][1]},
        {names::gamma::Hx8375bEdits[9][0], names::gamma::Hx8375bEdits[9][1]}, {names::gamma::Hx8375bEdits[10][0], nullptr}, {names::gamma::Hx8375bEdits[11][0], nullptr},
    };
    QByteArray first;
    for (const auto &[high, low] : rows)
        first.append(char(low ? r.value(high) * 16 + r.value(low) : r.value(high)));
    QCOMPARE(first.at(5), char(9));
    QVERIFY(r.request(names::gamma::Hx8375bSet));
    QVERIFY(r.unitHolds("gamma12", first));

    // One value per byte on the other two pages, in designer order (the ILI9486 numbering skips 90).
    const auto table = [&r](QList<int> numbers) {
        QByteArray t;
        for (int n : numbers)
            t.append(char(r.value(qPrintable(QStringLiteral("SpinEdit%1").arg(n)))));
        return t;
    };
    QList<int> hx8357c, ili9486;
    for (int n = 41; n <= 74; ++n)
        hx8357c << n;
    for (int n = 75; n <= 105; ++n)
        if (n != 90)
            ili9486 << n;

    r.paste(names::gamma::Hx8357cEdits[0], "100");
    r.paste(names::gamma::Hx8357cEdits[23], "17");
    r.paste(names::gamma::Hx8357cEdits[32], "200");
    QVERIFY(r.request(names::gamma::Hx8357cSet));
    QVERIFY(r.unitHolds("gamma34", table(hx8357c)));

    r.paste(names::gamma::Ili9486Edits[8], "135");
    r.paste(names::gamma::Ili9486Edits[29], "3");
    QVERIFY(r.request(names::gamma::Ili9486Set));
    QVERIFY(r.unitHolds("gamma30", table(ili9486)));
    QCOMPARE(r.unit("gamma30").at(8), char(135));

    QVERIFY(r.request(names::gamma::Ili9486Save));
    QVERIFY(r.request(names::gamma::Hx8357cDefault));
    // The unit keeps save and default requests as plain commands.
    QElapsedTimer t;
    t.start();
    while (!r.sim.frames().contains("A6 01 3D") && t.elapsed() < 5000)
        r.w.processEvents(true, 10);
    const QStringList frames = r.sim.frames();
    QCOMPARE(frames.mid(frames.size() - 2), QStringList({"A6 01 1F", "A6 01 3D"}));
}

// "Save Config" right after Connect, the page still at its start values: asked first ("No"
// sends nothing); after "Yes" the record is read for the unit's own byte 19, which the page
// does not show, and the page's values go out with it instead of a 0.
void TestCodingE2e::configSaveRightAfterConnect()
{
    Rig r;
    QVERIFY(r.open());
    const QByteArray held = r.unit("config");
    QCOMPARE(held.size(), 26);
    QVERIFY(held[19] != 0); // the byte a save of the start values used to lose

    r.click(names::config::Save);
    QMessageBox *box = openQuestion(r.w);
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("The page shows values not read from this unit: write them?"));
    answer(r.w, QMessageBox::No);
    QVERIFY(r.untilIdle());
    QVERIFY(!r.sim.waitForFrames(int(Opening.size()) + 1, 300));

    r.click(names::config::Save);
    answer(r.w, QMessageBox::Yes);
    QVERIFY(r.untilIdle());
    QVERIFY(r.sim.waitForFrames(int(Opening.size()) + 2));
    const QStringList frames = r.sim.frames();
    QCOMPARE(frames.mid(0, Opening.size() + 1), Opening + QStringList{QStringLiteral("A6 01 18")});
    QVERIFY2(frames.value(Opening.size() + 1).startsWith(QStringLiteral("A6 1B 16 BC 02 00 00 07")),
             qPrintable(frames.join('|')));
    // No. 700 and Version 7 as the page shows them, the unit's byte 19 as it was.
    QByteArray now;
    QTRY_VERIFY((now = r.unit("config")).left(5) == bytes({0xBC, 0x02, 0x00, 0x00, 0x07}));
    QCOMPARE(now[19], held[19]);
    QCOMPARE(r.errors, QStringList());
}

// "Save Extra Encode" with no read in the session: the save reads the unit's record first and
// sends back its own bytes 5 and 6 with the page's values; a unit silent on that read gets no
// save, and the error report says why.
void TestCodingE2e::extraSaveRightAfterConnect_data()
{
    QTest::addColumn<QStringList>("unit");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QStringList>("errors");
    QTest::newRow("the unit answers the read") << QStringList{} << true << QStringList{};
    // Frame 3, after the handshake and the disk-size query, is the read.
    QTest::newRow("the unit is silent on the read")
        << QStringList{"--drop-reply", "3"} << false
        << QStringList{"The unit did not send its extra coding, so nothing was saved (awaiting the extra coding "
                       "record, 0 of 10 bytes arrived)."};
}

void TestCodingE2e::extraSaveRightAfterConnect()
{
    QFETCH(QStringList, unit);
    QFETCH(bool, saved);
    Rig r(unit);
    QVERIFY(r.open());
    const QByteArray held = r.unit("extra");
    QCOMPARE(held.size(), 8);
    QVERIFY(held[5] != 0 && held[6] != 0); // bytes a save of zeros would lose

    r.click(names::extraCoding::Save);
    answer(r.w, QMessageBox::Yes);
    QVERIFY(r.untilIdle(10000));

    // The page at start: nothing checked, 90 km/h, 240 min, 240 km, Navy (VW).
    const QByteArray page = bytes({0x00, 0x5A, 0x00, 0x18, 0x18, std::uint8_t(held[5]), std::uint8_t(held[6]), 0x00});
    QStringList expected = Opening + QStringList{QStringLiteral("A6 01 17")};
    if (saved)
        expected << QStringLiteral("A6 09 15 ") + QString::fromLatin1(page.toHex(' ').toUpper());
    QVERIFY(r.sim.waitForFrames(int(expected.size())));
    QVERIFY(!r.sim.waitForFrames(int(expected.size()) + 1, 300));
    QCOMPARE(r.sim.frames(), expected);
    QVERIFY(r.unitHolds(QStringLiteral("extra"), saved ? page : held));
    QTEST(r.errors, "errors");
}

// "Check Flash Disk ..." asks first: "No" leaves the unit alone, "Yes" resets its SERVICE
// records (code 55) and the unit answers with its configuration record.
void TestCodingE2e::checkFlashDiskAsksFirst_data()
{
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QStringList>("frames");
    QTest::newRow("No") << false << Opening;
    QTest::newRow("Yes") << true << Opening + QStringList{QStringLiteral("A6 01 37")};
}

void TestCodingE2e::checkFlashDiskAsksFirst()
{
    QFETCH(bool, yes);
    QFETCH(QStringList, frames);
    Rig r;
    QVERIFY(r.open());
    const int numberBefore = r.value(names::config::Number);
    r.click(names::image::CheckFlashDisk);
    QMessageBox *box = nullptr;
    QTRY_VERIFY((box = r.w.findChild<QMessageBox *>(QStringLiteral("checkFlashDiskQuestion"))) && box->isVisible());
    QTest::mouseClick(box->button(yes ? QMessageBox::Yes : QMessageBox::No), Qt::LeftButton);
    QTRY_VERIFY(!r.w.findChild<QMessageBox *>(QStringLiteral("checkFlashDiskQuestion")));
    QVERIFY(r.untilIdle());

    QVERIFY(r.sim.waitForFrames(int(frames.size())));
    QVERIFY(!r.sim.waitForFrames(int(frames.size()) + 1, 300));
    QCOMPARE(r.sim.frames(), frames);
    // The unit's answer to the reset, its configuration record, reaches the configuration page.
    QCOMPARE(r.value(names::config::Number), yes ? 712 : numberBefore);
    QCOMPARE(r.errors, QStringList());
}

QTEST_MAIN(TestCodingE2e)
#include "test_coding_e2e.moc"
