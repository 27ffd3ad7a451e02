// The spin edit and the editable list, driven through their real input paths where it matters:
// keystrokes into the focused control, focus taken by another control, picks from the drop-down.

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QVBoxLayout>
#include <QtTest>
#include <utility>

#include "engine/base/arith.h"
#include "widgets/editable_list.h"
#include "widgets/repaint_limiter.h"
#include "widgets/spin_edit.h"

using mfd::EditableList;
using mfd::SpinEdit;

namespace {

// A shown, active window holding the control under test and another control to take the focus.
struct Window {
    // The top-level widget that the layout makes parent of the control under test, so each test
    // creates its controls with new and leaves their deletion to this widget.
    QWidget window;
    // The focus target: moving focus here makes the control under test lose focus, which is when a
    // spin edit corrects its text and a typed list text is taken.
    QLineEdit *other = new QLineEdit(&window);

    // Shows and activates the window before any test sends keys or moves focus, since neither
    // reaches a control in a window that is not active.
    explicit Window(QWidget *control)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(control);
        layout->addWidget(other);
        window.show();
        QApplication::setActiveWindow(&window);
    }
    // Returns whether focus really landed, so callers can QVERIFY it instead of sending keystrokes
    // that go nowhere.
    bool focus(QWidget *w)
    {
        w->setFocus(Qt::OtherFocusReason);
        return QApplication::focusWidget() == w;
    }
};

// A gearbox row: speed 10..200 and coupled 1..200, each change setting the partner to
// Round(2000 / value), as the transmission page keeps them.
struct GearRow {
    SpinEdit *speed = new SpinEdit;
    SpinEdit *coupled = new SpinEdit;
    // Counts every changed signal from either edit, including those raised by the partner's own
    // setValue, so one set can add several.
    int changes = 0;

    // Both values are set before the edits are coupled, so the starting 22 and 90 run no handler
    // and changes starts at 0.
    GearRow()
    {
        speed->setRange(10, 200);
        coupled->setRange(1, 200);
        speed->setValue(22);
        coupled->setValue(90);
        couple(speed, coupled);
        couple(coupled, speed);
    }
    // Each change sets the partner, which may change it and set this edit back. The exchange stops
    // once a set leaves a text unchanged. Example: speed 150 gives coupled round(13.33) = 13,
    // which gives speed round(153.8) = 154, which gives coupled round(12.99) = 13, unchanged, so 3
    // changes.
    void couple(SpinEdit *from, SpinEdit *to)
    {
        QObject::connect(from, &SpinEdit::changed, [this, from, to] {
            ++changes;
            // A value of 0 would make 2000.0 / v infinite before the cast to int, so the partner
            // is left as it is.
            if (const int v = from->value())
                to->setValue(static_cast<int>(mfd::roundHalfEven(2000.0 / v)));
        });
    }
};

// "8. Turbo Boost": entries sharing a prefix, where Qt's completer would step in.
const QStringList boost{"no boost sensor", "boost sensor 3 bar", "boost sensor 4 bar",
                        "boost sensor 2 bar", "boost from diagnostics bus"};

} // namespace

// Each test slot is driven by its _data slot of the same name, which gives one row per case; QTEST
// reads the expected value from the row's column.
class TestWidgets : public QObject {
    Q_OBJECT

private slots:
    void spinTyping_data();
    void spinTyping();
    void spinSetValue_data();
    void spinSetValue();
    void spinStep_data();
    void spinStep();
    void coupledEdits_data();
    void coupledEdits();
    void listSelection_data();
    void listSelection();
    void listPopupOpensOnShownEntry_data();
    void listPopupOpensOnShownEntry();
    void focusedControlCarriesAccessibleName();
    void repaintLimiterPaintsBurstsOnce();
};

