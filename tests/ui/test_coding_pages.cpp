// The coding pages through their controls in the real window, offscreen: clicks, typed and
// pasted text, picks from drop-downs, focus changes. The driver runs on a fake link, one pass at
// a time, and every frame and reply is checked byte for byte.
#include "pages/designer_names.h"
#include "app/window_names.h"
#include "test_bytes.h"
#include "user_actions.h"
#include "widgets/editable_list.h"
#include "widgets/spin_edit.h"
#include "window_rig.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QMessageBox>
#include <QtTest>
#include <functional>

using namespace mfd;
using namespace mfd::test;

namespace {

QByteArray frame(int code, const QByteArray &payload = {})
{
    return bytes({0xA6, 1 + int(payload.size()), code}) + payload;
}

// Two leading bytes the shell must drop unseen; values no record byte would be mistaken for.
const QByteArray Leading = bytes({0xEE, 0xDD});

QByteArray with(QByteArray b, std::initializer_list<std::pair<int, int>> changes)
{
    for (auto [at, v] : changes)
        b[at] = char(v);
    return b;
}

// The configuration record of a read whose every shown value differs from the start state.
const QByteArray SampleConfig = bytes({0x2C, 0x03, 0x00, 0x00, 0x4B, 0x7B, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x11, 0x22,
                                       0x33, 0x44, 0x55, 0x66, 0x0F, 0x5A, 0x04, 0x01, 0x13, 0x6E, 0x78, 0x1F});
const QByteArray SampleExtra = bytes({0x81, 0x6E, 0x42, 0x0C, 0x14, 0x33, 0x44, 0x82});
// The unit's record where a save reads it first: every byte unlike the page's start state and
// unlike SampleExtra.
const QByteArray UnitExtra = bytes({0x7E, 0x96, 0xBD, 0x3C, 0x3C, 0x55, 0x66, 0x41});

// The shown window at rest, worked by name.
struct Rig : WindowRig, User {
    Rig() : User(window) { rq().state = State::Idle; }

    // Runs one line of a test's action list: "type NAME TEXT", "paste NAME TEXT", "pick NAME i",
    // "open NAME" (the drop-down with F4, then Return, then Escape if it is still open),
    // "toggle NAME i", "radio TEXT", "click NAME".
    void act(const QString &line)
    {
        const QString verb = line.section(' ', 0, 0);
        const QString name = line.section(' ', 1, 1);
        const QString rest = line.section(' ', 2);
        if (verb == "type")
            type(name, rest);
        else if (verb == "paste")
            paste(name, rest);
        else if (verb == "pick")
            pick(name, rest.toInt());
        else if (verb == "open")
            openAndReturn(find<EditableList>(name));
        else if (verb == "toggle")
            toggle(name, rest.toInt());
        else if (verb == "radio")
            chooseRadio(names::extraCoding::Themes, line.section(' ', 1));
        else if (verb == "click")
            click(name);
        else
            QFAIL(qPrintable("unknown action " + line));
    }
    void openAndReturn(EditableList *list)
    {
        QVERIFY(focusOn(list));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4);
        QVERIFY(QTest::qWaitForWindowExposed(list->view()->window()));
        // The keys go to the open drop-down, as a keyboard's would.
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
            QWidget *popup = QApplication::activePopupWidget();
            if (!popup)
                break;
            QTest::keyClick(popup->focusWidget() ? popup->focusWidget() : popup, key);
        }
        QTRY_VERIFY(!list->view()->isVisible());
    }
    // A read from its button to the decoded reply: the request's frame goes out, then the reply.
    void read(const QString &button, const QByteArray &record)
    {
        click(button);
        pass();
        link.clearRecord();
        link.deliver(Leading + record);
        pass();
    }
    QByteArray sentAfterPass()
    {
        link.clearRecord();
        pass();
        return link.sentBytes();
    }
    QString text(const QString &name)
    {
        QWidget *c = find(name);
        if (auto *spin = qobject_cast<SpinEdit *>(c))
            return spin->text();
        return qobject_cast<EditableList *>(c)->text();
    }
    int mask(const QString &name)
    {
        auto *list = find<QListWidget>(name);
        int m = 0;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->checkState() == Qt::Checked)
                m |= 1 << i;
        return m;
    }
};

// Steps taken while "Connect" runs its loop: each time the loop lets the window process its
// events, the next step acts once its condition holds. A step may press "Connect" again, which
// runs a loop of its own; the steps go on inside it.
class Script : public QObject {
public:
    struct Step {
        std::function<bool()> ready;
        std::function<void()> act;
    };
    QList<Step> steps;
    QString stuck; // why the script gave up, if it did

    explicit Script(Rig &r) : r_(r) {}
    void then(std::function<bool()> ready, std::function<void()> act) { steps.append({ready, act}); }
    void start()
    {
        clock_.start();
        QTimer::singleShot(0, this, [this] { tick(); });
    }
    bool done() const { return next_ == steps.size(); }

private:
    void tick()
    {
        if (done())
            return;
        if (clock_.elapsed() > 20000) {
            stuck = QStringLiteral("step %1 never became ready").arg(next_);
            next_ = steps.size();
            r_.window.session().driver().requestExit();
            return;
        }
        // The next look is due before the step acts: "Connect" returns only at "Exit".
        QTimer::singleShot(0, this, [this] { tick(); });
        if (steps[next_].ready())
            steps[next_++].act();
    }

    Rig &r_;
    qsizetype next_ = 0;
    QElapsedTimer clock_;
};

// "Name=expected": "#i" entry i selected and shown, "-" nothing selected and an empty text,
// anything else the shown text (for a list: with nothing selected).
void checkShown(Rig &r, const QStringList &expected)
{
    for (const QString &e : expected) {
        const QString name = e.section('=', 0, 0);
        const QString want = e.section('=', 1);
        QWidget *c = r.find(name);
        if (auto *list = qobject_cast<EditableList *>(c)) {
            if (want.startsWith('#')) {
                const int i = want.mid(1).toInt();
                QVERIFY2(list->selectedIndex() == i, qPrintable(e + " selected " + QString::number(list->selectedIndex())));
                QCOMPARE(list->text(), list->itemText(i));
            } else {
                QVERIFY2(list->selectedIndex() == -1, qPrintable(e));
                QCOMPARE(list->text(), want == "-" ? QString() : want);
            }
        } else {
            QVERIFY2(r.text(name) == want, qPrintable(e + " shows " + r.text(name)));
        }
    }
}

} // namespace

class TestCodingPages : public QObject {
    Q_OBJECT
private slots:
    void configStartState();
    void configSave_data();
    void configSave();
    void configRead_data();
    void configRead();
    void configCommands_data();
    void configCommands();
    void checkFlashDiskAsksFirst_data();
    void checkFlashDiskAsksFirst();

    void extraSave_data();
    void extraSave();
    void extraRead_data();
    void extraRead();
    void extraCarriedBytesStayWithTheirCar_data();
    void extraCarriedBytesStayWithTheirCar();

    void gearExchange_data();
    void gearExchange();
    void gearStartValuesAndReadBack();

    void gammaTabs();
    void gammaFrames_data();
    void gammaFrames();
    void gammaPresetSendsNothing();
    void gammaTakenAtTheClick();

    void saveWhileReadDue_data();
    void saveWhileReadDue();
};

// ---------------------------------------------------------------- Config

void TestCodingPages::configStartState()
{
    Rig r;
    checkShown(r, {"ComboBox3=7", "SpinEdit4=700", "ComboBox5=CAN 100kbit filter (1C0)",
                   "ComboBox4=10 - Display 3.2\" ILI9481", "ComboBox8=01 GOLF 4(immo3)",
                   "ComboBox7=RU (km, litr, C, bar, l/100km)", "ComboBox6= (23-25 pins of modul) GND on dash board",
                   "ComboBox9=boost sensor 3 bar", "SpinEdit5=100", "SpinEdit6=100", "ComboBox1=#0"});
    QCOMPARE(r.find<EditableList>(names::config::Model)->count(), 22);
    QCOMPARE(r.find<EditableList>(names::config::Model)->itemText(21), QString());
}

void TestCodingPages::configSave_data()
{
    QTest::addColumn<QByteArray>("reply");      // a configuration record read first, if any
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QByteArray>("sent");       // the whole frame, or empty when the save stops
    QTest::addColumn<QString>("error");

    // Number 700 (and 300 = 700 - 400), version 7, display 10 and CAN 0, the constants, byte 19
    // as received (0 before any read), boost 1, language 1, battery 100 and 100, model code.
    const auto startFrame = [](int model) {
        return frame(0x16, bytes({0xBC, 0x02, 0x00, 0x00, 0x07, 0x64, 0x01, 0x01, 0x2C, 0x01, 0x00, 0x00, 0x01,
                                  0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x64, 0x64, model}));
    };
    const QByteArray afterSample =
        frame(0x16, bytes({0x2C, 0x03, 0x00, 0x00, 0x4B, 0x7B, 0x01, 0x01, 0x9C, 0x01, 0x00, 0x00, 0x01,
                           0x00, 0x00, 0x00, 0x01, 0x01, 0x0F, 0x5A, 0x04, 0x01, 0x13, 0x6E, 0x78, 0x1F}));
    const QByteArray none;
    const QString ok;

    QTest::newRow("start state, Polo picked") << none << QStringList{"pick ComboBox8 0"} << startFrame(0x05) << ok;
    // Lists that show an entry without selecting it send that entry.
    QTest::newRow("start state as shown") << none << QStringList{} << startFrame(0x01) << ok;
    QTest::newRow("read, then save: constants replaced, byte 19 carried")
        << SampleConfig << QStringList{} << afterSample << ok;
    QTest::newRow("number typed past the maximum, brought in by the click")
        << none << QStringList{"type SpinEdit4 900000"}
        << with(startFrame(0x01), {{3, 0x9C}, {4, 0x34}, {5, 0x0C}, {11, 0x0C}, {12, 0x33}, {13, 0x0C}}) << ok;
    QTest::newRow("number not a number sends the minimum")
        << none << QStringList{"type SpinEdit4 7x"} << startFrame(0x01) << ok;
    QTest::newRow("battery typed out of range both ways")
        << none << QStringList{"type SpinEdit5 150", "type SpinEdit6 99"}
        << with(startFrame(0x01), {{26, 0x82}, {27, 0x64}}) << ok;
    QTest::newRow("version wider than a byte") << none << QStringList{"type ComboBox3 300"}
                                               << with(startFrame(0x01), {{7, 0x2C}}) << ok;
    // The drop-down opens on the entry shown, so Return there keeps what the page shows.
    QTest::newRow("boost drop-down opened at start, Return")
        << none << QStringList{"open ComboBox9"} << startFrame(0x01) << ok;
    QTest::newRow("model drop-down opened at start, Return: no entry to pick")
        << none << QStringList{"open ComboBox8"} << startFrame(0x01) << ok;
    QTest::newRow("CAN typed as an entry's text counts as that entry")
        << none << QStringList{"type ComboBox5 CAN disable"} << with(startFrame(0x01), {{8, 0x67}}) << ok;
    QTest::newRow("picks on every index list")
        << none << QStringList{"pick ComboBox5 2", "pick ComboBox4 4", "pick ComboBox6 1", "pick ComboBox7 18",
                               "pick ComboBox9 4", "pick ComboBox1 1", "pick ComboBox3 3"}
        << with(startFrame(0x01), {{7, 76}, {8, 142}, {21, 15}, {23, 4}, {24, 1}, {25, 19}}) << ok;

    QTest::newRow("version not a number") << none << QStringList{"type ComboBox3 7a"} << none
                                          << "'7a' is not a valid integer value";
    QTest::newRow("display code not a number")
        << none << QStringList{"type ComboBox4 x1 - Display"} << none << "'x1' is not a valid integer value";
    QTest::newRow("empty model entry picked") << none << QStringList{"pick ComboBox8 21"} << none
                                              << "'' is not a valid integer value";
    QTest::newRow("model code unknown to the table after a read")
        << with(SampleConfig, {{25, 99}}) << QStringList{} << none << "'' is not a valid integer value";
    QTest::newRow("CAN text that is no entry")
        << none << QStringList{"type ComboBox5 CAN off"} << none
        << "'CAN off' is not an entry of \"3. 46-CCSM\"; the entries are \"CAN 100kbit filter (1C0)\", "
           "\"CAN 100kbit not filter (1C0)\", \"CAN 62.5kbit filter (1J0)\", \"CAN disable\"";
    QTest::newRow("CAN text a slip from an entry")
        << none << QStringList{"type ComboBox5 CAN disabel"} << none
        << "'CAN disabel' is not an entry of \"3. 46-CCSM\"; the nearest is \"CAN disable\"";
    QTest::newRow("language left empty by a read")
        << with(SampleConfig, {{22, 0}}) << QStringList{} << none << "'' is not an entry of \"6. Language\"";
    QTest::newRow("boost left empty by a read")
        << with(SampleConfig, {{20, 5}}) << QStringList{} << none
        << "'' is not an entry of \"8. Turbo Boost\"; the entries are \"no boost sensor\", \"boost sensor 3 bar\", "
           "\"boost sensor 4 bar\", \"boost sensor 2 bar\", \"boost from diagnostics bus\"";
    // The numbers are read first, version, display, model; the lists' entries only then.
    QTest::newRow("version before model") << none << QStringList{"pick ComboBox8 21", "type ComboBox3 v"} << none
                                          << "'v' is not a valid integer value";
    QTest::newRow("display before model") << none << QStringList{"type ComboBox8 zz", "type ComboBox4 ?"} << none
                                          << "'?' is not a valid integer value";
    QTest::newRow("display before CAN") << none << QStringList{"type ComboBox5 nope", "type ComboBox4 ?"} << none
                                        << "'?' is not a valid integer value";
    QTest::newRow("model before CAN") << none << QStringList{"type ComboBox5 nope", "pick ComboBox8 21"} << none
                                      << "'' is not a valid integer value";
    QTest::newRow("model before buttons") << none << QStringList{"type ComboBox6 nope", "type ComboBox8 zz"} << none
                                          << "'zz' is not a valid integer value";
    QTest::newRow("model before language") << none << QStringList{"type ComboBox7 nope", "type ComboBox8 z"} << none
                                           << "'z' is not a valid integer value";
    QTest::newRow("model before boost and remap")
        << none << QStringList{"type ComboBox9 nope", "type ComboBox1 nope", "type ComboBox8 -"} << none
        << "'-' is not a valid integer value";
}