void TestWidgets::spinTyping_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("valueWhileFocused");
    QTest::addColumn<QString>("textAfterFocusLoss");
    QTest::addColumn<int>("changes"); // one per keystroke (or one for erasing), one for the correction

    // Changes: "150" gives three keystrokes plus the clamp to 100 on focus loss, 4. "abc" gives
    // three keystrokes and no correction, 3. " 420 " gives five keystrokes plus the clamp, 6. The
    // empty row gives only the erase, 1.
    QTest::newRow("in range stays") << "42" << 42 << "42" << 2;
    QTest::newRow("above max brought to max") << "150" << 150 << "100" << 4;
    QTest::newRow("below min brought to min") << "-5" << -5 << "10" << 3;
    QTest::newRow("not a number stays, reads as min") << "abc" << 10 << "abc" << 3;
    QTest::newRow("empty stays, reads as min") << "" << 10 << "" << 1;
    QTest::newRow("blanks around an in-range number stay") << " 42 " << 42 << " 42 " << 4;
    QTest::newRow("blanks around a number above max") << " 420 " << 420 << "100" << 6;
}

void TestWidgets::spinTyping()
{
    QFETCH(QString, typed);
    auto *edit = new SpinEdit;
    edit->setRange(10, 100);
    edit->setValue(50);
    Window w(edit);
    QVERIFY(w.focus(edit));
    // The spy is made after setValue(50) and the window's setup, so it counts only the typing and
    // the correction.
    QSignalSpy spy(edit, &SpinEdit::changed);

    edit->selectAll();
    // keyClicks with an empty string sends nothing, so the empty row erases the selected "50" with
    // Backspace.
    if (typed.isEmpty())
        QTest::keyClick(edit, Qt::Key_Backspace);
    else
        QTest::keyClicks(edit, typed);
    // While the edit has focus, the typed text stands as is, even out of range; only value() reads
    // it, as the minimum when it is no number.
    QCOMPARE(edit->text(), typed);
    QTEST(edit->value(), "valueWhileFocused");

    // Taking focus away is what runs the correction that textAfterFocusLoss checks.
    QVERIFY(w.focus(w.other));
    QTEST(edit->text(), "textAfterFocusLoss");
    QTEST(int(spy.count()), "changes");
}

void TestWidgets::spinSetValue_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("set");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("changes");

    // With range 0..100, setValue clamps at once and signals only when the shown text changes.
    // "100" set to 120 stays "100": 0 changes. A typed "150" set to 100 becomes "100": 1 change.
    QTest::newRow("in range") << "50" << 70 << "70" << 1;
    QTest::newRow("above max brought in at once") << "50" << 150 << "100" << 1;
    QTest::newRow("below min brought in at once") << "50" << -3 << "0" << 1;
    QTest::newRow("shown value: no change") << "50" << 50 << "50" << 0;
    QTest::newRow("brought to the shown bound: no change") << "100" << 120 << "100" << 0;
    QTest::newRow("replaces a typed out-of-range text") << "150" << 100 << "100" << 1;
}

void TestWidgets::spinSetValue()
{
    QFETCH(QString, shown);
    QFETCH(int, set);
    SpinEdit edit;
    edit.setRange(0, 100);
    edit.setText(shown);
    // The spy starts after setText, so only setValue's own change is counted.
    QSignalSpy spy(&edit, &SpinEdit::changed);

    edit.setValue(set);
    QTEST(edit.text(), "text");
    QTEST(int(spy.count()), "changes");
}

void TestWidgets::spinStep_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");

    // Range 0..600, step 10. 595 up gives 605, clamped to 600. 900 up lands at 600, not 910. "x"
    // reads as the minimum 0, so up gives 10.
    QTest::newRow("up by 10") << "55" << int(Qt::Key_Up) << "65";
    QTest::newRow("down by 10") << "55" << int(Qt::Key_Down) << "45";
    QTest::newRow("up stops at max") << "595" << int(Qt::Key_Up) << "600";
    QTest::newRow("down stops at min") << "5" << int(Qt::Key_Down) << "0";
    QTest::newRow("from above max into range") << "900" << int(Qt::Key_Up) << "600";
    QTest::newRow("from a non-number: min plus a step") << "x" << int(Qt::Key_Up) << "10";
}

void TestWidgets::spinStep()
{
    QFETCH(QString, shown);
    QFETCH(int, key);
    auto *edit = new SpinEdit;
    edit->setRange(0, 600);
    edit->setSingleStep(10);
    Window w(edit);
    QVERIFY(w.focus(edit));
    // The text is set after focus is taken, so the key acts on exactly this text.
    edit->setText(shown);

    QTest::keyClick(edit, Qt::Key(key));
    QTEST(edit->text(), "text");
}