void TestCodingPages::configSave()
{
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, actions);
    QFETCH(QByteArray, sent);
    QFETCH(QString, error);
    Rig r;
    if (!reply.isEmpty())
        r.read(names::config::Read, reply);
    for (const QString &a : actions)
        r.act(a);
    // A request left before, which a stopped save must not replace.
    r.rq().request(State::Command, code::KeyPlus);
    const auto recordBefore = r.rq().lastKnown[recordIndex(Record::Config)];

    r.click(names::config::Save);
    if (error.isEmpty()) {
        QCOMPARE(r.errors, QStringList());
        const QString numberShown = r.text(names::config::Number);
        if (reply.isEmpty()) {
            // Values the unit did not send are written only after a question; the record is read
            // first, for its byte 19, and the page keeps what the user set.
            QVERIFY(openQuestion(r.window));
            QCOMPARE(openQuestion(r.window)->text(), QStringLiteral("The page shows values not read from this unit: write them?"));
            answer(r.window, QMessageBox::Yes);
            QCOMPARE(r.rq().state, State::SaveConfig);
            QCOMPARE(r.sentAfterPass(), frame(code::ReadConfig));
            QCOMPARE(r.rq().state, State::ConfigBeforeSave);
            r.link.deliver(Leading + SampleConfig);
            r.pass();
            QCOMPARE(r.text(names::config::Number), numberShown);
            sent = with(sent, {{3 + 19, SampleConfig[19]}});
        }
        QCOMPARE(r.rq().state, State::SaveConfig);
        QCOMPARE(r.sentAfterPass(), sent);
        QCOMPARE(r.link.ops.first(), QStringLiteral("clearInput"));
        QCOMPARE(r.rq().state, State::Idle);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(r.rq().lastKnown[recordIndex(Record::Config)].data()), 26), sent.mid(3));
    } else {
        QCOMPARE(r.errors, QStringList{error});
        QCOMPARE(r.rq().state, State::Command);
        QCOMPARE(r.rq().code, code::KeyPlus);
        QVERIFY(r.rq().lastKnown[recordIndex(Record::Config)] == recordBefore);
        QCOMPARE(r.sentAfterPass(), frame(code::KeyPlus));
    }
}

void TestCodingPages::configRead_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QStringList>("shown");

    QTest::newRow("every setting") << SampleConfig
                                   << QStringList{"SpinEdit4=812", "ComboBox3=75", "ComboBox4=#2", "ComboBox5=#3",
                                                  "ComboBox6=#1", "ComboBox9=#4", "ComboBox1=#1", "ComboBox7=#18",
                                                  "SpinEdit5=110", "SpinEdit6=120", "ComboBox8=#12"};
    QTest::newRow("version equal to an entry stays unselected") << with(SampleConfig, {{4, 77}})
                                                                << QStringList{"ComboBox3=77"};
    QTest::newRow("display code 15") << with(SampleConfig, {{5, 0x96}}) << QStringList{"ComboBox4=-", "ComboBox5=#0"};
    QTest::newRow("display code 11") << with(SampleConfig, {{5, 0x6E}}) << QStringList{"ComboBox4=#1", "ComboBox5=#0"};
    QTest::newRow("CAN mode 4") << with(SampleConfig, {{5, 0x68}}) << QStringList{"ComboBox4=#0", "ComboBox5=-"};
    QTest::newRow("buttons 7") << with(SampleConfig, {{18, 7}}) << QStringList{"ComboBox6=#0"};
    QTest::newRow("buttons 8") << with(SampleConfig, {{18, 8}}) << QStringList{"ComboBox6=#1"};
    QTest::newRow("buttons 23") << with(SampleConfig, {{18, 23}}) << QStringList{"ComboBox6=-"};
    QTest::newRow("language 0") << with(SampleConfig, {{22, 0}}) << QStringList{"ComboBox7=-"};
    QTest::newRow("language 1") << with(SampleConfig, {{22, 1}}) << QStringList{"ComboBox7=#0"};
    QTest::newRow("model 99") << with(SampleConfig, {{25, 99}}) << QStringList{"ComboBox8=-"};
    QTest::newRow("model 11, the last") << with(SampleConfig, {{25, 11}}) << QStringList{"ComboBox8=#20"};
    QTest::newRow("boost 5, remap 2") << with(SampleConfig, {{20, 5}, {21, 2}})
                                      << QStringList{"ComboBox9=-", "ComboBox1=-"};
    QTest::newRow("number 0 and battery 150")
        << with(SampleConfig, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {23, 0x96}, {24, 0}})
        << QStringList{"SpinEdit4=700", "SpinEdit5=130", "SpinEdit6=100"};
    QTest::newRow("negative number") << with(SampleConfig, {{0, 0xFF}, {1, 0xFF}, {2, 0xFF}, {3, 0xFF}})
                                     << QStringList{"SpinEdit4=700"};
    QTest::newRow("number past the maximum") << with(SampleConfig, {{0, 0xFF}, {1, 0xFF}, {2, 0xFF}, {3, 0x00}})
                                             << QStringList{"SpinEdit4=799900"};
}

void TestCodingPages::configRead()
{
    QFETCH(QByteArray, record);
    QFETCH(QStringList, shown);
    Rig r;
    r.click(names::config::Read);
    QCOMPARE(r.sentAfterPass(), frame(0x18));
    QCOMPARE(r.rq().state, State::ConfigReply);
    r.link.deliver(Leading + record);
    r.pass();
    QCOMPARE(r.rq().state, State::Idle);
    checkShown(r, shown);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(r.rq().lastKnown[recordIndex(Record::Config)].data()), 26), record);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(r.rq().xferBuf.data()), 26), record);
}

void TestCodingPages::configCommands_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("code");

    QTest::newRow("Read Config") << names::config::Read << 0x18;
    QTest::newRow("Reset all BC") << names::config::ResetAllBc << 0x28;
    QTest::newRow("Reset SERVICE Records ...") << names::image::ResetServiceRecords << 0x37;
    QTest::newRow("Wipe system sector") << names::image::WipeSystemSector << 0x10;
}

// The unit has no flash disk check: "Check Flash Disk ..." sends the code that resets the service
// records, and only after "Yes" to a question that says so (Return and Escape mean "No").
void TestCodingPages::checkFlashDiskAsksFirst_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("sent");
    QTest::newRow("Yes") << "Yes" << true;
    QTest::newRow("No") << "No" << false;
    QTest::newRow("Return takes the default") << "Return" << false;
    QTest::newRow("Escape") << "Escape" << false;
}

void TestCodingPages::checkFlashDiskAsksFirst()
{
    QFETCH(QString, answer);
    QFETCH(bool, sent);
    Rig r;
    r.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&r.window));
    r.click(names::image::CheckFlashDisk);
    auto *box = r.window.findChild<QMessageBox *>(QStringLiteral("checkFlashDiskQuestion"));
    QVERIFY(box);
    QTRY_VERIFY(box->isVisible());
    QVERIFY2(box->text().contains(QLatin1String("no flash disk check")) && box->text().contains(QLatin1String("resets the SERVICE records")),
             qPrintable(box->text()));
    // Nothing goes while the question is open, and the session's passes go on.
    r.pass();
    QCOMPARE(r.link.sentBytes(), QByteArray());
    if (answer == QLatin1String("Yes"))
        QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
    else if (answer == QLatin1String("No"))
        QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
    else
        QTest::keyClick(box, answer == QLatin1String("Return") ? Qt::Key_Return : Qt::Key_Escape);
    QTRY_VERIFY(!r.window.findChild<QMessageBox *>(QStringLiteral("checkFlashDiskQuestion")));
    r.pass();
    QCOMPARE(r.link.sentBytes(), sent ? frame(0x37) : QByteArray());
}

void TestCodingPages::configCommands()
{
    QFETCH(QString, button);
    QFETCH(int, code);
    Rig r;
    r.link.deliver({0x01, 0x02}); // stale bytes, purged before the frame goes out
    r.click(button);
    // What erases the unit's data asks first; reading does not.
    if (code != code::ReadConfig)
        answer(r.window, QMessageBox::Yes);
    QVERIFY(!openQuestion(r.window));
    r.link.clearRecord();
    r.pass();
    QCOMPARE(r.link.ops.first(), QStringLiteral("clearInput"));
    QCOMPARE(r.link.sentBytes(), frame(code));

    // 27 bytes leave the page as it was; the 28th completes the reply in the pass that sees it.
    const QByteArray reply = Leading + SampleConfig;
    r.link.deliver(reply.left(27));
    r.pass();
    r.pass();
    QCOMPARE(r.rq().state, State::ConfigReply);
    QCOMPARE(r.text(names::config::Number), QStringLiteral("700"));
    r.link.deliver(reply.mid(27));
    r.pass();
    QCOMPARE(r.rq().state, State::Idle);
    QCOMPARE(r.text(names::config::Number), QStringLiteral("812"));
    QCOMPARE(r.link.available(), 0u);
}

// ---------------------------------------------------------------- Extra Coding

void TestCodingPages::extraSave_data()
{
    QTest::addColumn<QByteArray>("reply");     // an extra coding record read first, if any
    QTest::addColumn<bool>("configRead");      // a configuration read after it
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QByteArray>("sent");

    // Nothing checked, 90 km/h, 240 min and 240 km, Navy (VW); bytes 5 and 6 the unit's own,
    // from the read a save makes first when the session has not read the record.
    const QByteArray start = frame(0x15, bytes({0x00, 0x5A, 0x00, 0x18, 0x18, UnitExtra[5], UnitExtra[6], 0x00}));
    const QByteArray none;

    QTest::newRow("start state") << none << false << QStringList{} << start;
    QTest::newRow("read, then save") << SampleExtra << false << QStringList{} << frame(0x15, SampleExtra);
    QTest::newRow("bits 2 to 5 of byte 7 go out as 0") << with(SampleExtra, {{7, 0xFF}}) << false << QStringList{}
                                                       << frame(0x15, with(SampleExtra, {{7, 0xC3}}));
    QTest::newRow("unit's bytes 5 and 6 survive a configuration read")
        << SampleExtra << true << QStringList{} << frame(0x15, SampleExtra);
    QTest::newRow("a configuration read's bytes 5 and 6 never go out") << none << true << QStringList{} << start;
    QTest::newRow("coffee time 5") << none << false << QStringList{"type SpinEdit39 5"} << with(start, {{6, 0}});
    QTest::newRow("coffee time 15") << none << false << QStringList{"type SpinEdit39 15"} << with(start, {{6, 2}});
    QTest::newRow("coffee time 25") << none << false << QStringList{"type SpinEdit39 25"} << with(start, {{6, 2}});
    QTest::newRow("coffee time 245, 255") << none << false << QStringList{"type SpinEdit39 245", "type SpinEdit40 255"}
                                          << with(start, {{6, 24}, {7, 26}});
    QTest::newRow("coffee distance 600") << none << false << QStringList{"type SpinEdit40 600"} << with(start, {{7, 60}});
    QTest::newRow("coffee time typed past the maximum")
        << none << false << QStringList{"type SpinEdit39 999"} << with(start, {{6, 60}});
    QTest::newRow("speed limit 150") << none << false << QStringList{"type SpinEdit3 150"} << with(start, {{4, 0x96}});
    QTest::newRow("speed limit typed 20") << none << false << QStringList{"type SpinEdit3 20"} << with(start, {{4, 0x32}});
    QTest::newRow("every warning checked")
        << none << false
        << QStringList{"toggle CheckListBox1 0", "toggle CheckListBox1 1", "toggle CheckListBox1 2",
                       "toggle CheckListBox1 3", "toggle CheckListBox1 4", "toggle CheckListBox1 5",
                       "toggle CheckListBox1 6", "toggle CheckListBox1 7"}
        << with(start, {{3, 0xFF}});
    QTest::newRow("switches, gearbox item and theme")
        << none << false
        << QStringList{"toggle CheckListBox2 1", "toggle CheckListBox2 6", "toggle CheckListBox3 1",
                       "radio Yellow (Seat)"}
        << with(start, {{5, 0x42}, {10, 0x82}});
    QTest::newRow("Green (Skoda) with both gearbox items")
        << none << false << QStringList{"toggle CheckListBox3 0", "toggle CheckListBox3 1", "radio Green (Skoda)"}
        << with(start, {{10, 0xC3}});
}