void TestWidgets::coupledEdits_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("coupled");
    QTest::addColumn<int>("changes");

    // From 22 and 90. Each exchange ends where a set leaves a text unchanged.
    QTest::newRow("speed 150: 150 > 13 > 154 > 13") << "set speed" << "150" << 154 << 13 << 3;
    QTest::newRow("speed 160: half to even") << "set speed" << "160" << 167 << 12 << 3;
    QTest::newRow("coupled 5: 400 brought to 200") << "set coupled" << "5" << 200 << 10 << 3;
    QTest::newRow("shown speed: nothing runs") << "set speed" << "22" << 22 << 90 << 0;
    // Typing "3" raises the first change. Coupled gets 2000 / 3 = 667, clamped to 200, the second.
    // Speed gets 2000 / 200 = 10, replacing the typed "3", the third. Coupled would get 200 again,
    // unchanged.
    QTest::newRow("typed 3 replaced at once") << "type speed" << "3" << 10 << 200 << 3;
}

void TestWidgets::coupledEdits()
{
    QFETCH(QString, action);
    QFETCH(QString, input);
    GearRow row;
    // One box holds both edits, so Window takes a single control and keeps its own line edit as
    // the focus target.
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->addWidget(row.speed);
    layout->addWidget(row.coupled);
    Window w(box);

    if (action == "type speed") {
        QVERIFY(w.focus(row.speed));
        row.speed->selectAll();
        QTest::keyClicks(row.speed, input);
    } else {
        (action == "set speed" ? row.speed : row.coupled)->setValue(input.toInt());
    }
    QTEST(row.speed->value(), "speed");
    QTEST(row.coupled->value(), "coupled");
    QTEST(row.changes, "changes");
}

void TestWidgets::listSelection_data()
{
    QTest::addColumn<int>("priorIndex");   // selected first
    QTest::addColumn<QString>("priorText"); // then set as text, unless null
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("arg");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("text");

    const QString none;
    const QString b1 = boost[1], b2 = boost[2], b3 = boost[3];
    // Setting an entry's text never selects it (-1), while select and pick do. An index out of
    // range clears the selection but keeps the shown text.
    QTest::newRow("setText of the selected entry's text") << 1 << none << "setText" << b1 << -1 << b1;
    QTest::newRow("select by the program") << -1 << none << "select" << "2" << 2 << b2;
    QTest::newRow("select again after the text was cleared") << 2 << "" << "select" << "2" << 2 << b2;
    QTest::newRow("select past the last entry") << 2 << none << "select" << "5" << -1 << b2;
    QTest::newRow("select -1") << 2 << none << "select" << "-1" << -1 << b2;
    QTest::newRow("pick from the drop-down") << -1 << none << "pick" << "3" << 3 << b3;
    QTest::newRow("pick again after setText") << 3 << "x" << "pick" << "3" << 3 << b3;
    QTest::newRow("arrow key picks the next") << 1 << none << "key down" << "" << 2 << b2;
    QTest::newRow("typing an entry's text, focus loss") << 0 << none << "type" << b1 << -1 << b1;
    QTest::newRow("typing an entry's text, Return") << 0 << none << "type, Return" << b1 << -1 << b1;
    QTest::newRow("typing a prefix is not completed") << 0 << none << "type" << "boost s" << -1 << "boost s";
}