void TestCodingPages::extraSave()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, configRead);
    QFETCH(QStringList, actions);
    QFETCH(QByteArray, sent);
    Rig r;
    if (!reply.isEmpty())
        r.read(names::extraCoding::Read, reply);
    if (configRead)
        r.read(names::config::Read, SampleConfig); // leaves its own bytes 5 and 6 (0x7B, 0xAA) in the shared buffer
    for (const QString &a : actions)
        r.act(a);
    r.click(names::extraCoding::Save);
    if (reply.isEmpty())
        answer(r.window, QMessageBox::Yes);
    QVERIFY(!openQuestion(r.window));
    const QStringList shown{r.text(names::extraCoding::SpeedLimit), r.text(names::extraCoding::CoffeeTime),
                            QString::number(r.mask(names::extraCoding::Warnings))};
    QCOMPARE(r.rq().state, State::SaveExtraCoding);
    if (reply.isEmpty()) {
        QCOMPARE(r.sentAfterPass(), frame(0x17));
        QCOMPARE(r.rq().state, State::ExtraCodingBeforeSave);
        r.link.deliver(Leading + UnitExtra);
        r.pass();
        QCOMPARE(r.rq().state, State::SaveExtraCoding);
    }
    QCOMPARE(r.sentAfterPass(), sent);
    QCOMPARE(r.link.ops.first(), QStringLiteral("clearInput"));
    QCOMPARE(r.rq().state, State::Idle);
    // The read made for the save leaves the page as the user set it.
    QCOMPARE((QStringList{r.text(names::extraCoding::SpeedLimit), r.text(names::extraCoding::CoffeeTime),
                          QString::number(r.mask(names::extraCoding::Warnings))}),
             shown);
}

void TestCodingPages::extraRead_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<int>("warnings");
    QTest::addColumn<QString>("speed");
    QTest::addColumn<int>("switches");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("distance");
    QTest::addColumn<int>("gearbox");
    QTest::addColumn<QString>("theme");

    QTest::newRow("sample") << SampleExtra << 0x81 << "110" << 0x42 << "120" << "200" << 0x02 << "Yellow (Seat)";
    QTest::newRow("byte 7 all set") << with(SampleExtra, {{7, 0xFF}}) << 0x81 << "110" << 0x42 << "120" << "200" << 0x03
                                    << "Green (Skoda)";
    QTest::newRow("bits 2 to 5 ignored") << with(SampleExtra, {{7, 0x3C}}) << 0x81 << "110" << 0x42 << "120" << "200"
                                         << 0x00 << "Navy (VW)";
    QTest::newRow("limits at and past the edges")
        << with(SampleExtra, {{1, 0x14}, {3, 60}, {4, 61}}) << 0x81 << "50" << 0x42 << "600" << "600" << 0x02
        << "Yellow (Seat)";
    QTest::newRow("largest bytes") << bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x40}) << 0xFF << "150" << 0xFF
                                   << "600" << "600" << 0x00 << "Red (Audi)";
}

void TestCodingPages::extraRead()
{
    QFETCH(QByteArray, record);
    Rig r;
    r.act("toggle CheckListBox1 3"); // a state the read must replace
    r.act("toggle CheckListBox3 0");
    r.click(names::extraCoding::Read);
    QCOMPARE(r.sentAfterPass(), frame(0x17));
    QCOMPARE(r.rq().state, State::ExtraCodingReply);

    // Nine bytes leave the page as it was.
    const QByteArray reply = Leading + record;
    r.link.deliver(reply.left(9));
    r.pass();
    QCOMPARE(r.rq().state, State::ExtraCodingReply);
    QCOMPARE(r.mask(names::extraCoding::Warnings), 0x08);
    QCOMPARE(r.text(names::extraCoding::SpeedLimit), QStringLiteral("90"));
    r.link.deliver(reply.mid(9));
    r.pass();
    QCOMPARE(r.rq().state, State::Idle);

    QTEST(r.mask(names::extraCoding::Warnings), "warnings");
    QTEST(r.text(names::extraCoding::SpeedLimit), "speed");
    QTEST(r.mask(names::extraCoding::Switches), "switches");
    QTEST(r.text(names::extraCoding::CoffeeTime), "time");
    QTEST(r.text(names::extraCoding::CoffeeDistance), "distance");
    QTEST(r.mask(names::extraCoding::Gearbox), "gearbox");
    QString chosen;
    for (auto *radio : r.find(names::extraCoding::Themes)->findChildren<QRadioButton *>())
        if (radio->isChecked())
            chosen += radio->text();
    QTEST(chosen, "theme");
}

void TestCodingPages::extraCarriedBytesStayWithTheirCar_data()
{
    QTest::addColumn<QString>("between"); // what the user does between the read and the save
    QTest::addColumn<int>("sessions");    // driver loops running at the save
    QTest::addColumn<QByteArray>("sent");

    // In a new session the save reads the next car's record first and sends its bytes 5 and 6
    // with what the page shows.
    const QByteArray nextCar = frame(0x17) + frame(0x15, with(SampleExtra, {{5, UnitExtra[5]}, {6, UnitExtra[6]}}));
    QTest::newRow("same session: the unit's bytes go back") << "" << 1 << frame(0x15, SampleExtra);
    QTest::newRow("Connect pressed again during the session") << "Connect" << 2 << nextCar;
    QTest::newRow("Exit, then Connect") << "Exit, Connect" << 1 << nextCar;
}

// Bytes 5 and 6 of the extra coding record read from one car never reach the next: a new
// "Connect" forgets them, whether or not "Exit" came first.
void TestCodingPages::extraCarriedBytesStayWithTheirCar()
{
    QFETCH(QString, between);
    Rig r;
    QVERIFY(r.ready());
    const auto in = [&r](State st) { return [&r, st] { return r.rq().state == st; }; };
    const auto always = [] { return true; };
    const auto opening = [&r, in](Script &script) {
        // The unit answers the disk-size query: four disks and a card present.
        script.then(in(State::DiskReply), [&r] { r.link.deliver({0x00, 4, 8, 8, 8, 1}); });
    };
    QByteArray saved;

    Script script(r);
    script.then(always, [&r] { r.click(names::window::Connect); });
    opening(script);
    script.then(in(State::Idle), [&r] { r.click(names::extraCoding::Read); });
    script.then(in(State::ExtraCodingReply), [&r] { r.link.deliver(Leading + SampleExtra); });
    bool exited = false;
    for (const QString &action : between.split(QStringLiteral(", "), Qt::SkipEmptyParts)) {
        if (action == "Exit") {
            script.then(in(State::Idle), [&r] { r.click(names::window::Exit); });
            exited = true;
        } else if (exited) {
            script.then([&r] { return r.window.session().driver().running() == 0; }, [&r] { r.click(names::window::Connect); });
            opening(script);
        } else {
            script.then(in(State::Idle), [&r] { r.click(names::window::Connect); });
            opening(script);
        }
    }
    int sessions = 0;
    script.then(in(State::Idle), [&r, &sessions, between] {
        sessions = r.window.session().driver().running();
        r.click(names::extraCoding::Save);
        // A new session has not read the record: the page's values go after a question.
        if (!between.isEmpty())
            answer(r.window, QMessageBox::Yes);
        r.link.clearRecord();
    });
    if (!between.isEmpty())
        script.then(in(State::ExtraCodingBeforeSave), [&r] { r.link.deliver(Leading + UnitExtra); });
    script.then(in(State::Idle), [&r, &saved] {
        saved = r.link.sentBytes();
        r.click(names::window::Exit);
    });
    script.start();
    QTRY_VERIFY_WITH_TIMEOUT(script.done(), 30000);
    QVERIFY2(script.stuck.isEmpty(), qPrintable(script.stuck));
    QCOMPARE(r.window.session().driver().running(), 0);
    QCOMPARE(r.errors, QStringList());
    QTEST(sessions, "sessions");
    QTEST(saved, "sent");
}

// ---------------------------------------------------------------- Transmission

void TestCodingPages::gearExchange_data()
{
    QTest::addColumn<int>("gear");
    QTest::addColumn<int>("priorSpeed");   // -1: the page's start values
    QTest::addColumn<int>("priorCoupled");
    QTest::addColumn<QString>("action");   // paste/type into speed/coupled, or a reply byte for the gear
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("speed");
    QTest::addColumn<QString>("coupled");
    QTest::addColumn<int>("saved");        // what "Save" then sends for the gear

    // Gear 1 starts at 22 and 90, which are not in step (Round(2000 / 22) = 91).
    QTest::newRow("speed 23") << 1 << -1 << -1 << "paste speed" << "23" << "23" << "87" << 87;
    QTest::newRow("speed 150: 13, then 154, then 13 again") << 1 << -1 << -1 << "paste speed" << "150" << "154" << "13"
                                                            << 13;
    QTest::newRow("speed 160: 12.5 to 12") << 1 << -1 << -1 << "paste speed" << "160" << "167" << "12" << 12;
    QTest::newRow("speed 32: 62.5 to 62") << 1 << -1 << -1 << "paste speed" << "32" << "32" << "62" << 62;
    QTest::newRow("3 typed: 667 brought to 200, then 10") << 1 << -1 << -1 << "type speed" << "3" << "10" << "200"
                                                          << 200;
    QTest::newRow("coupled 5: 400 brought to 200, then 10") << 1 << -1 << -1 << "paste coupled" << "5" << "200" << "10"
                                                            << 10;
    QTest::newRow("coupled 150") << 1 << -1 << -1 << "paste coupled" << "150" << "13" << "154" << 154;
    QTest::newRow("149/13, speed 150: coupled stays, speed stays") << 2 << 149 << 13 << "paste speed" << "150" << "150"
                                                                   << "13" << 13;
    // A text reading 0 has no partner: the partner keeps its value, and no error is shown. The
    // click on "Save" then brings the 0 to 1, which runs the exchange.
    QTest::newRow("coupled typed 0") << 1 << -1 << -1 << "type coupled" << "0" << "22" << "0" << 10;
    QTest::newRow("reply 13") << 1 << -1 << -1 << "reply" << "13" << "154" << "13" << 13;
    QTest::newRow("reply 150") << 1 << -1 << -1 << "reply" << "150" << "13" << "154" << 154;
    QTest::newRow("reply 200") << 1 << -1 << -1 << "reply" << "200" << "10" << "200" << 200;
    QTest::newRow("reply 5") << 1 << -1 << -1 << "reply" << "5" << "200" << "10" << 10;
    QTest::newRow("reply 0 brought to 1") << 1 << -1 << -1 << "reply" << "0" << "200" << "10" << 10;
    QTest::newRow("reply 91") << 1 << -1 << -1 << "reply" << "91" << "22" << "91" << 91;
    QTest::newRow("200/90, reply 5: speed already 200, not corrected") << 3 << 200 << 90 << "reply" << "5" << "200"
                                                                       << "5" << 5;
    QTest::newRow("reply equal to the shown value leaves the row") << 6 << -1 << -1 << "reply" << "24" << "84" << "24"
                                                                   << 24;
}

void TestCodingPages::gearExchange()
{
    QFETCH(int, gear);
    QFETCH(int, priorSpeed);
    QFETCH(int, priorCoupled);
    QFETCH(QString, action);
    QFETCH(QString, input);
    QFETCH(int, saved);
    static const char *speedEdits[] = {names::transmission::SpeedEdits[0], names::transmission::SpeedEdits[1], names::transmission::SpeedEdits[2], names::transmission::SpeedEdits[3], names::transmission::SpeedEdits[4], names::transmission::SpeedEdits[5]};
    static const char *coupledEdits[] = {names::transmission::NumberEdits[0], names::transmission::NumberEdits[1], names::transmission::NumberEdits[2], names::transmission::NumberEdits[3], names::transmission::NumberEdits[4], names::transmission::NumberEdits[5]};
    const QString speed = speedEdits[gear - 1], coupled = coupledEdits[gear - 1];
    QByteArray shown = bytes({90, 60, 40, 33, 28, 24});
    Rig r;
    if (priorSpeed >= 0) {
        // A row out of step, which no exchange would leave.
        const QSignalBlocker a(r.find(speed)), b(r.find(coupled));
        r.find<SpinEdit>(speed)->setValue(priorSpeed);
        r.find<SpinEdit>(coupled)->setValue(priorCoupled);
        shown[gear - 1] = char(priorCoupled);
    }

    if (action == "reply") {
        r.click(names::transmission::Read);
        QCOMPARE(r.sentAfterPass(), frame(0x24));
        QByteArray reply = shown;
        reply[gear - 1] = char(input.toInt());
        r.link.deliver(Leading + reply);
        r.pass();
        QCOMPARE(r.rq().state, State::Idle);
    } else {
        const QString edit = action.endsWith("speed") ? speed : coupled;
        r.act(action.section(' ', 0, 0) + ' ' + edit + ' ' + input);
    }
    QTEST(r.text(speed), "speed");
    QTEST(r.text(coupled), "coupled");
    QCOMPARE(r.errors, QStringList());

    r.click(names::transmission::Save);
    // Only a page the unit's reply filled saves without a question.
    if (action != "reply")
        answer(r.window, QMessageBox::Yes);
    QVERIFY(!openQuestion(r.window));
    QByteArray payload;
    for (int g = 0; g < 6; ++g)
        payload += bytes({g == gear - 1 ? saved : int(std::uint8_t(shown[g])), 0x00});
    QCOMPARE(r.sentAfterPass(), frame(0x23, payload));
    QCOMPARE(r.rq().state, State::Idle);
}