void TestWidgets::listSelection()
{
    QFETCH(int, priorIndex);
    QFETCH(QString, priorText);
    QFETCH(QString, action);
    QFETCH(QString, arg);
    auto *list = new EditableList;
    list->addItems(boost);
    // The entry's text is set before any selection, as on the "8. Turbo Boost" page, so each row
    // starts with a shown text and no chosen index.
    list->setText(boost[1]);
    Window w(list);
    list->setSelectedIndex(priorIndex);
    if (!priorText.isNull())
        list->setText(priorText);

    if (action == "setText") {
        list->setText(arg);
    } else if (action == "select") {
        list->setSelectedIndex(arg.toInt());
    } else if (action == "pick") {
        // The popup must be exposed before visualRect gives the item's real place, so the click
        // hits the row asked for.
        list->showPopup();
        QAbstractItemView *view = list->view();
        QVERIFY(QTest::qWaitForWindowExposed(view->window()));
        const QRect item = view->visualRect(view->model()->index(arg.toInt(), 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
    } else if (action == "key down") {
        QVERIFY(w.focus(list));
        QTest::keyClick(list, Qt::Key_Down);
    } else if (action.startsWith("type")) {
        // Selecting all first makes the typed text replace the shown one rather than insert into
        // it.
        QVERIFY(w.focus(list));
        list->lineEdit()->selectAll();
        QTest::keyClicks(list, arg);
        if (action.endsWith("Return"))
            QTest::keyClick(list, Qt::Key_Return);
        // Moving focus away is the second way a typed text is taken, beside Return; both rows
        // expect index -1.
        QVERIFY(w.focus(w.other));
    }
    QTEST(list->selectedIndex(), "selected");
    QTEST(list->text(), "text");
}

void TestWidgets::listPopupOpensOnShownEntry_data()
{
    QTest::addColumn<int>("priorIndex");   // selected first
    QTest::addColumn<QString>("priorText"); // then set as text, unless null
    QTest::addColumn<QString>("typed");     // then typed over the text, unless null
    QTest::addColumn<QString>("opener");
    QTest::addColumn<int>("selected");      // after Return in the drop-down: -1, it stays open
    QTest::addColumn<QString>("text");

    const QString none;
    // The list starts as "8. Turbo Boost" does: Qt's current entry 0, the text of entry 1 shown.
    QTest::newRow("entry's text set, F4") << -1 << none << none << "F4" << 1 << boost[1];
    QTest::newRow("entry's text set, Alt+Down") << -1 << none << none << "Alt+Down" << 1 << boost[1];
    QTest::newRow("entry's text set, arrow clicked") << -1 << none << none << "arrow" << 1 << boost[1];
    QTest::newRow("entry's text typed") << 2 << none << boost[3] << "F4" << 3 << boost[3];
    QTest::newRow("selected entry") << 4 << none << none << "arrow" << 4 << boost[4];
    QTest::newRow("text that is no entry, after a pick") << 2 << "x" << none << "Alt+Down" << -1 << "x";
    QTest::newRow("text cleared, as a read leaves it") << 2 << "" << none << "arrow" << -1 << "";
    QTest::newRow("text typed over a selection") << 3 << none << "boost" << "F4" << -1 << "boost";
}

void TestWidgets::listPopupOpensOnShownEntry()
{
    QFETCH(int, priorIndex);
    QFETCH(QString, priorText);
    QFETCH(QString, typed);
    QFETCH(QString, opener);
    QFETCH(int, selected);
    QFETCH(QString, text);
    auto *list = new EditableList;
    list->addItems(boost);
    list->setText(boost[1]);
    Window w(list);
    // Keys sent to the drop-down need an active window, so this waits for activation, not only
    // exposure.
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    list->setSelectedIndex(priorIndex);
    if (!priorText.isNull())
        list->setText(priorText);
    QVERIFY(w.focus(list));
    if (!typed.isNull()) {
        list->lineEdit()->selectAll();
        // Keys go to whatever holds focus, as the keyboard's would.
        QTest::keyClicks(QApplication::focusWidget(), typed);
    }

    if (opener == "arrow") {
        // The style places the arrow by these options, editable included, so the click lands on
        // the arrow and not on the text field.
        QStyleOptionComboBox option;
        option.initFrom(list);
        option.editable = true;
        option.subControls = QStyle::SC_All;
        const QRect arrow =
            list->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, list);
        QTest::mouseClick(list, Qt::LeftButton, {}, arrow.center());
    } else {
        const auto [key, modifiers] = opener == "F4" ? std::pair{Qt::Key_F4, Qt::NoModifier}
                                                     : std::pair{Qt::Key_Down, Qt::AltModifier};
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }
    QAbstractItemView *view = list->view();
    QVERIFY(QTest::qWaitForWindowExposed(view->window()));
    // The popup's current row shows the entry it opened on; -1 means no row is current.
    QCOMPARE(view->currentIndex().row(), selected);

    // Return goes where the keyboard's would: to the open drop-down.
    const auto keyToPopup = [](Qt::Key key) {
        QWidget *popup = QApplication::activePopupWidget();
        QVERIFY(popup);
        QTest::keyClick(popup->focusWidget() ? popup->focusWidget() : popup, key);
    };
    keyToPopup(Qt::Key_Return);
    // Return takes a row and closes the drop-down only when one is current. With none current it
    // stays open and Escape closes it.
    QCOMPARE(view->isVisible(), selected < 0);
    if (view->isVisible())
        keyToPopup(Qt::Key_Escape);
    // The popup hides through queued events, so the check is retried until it has.
    QTRY_VERIFY(!view->isVisible());
    QCOMPARE(list->selectedIndex(), selected);
    QCOMPARE(list->text(), text);
}

// Screen readers announce the focused control: it must be the widget that carries the name,
// not an inner line edit without one.
void TestWidgets::focusedControlCarriesAccessibleName()
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    auto *spin = new SpinEdit;
    auto *list = new EditableList;
    layout->addWidget(spin);
    layout->addWidget(list);
    spin->setAccessibleName("Brightness");
    list->setAccessibleName("1. Version");
    Window w(box);

    for (QWidget *control : {static_cast<QWidget *>(spin), static_cast<QWidget *>(list)}) {
        control->setFocus(Qt::OtherFocusReason);
        // The interface of the widget that actually holds focus is checked. An inner line edit
        // taking focus would give an empty name here.
        QAccessibleInterface *focused = QAccessible::queryAccessibleInterface(QApplication::focusWidget());
        QVERIFY(focused);
        QCOMPARE(focused->text(QAccessible::Name), control->accessibleName());
    }
}