void TestCodingPages::gearStartValuesAndReadBack()
{
    Rig r;
    r.click(names::transmission::Save);
    answer(r.window, QMessageBox::Yes);
    QCOMPARE(r.sentAfterPass(),
             frame(0x23, bytes({0x5A, 0x00, 0x3C, 0x00, 0x28, 0x00, 0x21, 0x00, 0x1C, 0x00, 0x18, 0x00})));

    // Reading back what is shown changes nothing, out-of-step rows included.
    r.click(names::transmission::Read);
    QCOMPARE(r.sentAfterPass(), frame(0x24));
    const QByteArray reply = Leading + bytes({0x5A, 0x3C, 0x28, 0x21, 0x1C, 0x18});
    r.link.deliver(reply.left(7));
    r.pass();
    QCOMPARE(r.rq().state, State::GearboxReply);
    r.link.deliver(reply.mid(7));
    r.pass();
    QCOMPARE(r.rq().state, State::Idle);
    const QStringList speeds{"22", "33", "50", "61", "71", "84"};
    const char *speedEdits[] = {names::transmission::SpeedEdits[0], names::transmission::SpeedEdits[1], names::transmission::SpeedEdits[2], names::transmission::SpeedEdits[3], names::transmission::SpeedEdits[4], names::transmission::SpeedEdits[5]};
    for (int g = 0; g < 6; ++g)
        QCOMPARE(r.text(speedEdits[g]), speeds[g]);
    QCOMPARE(r.text(names::transmission::NumberEdits[0]), QStringLiteral("90"));
}

// ---------------------------------------------------------------- Gamma

void TestCodingPages::gammaTabs()
{
    Rig r;
    auto *tabs = r.find<QTabWidget>(names::gamma::Pages);
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->tabText(0), QStringLiteral("HX8375B   ILI9481"));
    QCOMPARE(tabs->widget(0)->objectName(), QString::fromLatin1(names::gamma::Hx8375bPage));
    QCOMPARE(tabs->tabText(1), QStringLiteral("HX8357C"));
    QCOMPARE(tabs->widget(1)->objectName(), QString::fromLatin1(names::gamma::Hx8357cPage));
    QCOMPARE(tabs->tabText(2), QStringLiteral("ILI9486"));
    QCOMPARE(tabs->widget(2)->objectName(), QString::fromLatin1(names::gamma::Ili9486Page));
    QCOMPARE(tabs->currentWidget()->objectName(), QString::fromLatin1(names::gamma::Ili9486Page));
    QVERIFY(r.find(names::window::ScreenSetupPage)->isAncestorOf(tabs));
}

void TestCodingPages::gammaFrames_data()
{
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QByteArray>("sent");

    const QByteArray hxStart = bytes({0x77, 0x77, 0x00, 0x07, 0x0F, 0x00, 0x00, 0x42, 0x42, 0x74, 0x00, 0x1E});
    const QByteArray iliStart = bytes({0x0F, 0x24, 0x1C, 0x0A, 0x0F, 0x08, 0x44, 0x87, 0x32, 0x0F, 0x10, 0x06, 0x1A, 0x07, 0x00,
                                       0x0F, 0x38, 0x30, 0x09, 0x0F, 0x0F, 0x4E, 0x77, 0x3C, 0x07, 0x4C, 0x05, 0x23, 0x1B, 0x00});

    QTest::newRow("HX8375B start") << QStringList{} << names::gamma::Hx8375bSet << frame(0x1E, hxStart);
    QTest::newRow("def ILI9481") << QStringList{"click Button36"} << names::gamma::Hx8375bSet
                                 << frame(0x1E, bytes({0x00, 0x32, 0x36, 0x45, 0x06, 0x16, 0x37, 0x75, 0x77, 0x54, 0x0C, 0x00}));
    QTest::newRow("def HX8375B") << QStringList{"click Button34"} << names::gamma::Hx8375bSet
                                 << frame(0x1E, bytes({0x00, 0x67, 0x04, 0x70, 0x00, 0x1E, 0x37, 0x01, 0x77, 0x07, 0x0F, 0x00}));
    QTest::newRow("nibbles: left 7 right 0, left 0 right 7")
        << QStringList{"type SpinEdit9 7", "type SpinEdit21 0", "type SpinEdit7 0", "type SpinEdit19 7"} << names::gamma::Hx8375bSet
        << frame(0x1E, with(hxStart, {{0, 0x07}, {2, 0x70}}));
    QTest::newRow("typed past the range, and not a number")
        << QStringList{"type SpinEdit12 40", "type SpinEdit11 x"} << names::gamma::Hx8375bSet
        << frame(0x1E, with(hxStart, {{4, 0x00}, {5, 0x1F}}));
    QTest::newRow("HX8357C start") << QStringList{} << names::gamma::Hx8357cSet << frame(0x1E, QByteArray(33, 0) + bytes({0x01}));
    QTest::newRow("HX8357C first, last and settings")
        << QStringList{"type SpinEdit41 127", "type SpinEdit72 128", "type SpinEdit73 255", "type SpinEdit74 0"}
        << names::gamma::Hx8357cSet << frame(0x1E, bytes({0x7F}) + QByteArray(30, 0) + bytes({0x7F, 0xFF, 0x00}));
    QTest::newRow("ILI9486 start") << QStringList{} << names::gamma::Ili9486Set << frame(0x1E, iliStart);
    QTest::newRow("ILI9486 136 typed into the two wider edits")
        << QStringList{"type SpinEdit82 136", "type SpinEdit83 136", "type SpinEdit84 136", "type SpinEdit105 9"}
        << names::gamma::Ili9486Set << frame(0x1E, with(iliStart, {{8, 0x87}, {9, 0x7F}, {29, 0x09}}));
    QTest::newRow("Save GAMMA, first page") << QStringList{} << names::gamma::Hx8375bSave << frame(0x1F);
    QTest::newRow("Save GAMMA, HX8357C") << QStringList{} << names::gamma::Hx8357cSave << frame(0x1F);
    QTest::newRow("Save GAMMA, ILI9486") << QStringList{} << names::gamma::Ili9486Save << frame(0x1F);
    QTest::newRow("Set default GAMMA, first page") << QStringList{} << names::gamma::Hx8375bDefault << frame(0x3D);
    QTest::newRow("Set default GAMMA, HX8357C") << QStringList{} << names::gamma::Hx8357cDefault << frame(0x3D);
    QTest::newRow("Set default GAMMA, ILI9486") << QStringList{} << names::gamma::Ili9486Default << frame(0x3D);
}

void TestCodingPages::gammaFrames()
{
    QFETCH(QStringList, actions);
    QFETCH(QString, button);
    QFETCH(QByteArray, sent);
    Rig r;
    for (const QString &a : actions)
        r.act(a);
    r.click(button);
    QCOMPARE(r.sentAfterPass(), sent);
    QCOMPARE(r.link.ops.first(), QStringLiteral("clearInput"));
    r.pass();
    QCOMPARE(r.window.statusPanel(4)->text(), QStringLiteral("1000"));
}

void TestCodingPages::gammaPresetSendsNothing()
{
    Rig r;
    const auto values = [&r](const char *page) {
        QStringList v;
        for (auto *e : r.find(page)->findChildren<SpinEdit *>())
            v << e->objectName() + '=' + e->text();
        return v;
    };
    const QStringList others = values(names::gamma::Hx8357cPage) + values(names::gamma::Ili9486Page);
    const QStringList before = values(names::gamma::Hx8375bPage);
    r.click(names::gamma::PresetHx8375b);
    QVERIFY(values(names::gamma::Hx8375bPage) != before);
    QCOMPARE(r.rq().state, State::Idle);
    QCOMPARE(r.sentAfterPass(), QByteArray());
    QCOMPARE(values(names::gamma::Hx8357cPage) + values(names::gamma::Ili9486Page), others);
}

// The table goes out as the edits showed it at the click: a number typed after the click and
// before the frame leaves waits for the next click. A number typed past an edit's range before
// the click goes out brought into range, though that edit still has the focus.
void TestCodingPages::gammaTakenAtTheClick()
{
    Rig r;
    r.act("type SpinEdit83 200");
    QVERIFY(r.find(names::gamma::Ili9486Edits[8])->hasFocus());
    r.click(names::gamma::Ili9486Set);
    r.act("type SpinEdit75 12");
    const QByteArray sent = r.sentAfterPass();
    QCOMPARE(sent.size(), 33);
    QCOMPARE(sent.at(3), char(0x0F)); // the edit's value at the click
    QCOMPARE(std::uint8_t(sent.at(11)), std::uint8_t(0x87));
    r.click(names::gamma::Ili9486Set);
    QCOMPARE(r.sentAfterPass().at(3), char(12));
}

// A save clicked while the unit still owes the reply to a read of the same record waits for the
// reply, which the page shows; then the save carries what the page showed at the click, byte for
// byte as the same save clicked with nothing due, and the page shows what the unit now holds.
void TestCodingPages::saveWhileReadDue_data()
{
    QTest::addColumn<QString>("readButton");
    QTest::addColumn<QString>("saveButton");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("first");  // the record read before
    QTest::addColumn<QByteArray>("second"); // the reply to the read the save waits for
    // The edits that show the record, when not every edit of the window does: the gearbox page
    // starts with speeds out of step with their numbers, and a record shown brings them in step.
    QTest::addColumn<QStringList>("recordEdits");
    // The unit's own bytes (configuration byte 19, extra coding bytes 5 and 6) are alike in both
    // replies: they go out as the unit keeps them whichever came last.
    QTest::newRow("config") << QString::fromLatin1(names::config::Read) << QString::fromLatin1(names::config::Save)
                            << QString::fromLatin1(names::config::Number) << "4321" << SampleConfig
                            << with(SampleConfig, {{2, 0x01}, {20, 0x02}, {21, 0x00}}) << QStringList{};
    QTest::newRow("extra") << QString::fromLatin1(names::extraCoding::Read) << QString::fromLatin1(names::extraCoding::Save)
                           << QString::fromLatin1(names::extraCoding::SpeedLimit) << "130" << SampleExtra
                           << with(SampleExtra, {{0, 0x7E}, {1, 0x96}, {3, 0x3C}}) << QStringList{};
    QTest::newRow("gearbox") << QString::fromLatin1(names::transmission::Read) << QString::fromLatin1(names::transmission::Save)
                             << QString::fromLatin1(names::transmission::NumberEdits[1]) << "87"
                             << bytes({0x5A, 0x3C, 0x28, 0x21, 0x1C, 0x18}) << bytes({0x5B, 0x3D, 0x29, 0x22, 0x1D, 0x19})
                             << QStringList(names::transmission::NumberEdits.begin(), names::transmission::NumberEdits.end());
}

void TestCodingPages::saveWhileReadDue()
{
    QFETCH(QString, readButton);
    QFETCH(QString, saveButton);
    QFETCH(QString, edit);
    QFETCH(QString, typed);
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(QStringList, recordEdits);
    const auto shown = [&recordEdits](Rig &r) {
        QStringList texts;
        for (auto *e : r.window.findChildren<SpinEdit *>())
            if (recordEdits.isEmpty() || recordEdits.contains(e->objectName()))
                texts << e->objectName() + '=' + e->text();
        for (auto *l : r.window.findChildren<EditableList *>())
            if (recordEdits.isEmpty())
                texts << l->objectName() + '=' + l->text();
        return texts;
    };
    const auto answerIfAsked = [](Rig &r) {
        if (openQuestion(r.window))
            answer(r.window, QMessageBox::Yes);
    };

    // The same save with nothing due: what the click must send, and the page after it.
    Rig plain;
    plain.read(readButton, first);
    plain.act("type " + edit + " " + typed);
    plain.click(saveButton);
    answerIfAsked(plain);
    const QByteArray expected = plain.sentAfterPass();
    QVERIFY(!expected.isEmpty());
    const QStringList expectedShown = shown(plain);

    Rig r;
    r.read(readButton, first);
    r.click(readButton);
    QCOMPARE(r.sentAfterPass().size(), 3); // the read's frame
    r.act("type " + edit + " " + typed);
    r.click(saveButton);
    answerIfAsked(r);
    QCOMPARE(r.sentAfterPass(), QByteArray()); // the reply is due: the save waits its turn
    r.link.deliver(Leading + second);
    QCOMPARE(r.sentAfterPass(), QByteArray());
    QVERIFY2(r.text(edit) != plain.text(edit), "the reply is shown as it comes");
    QCOMPARE(r.sentAfterPass(), expected);
    QCOMPARE(r.rq().state, State::Idle);
    QCOMPARE(shown(r), expectedShown);
}

QTEST_MAIN(TestCodingPages)
#include "test_coding_pages.moc"