// A burst of changes is painted once, with its last text, and painting never stays off, nor on
// while held.
void TestWidgets::repaintLimiterPaintsBurstsOnce()
{
    // It records the text at each paint, so the test sees what reached the screen, not just the
    // label's current text.
    struct Label : QLabel {
        int paints = 0;
        QString painted;
        void paintEvent(QPaintEvent *e) override
        {
            ++paints;
            painted = text();
            QLabel::paintEvent(e);
        }
    };
    auto *label = new Label;
    Window w(label);
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    mfd::RepaintLimiter limiter(1000, &w.window);
    limiter.add(label);
    auto change = [&](const QString &text) {
        limiter.changing();
        label->setText(text);
    };

    change("1"); // the first change after a quiet spell paints at once
    QVERIFY(!limiter.holding());
    QTRY_COMPARE(label->painted, QStringLiteral("1"));

    // The paint count before the burst lets the test show that the three changes add exactly one
    // paint.
    const int paints = label->paints;
    for (const char *text : {"2", "3", "4"})
        change(text);
    QVERIFY(limiter.holding());
    QCOMPARE(label->text(), QStringLiteral("4")); // the text is current; only painting waits
    // Any paint already queued would be delivered here, so an unchanged count shows painting is
    // held, not just late.
    QCoreApplication::processEvents();
    QCOMPARE(label->paints, paints);

    QTRY_COMPARE(label->painted, QStringLiteral("4"));
    QCOMPARE(label->paints, paints + 1);
    QVERIFY(!limiter.holding());
    QVERIFY(label->updatesEnabled());

    // A costly change put off to the end of the interval is made just before the paint, and
    // leaves the limiter ready to hold the next burst.
    change("5");
    QVERIFY(limiter.holding());
    bool applied = false;
    // later returns true and queues the callback instead of running it, as the false applied at
    // the next check shows.
    QVERIFY(limiter.later([&] {
        applied = true;
        change("6");
    }));
    QVERIFY(!applied);
    // "6" is painted, so the put-off change ran before the closing paint and its own change joined
    // the burst.
    QTRY_COMPARE(label->painted, QStringLiteral("6"));
    QVERIFY(!limiter.holding());
    QVERIFY(label->updatesEnabled());
    // A change after the release starts a new hold, which turns the label's updates off until the
    // interval ends.
    change("7");
    QVERIFY(limiter.holding());
    QVERIFY(!label->updatesEnabled());
}

QTEST_MAIN(TestWidgets)
#include "test_widgets.moc"
