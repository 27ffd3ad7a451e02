// Every control on every page can be found by a screen reader or a GUI test tool: it carries an
// accessible name (its caption, or its row's caption) and its designer name as description.
#include "app/main_window.h"
#include "app/window_names.h"
#include "pages/designer_names.h"
#include "fakes.h"
#include "fake_link.h"
#include "user_actions.h"
#include "window_rig.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QProgressBar>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

using namespace mfd;
using namespace mfd::test;

namespace {

// Pairs a control's designer object name with the caption that must be its accessible name;
// designerNamesStay compares accessibleDescription with designer and accessibleName with caption.
struct Named {
    // Also used as the row tag of designerNamesStay, and read with QString::fromLatin1, so it must
    // stay plain ASCII.
    const char *designer;
    // Read with QString::fromUtf8, because some captions, such as "2. №", hold characters outside
    // Latin-1.
    const char *caption; // the accessible name
};
// Each entry becomes one data row. Captions are compared exactly and untrimmed, so trailing or
// inner spaces (for example "Read " or the gear rows) are part of the expected name. Repeated
// captions such as "..." or "Send" are allowed because each row is keyed by its own designer name.
const Named Contract[] = {
    {"PopupMenu1", "Status bar menu"},
    {"Panel1", "Connection"},
    {"nrDeviceBox1", "Port"},
    {"Button8", "Connect"},
    {"Button2", "Exit"},
    {"Image1", "Connected"},
    {"RadioGroup1", "Link type"},
    {"cxPageControl1", "Pages"},
    {"TabSheet2", "Firmware load"},
    {"Edit1", "os.pr"},
    {"BitBtn1", "..."},
    {"BitBtn2", "Send"},
    {"Edit2", "firmware.rs"},
    {"BitBtn3", "..."},
    {"BitBtn4", "Send"},
    {"Edit3", "firmware.bk"},
    {"BitBtn5", "..."},
    {"BitBtn6", "Send"},
    {"Edit4", "firmware.pr"},
    {"BitBtn7", "..."},
    {"BitBtn8", "Send"},
    {"cxTabSheet4", "ver.7.5 SD File Manager"},
    {"Label3", "The download page for the MFD SD card version 7.0 and 7.5."},
    {"DriveComboBox1", "Drive"},
    {"DirectoryListBox1", "Folder"},
    {"FileListBox1", "Files"},
    {"ComboBox2", "Unit folder"},
    {"Button7", "Load Packet"},
    {"BitBtn9", "Update RG"},
    {"cxTabSheet2", "Keys emul"},
    {"Button9", "+"},
    {"Button24", "LONG+"},
    {"Button10", "-"},
    {"Button23", "LONG-"},
    {"Button11", "Reset"},
    {"Button12", "Long reset"},
    {"TabSheet3", "Transmission"},
    {"SpinEdit27", "1      (2000 RPM)     V = "},
    {"SpinEdit38", "Gear 1, %"},
    {"SpinEdit28", "2      (2000 RPM)     V = "},
    {"SpinEdit37", "Gear 2, %"},
    {"SpinEdit29", "3      (2000 RPM)     V = "},
    {"SpinEdit36", "Gear 3, %"},
    {"SpinEdit32", "4      (2000 RPM)     V = "},
    {"SpinEdit35", "Gear 4, %"},
    {"SpinEdit31", "5      (2000 RPM)     V = "},
    {"SpinEdit33", "Gear 5, %"},
    {"SpinEdit30", "6      (2000 RPM)     V = "},
    {"SpinEdit34", "Gear 6, %"},
    {"Button28", "Read "},
    {"Button27", "Save"},
    {"cxTabSheet5", "Extra Coding"},
    {"Button4", "Read Extra Encode"},
    {"Button3", "Save Extra Encode"},
    {"CheckListBox1", "Warnings"},
    {"SpinEdit3", "Speed limit value (km/h)"},
    {"SpinEdit39", "Coffeebreak time (min)"},
    {"SpinEdit40", "Coffeebreak distance (km)"},
    {"CheckListBox2", "Switches"},
    {"CheckListBox3", "Gearbox and consumption"},
    {"RadioGroup2", "Colour theme"},
    {"cxTabSheet1", "Screen Setup"},
    {"Button13", "Screen size setup"},
    {"Button15", "Up"},
    {"Button14", "Down"},
    {"Button17", "Up"},
    {"Button16", "Down"},
    {"Button18", "Save size"},
    {"Button1", "Brightness"},
    {"SpinEdit2", "Brightness"},
    {"Button19", "Sleep In"},
    {"Button20", "Sleep Out"},
    {"Button21", "Doors"},
    {"SpinEdit1", "Doors"},
    {"CheckBox1", "kl 15"},
    {"CheckBox2", "s86"},
    {"Button29", "TurboTimer switch ON"},
    {"Button30", "TurboTimer switch OFF"},
    {"PageControl1", "Gamma"},
    {"TabSheet7", "HX8357C"},
    {"Button35", "Set default GAMMA"},
    {"SpinEdit41", "VRP 0..15, byte 1"},
    {"SpinEdit42", "VRP 0..15, byte 2"},
    {"SpinEdit43", "VRP 0..15, byte 3"},
    {"SpinEdit44", "VRP 0..15, byte 4"},
    {"SpinEdit45", "VRP 0..15, byte 5"},
    {"SpinEdit46", "VRP 0..15, byte 6"},
    {"SpinEdit47", "VRP 0..15, byte 7"},
    {"SpinEdit48", "VRP 0..15, byte 8"},
    {"SpinEdit49", "VRP 0..15, byte 9"},
    {"SpinEdit50", "VRP 0..15, byte 10"},
    {"SpinEdit51", "VRP 0..15, byte 11"},
    {"SpinEdit52", "VRP 0..15, byte 12"},
    {"SpinEdit53", "VRP 0..15, byte 13"},
    {"SpinEdit54", "VRP 0..15, byte 14"},
    {"SpinEdit55", "VRP 0..15, byte 15"},
    {"SpinEdit56", "VRP 0..15, byte 16"},
    {"SpinEdit57", "VRN 0..15, byte 17"},
    {"SpinEdit58", "VRN 0..15, byte 18"},
    {"SpinEdit59", "VRN 0..15, byte 19"},
    {"SpinEdit60", "VRN 0..15, byte 20"},
    {"SpinEdit61", "VRN 0..15, byte 21"},
    {"SpinEdit62", "VRN 0..15, byte 22"},
    {"SpinEdit63", "VRN 0..15, byte 23"},
    {"SpinEdit64", "VRN 0..15, byte 24"},
    {"SpinEdit65", "VRN 0..15, byte 25"},
    {"SpinEdit66", "VRN 0..15, byte 26"},
    {"SpinEdit67", "VRN 0..15, byte 27"},
    {"SpinEdit68", "VRN 0..15, byte 28"},
    {"SpinEdit69", "VRN 0..15, byte 29"},
    {"SpinEdit70", "VRN 0..15, byte 30"},
    {"SpinEdit71", "VRN 0..15, byte 31"},
    {"SpinEdit72", "VRN 0..15, byte 32"},
    {"Button32", "Set GAMMA"},
    {"Button31", "Save GAMMA"},
    {"SpinEdit73", "SGN  SGP"},
    {"SpinEdit74", "GMA_RELOAD"},
    {"TabSheet6", "HX8375B   ILI9481"},
    {"SpinEdit7", "Gamma byte 1, high nibble"},
    {"SpinEdit19", "Gamma byte 1, low nibble"},
    {"SpinEdit8", "Gamma byte 2, high nibble"},
    {"SpinEdit20", "Gamma byte 2, low nibble"},
    {"SpinEdit9", "Gamma byte 3, high nibble"},
    {"SpinEdit21", "Gamma byte 3, low nibble"},
    {"SpinEdit10", "Gamma byte 4, high nibble"},
    {"SpinEdit22", "Gamma byte 4, low nibble"},
    {"SpinEdit11", "Gamma byte 5"},
    {"SpinEdit12", "Gamma byte 6"},
    {"SpinEdit13", "Gamma byte 7, high nibble"},
    {"SpinEdit23", "Gamma byte 7, low nibble"},
    {"SpinEdit14", "Gamma byte 8, high nibble"},
    {"SpinEdit24", "Gamma byte 8, low nibble"},
    {"SpinEdit15", "Gamma byte 9, high nibble"},
    {"SpinEdit25", "Gamma byte 9, low nibble"},
    {"SpinEdit16", "Gamma byte 10, high nibble"},
    {"SpinEdit26", "Gamma byte 10, low nibble"},
    {"SpinEdit17", "Gamma byte 11"},
    {"SpinEdit18", "Gamma byte 12"},
    {"Button25", "Set GAMMA"},
    {"Button26", "Save GAMMA"},
    {"Button34", "def HX8375B"},
    {"Button36", "def ILI9481"},
    {"Button33", "Set default GAMMA"},
    {"TabSheet5", "ILI9486"},
    {"Button41", "Set default GAMMA"},
    {"SpinEdit75", "VRP 0..15, byte 1"},
    {"SpinEdit76", "VRP 0..15, byte 2"},
    {"SpinEdit77", "VRP 0..15, byte 3"},
    {"SpinEdit78", "VRP 0..15, byte 4"},
    {"SpinEdit79", "VRP 0..15, byte 5"},
    {"SpinEdit80", "VRP 0..15, byte 6"},
    {"SpinEdit81", "VRP 0..15, byte 7"},
    {"SpinEdit82", "VRP 0..15, byte 8"},
    {"SpinEdit83", "VRP 0..15, byte 9"},
    {"SpinEdit84", "VRP 0..15, byte 10"},
    {"SpinEdit85", "VRP 0..15, byte 11"},
    {"SpinEdit86", "VRP 0..15, byte 12"},
    {"SpinEdit87", "VRP 0..15, byte 13"},
    {"SpinEdit88", "VRP 0..15, byte 14"},
    {"SpinEdit89", "VRP 0..15, byte 15"},
    {"SpinEdit91", "VRN 0..15, byte 16"},
    {"SpinEdit92", "VRN 0..15, byte 17"},
    {"SpinEdit93", "VRN 0..15, byte 18"},
    {"SpinEdit94", "VRN 0..15, byte 19"},
    {"SpinEdit95", "VRN 0..15, byte 20"},
    {"SpinEdit96", "VRN 0..15, byte 21"},
    {"SpinEdit97", "VRN 0..15, byte 22"},
    {"SpinEdit98", "VRN 0..15, byte 23"},
    {"SpinEdit99", "VRN 0..15, byte 24"},
    {"SpinEdit100", "VRN 0..15, byte 25"},
    {"SpinEdit101", "VRN 0..15, byte 26"},
    {"SpinEdit102", "VRN 0..15, byte 27"},
    {"SpinEdit103", "VRN 0..15, byte 28"},
    {"SpinEdit104", "VRN 0..15, byte 29"},
    {"SpinEdit105", "VRN 0..15, byte 30"},
    {"Button40", "Set GAMMA"},
    {"Button39", "Save GAMMA"},
    {"TabSheet1", "Config"},
    {"Button6", "Read Config"},
    {"ComboBox3", "1. Version"},
    {"SpinEdit4", "2. №"},
    {"ComboBox5", "3. 46-CCSM"},
    {"ComboBox4", "4. Type of Display"},
    {"ComboBox8", "5. Mark and Model"},
    {"ComboBox7", "6. Language"},
    {"ComboBox6", "7. Buttons"},
    {"ComboBox9", "8. Turbo Boost"},
    {"SpinEdit5", "9. Battery calibration"},
    {"SpinEdit6", "9. Battery calibration"},
    {"ComboBox1", "10. Remap Buttons"},
    {"Button5", "Save Config"},
    {"Button22", "Reset all BC"},
    {"BitBtn19", "Reboot"},
    {"cxTabSheet3", "Debug"},
    {"Button43", "Shell program Update"},
    {"TabSheet4", "ver.7.6-7.7 Disk Image Loader"},
    {"Label67", "The page for uploading files to the built-in flash MFD version 7.6"},
    {"Edit5", "sys.imz"},
    {"BitBtn10", "..."},
    {"BitBtn11", "Send"},
    {"Edit11", "diask1.imz"},
    {"BitBtn12", "..."},
    {"BitBtn13", "Send"},
    {"Edit12", "disk2.imz"},
    {"BitBtn14", "..."},
    {"BitBtn15", "Send"},
    {"Edit13", "disk3.imz"},
    {"BitBtn16", "..."},
    {"BitBtn17", "Send"},
    {"Button37", "Reset SERVICE Records ..."},
    {"Button38", "Check Flash Disk ..."},
    {"Button42", "Wipe system sector"},
    {"BitBtn18", "Reboot"},
    {"Panel2", "Disks"},
    {"Edit6", "Disk 0:"},
    {"Edit7", "Disk 1:"},
    {"Edit8", "Disk 2:"},
    {"Edit9", "Disk 3:"},
    {"Edit10", "SD:"},
    {"ProgressBar1", "Progress"},
    {"StatusBar1", "Status"},
};

// Decides which widgets everyControlIsNamed checks: buttons, line edits, combo boxes, spin boxes,
// item views, tab widgets and progress bars. Any other widget, such as a label or a bare
// container, is skipped.
bool isControl(const QWidget *w)
{
    // qobject_cast also matches subclasses, so a widget derived from any of these bases counts as
    // a control of that kind.
    return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLineEdit *>(w)
           || qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w)
           || qobject_cast<const QAbstractItemView *>(w) || qobject_cast<const QTabWidget *>(w)
           || qobject_cast<const QProgressBar *>(w);
}

// Parts of a control (a spin box's line edit, a combo box's list) belong to the control; the
// pages of the page control are not parts of it.
bool isPartOfControl(const QWidget *w)
{
    // Walks every ancestor up to the top. The first one that is a control other than a tab widget,
    // or that is a file dialog or a tab bar, makes w a part. Tab widgets are excepted so that
    // controls placed on pages still count as controls of their own.
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if ((isControl(p) && !qobject_cast<const QTabWidget *>(p)) || qobject_cast<const QFileDialog *>(p)
            || qobject_cast<const QTabBar *>(p))
            return true;
    // No such ancestor was found, so w stands on its own, for example a button on a page of the
    // page control.
    return false;
}

} // namespace

// Qt Test runs each private slot as a test function, and each _data slot feeds its rows to the
// slot of the same name without that suffix.
class TestAccessibility : public QObject {
    Q_OBJECT
    FakeLink link_;
    // Declared before window_, so it is destroyed after the window that was built on it.
    FakeClock clock_;
    // Created on the first row of designerNamesStay and kept for every later row, so the several
    // hundred rows share one construction.
    std::unique_ptr<MainWindow> window_; // one window for the rows of a table

private slots:
    // Builds its own hidden window. findChildren searches recursively, so it reaches controls on
    // pages that are not current, as well as on nested pages.
    void everyControlIsNamed()
    {
        FakeLink link;
        FakeClock clock;
        MainWindow w(link, clock);
        // missing gathers one line per fault so that a single failure lists them all; seen records
        // the names that were checked, for the reach check below.
        QStringList missing, seen;
        for (QWidget *c : w.findChildren<QWidget *>()) {
            if (!isControl(c) || isPartOfControl(c))
                continue;
            seen << c->objectName();
            // trimmed() makes a name or description made only of spaces count as missing.
            if (c->accessibleName().trimmed().isEmpty() || c->accessibleDescription().trimmed().isEmpty())
                missing << QStringLiteral("%1 \"%2\" (%3)")
                               .arg(c->objectName(), c->accessibleName(), c->metaObject()->className());
            // Reachable with Tab, so everything that can be operated works without a mouse.
            if (!qobject_cast<QProgressBar *>(c) && !(c->focusPolicy() & Qt::TabFocus))
                missing << QStringLiteral("%1 \"%2\" cannot be reached with Tab").arg(c->objectName(), c->accessibleName());
        }
        // On failure the message is the joined list, one faulty control per line.
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1String("\n"))));
        // The walk reached into every page, inner gamma pages included, not only the frame.
        for (const char *name : {"Button8", "Button5", "SpinEdit27", "Button40", "BitBtn11", "BitBtn9", "Button9"})
            QVERIFY2(seen.contains(QLatin1String(name)), name);
    }

    // The designer names are a contract with GUI tools and screen readers: each named control is
    // in the window once, under the name and caption it has always had.
    void designerNamesStay_data()
    {
        // One row per Contract entry; the designer name is both the row tag and the first column.
        QTest::addColumn<QString>("designer");
        QTest::addColumn<QString>("caption");
        for (const Named &n : Contract)
            QTest::newRow(n.designer) << QString::fromLatin1(n.designer) << QString::fromUtf8(n.caption);
    }
    void designerNamesStay()
    {
        QFETCH(QString, designer);
        QFETCH(QString, caption);
        // The window is built only on the first row; later rows look in the same window.
        if (!window_)
            window_ = std::make_unique<MainWindow>(link_, clock_);
        // A name filter passed to findChildren matches objectName exactly, at any depth, so a
        // count of 1 also catches a name that is used twice, for example on two gamma pages.
        const QList<QWidget *> found = window_->findChildren<QWidget *>(designer);
        QCOMPARE(found.size(), 1);
        // The description must equal the object name itself, which lets a tool find the control by
        // its designer name.
        QCOMPARE(found[0]->accessibleDescription(), designer);
        QCOMPARE(found[0]->accessibleName(), caption);
    }

    // The lists of names the pages build from, and the tests, benchmarks and fuzzer find controls
    // by, hold every named control of the window, and nothing more.
    void designerNameListsMatchTheWindow()
    {
        // A fresh window, so nothing left by the other tests affects which names are present.
        FakeLink link;
        FakeClock clock;
        MainWindow w(link, clock);
        // Holds only the widgets whose accessible description equals their object name; widgets
        // with no description, or with a description that differs from their object name, are left
        // out.
        QStringList inWindow;
        for (QWidget *c : w.findChildren<QWidget *>())
            if (!c->accessibleDescription().isEmpty() && c->objectName() == c->accessibleDescription())
                inWindow << c->objectName();
        // The expected names are the pages' designer names, the window's own names, and each disk
        // row's size field, joined into a single list.
        QStringList listed = names::allDesignerNames();
        for (const char *n : names::window::All)
            listed << QString::fromLatin1(n);
        for (const DiskRow &r : DiskRows)
            listed << QString::fromLatin1(r.sizeField);
        // A set drops repeats, so its size is smaller than the list's whenever some name appears
        // twice; for example, 3 names with one repeated give a set of size 2.
        QCOMPARE(QSet<QString>(listed.begin(), listed.end()).size(), listed.size()); // no name twice
        // Both lists are sorted so that only their contents are compared, not their order;
        // QCOMPARE then reports the first entry where they differ.
        inWindow.sort();
        listed.sort();
        QCOMPARE(inWindow, listed);
    }

    // A screen reader reads the status panels' texts as they change: the state, the byte counts,
    // "File ... written".
    void statusPanelsSpeakTheirText()
    {
        FakeLink link;
        FakeClock clock;
        MainWindow w(link, clock);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Sets panel 1's text before the walk, so that the interface found afterwards already
        // reports it.
        w.showTransferStatus(QStringLiteral("File /logos/a.bin written"));
        // After this call panel 4 is expected to read "1000".
        w.showPass(State::Idle, 0);

        // Found the way a screen reader finds them: walking the window's accessible tree.
        QMap<QString, QAccessibleInterface *> panels;
        // A breadth-first walk over the accessible tree, starting at the window's interface; each
        // child's interface is queued in turn.
        QList<QAccessibleInterface *> todo{QAccessible::queryAccessibleInterface(&w)};
        while (!todo.isEmpty()) {
            QAccessibleInterface *a = todo.takeFirst();
            // A child that has no interface is skipped rather than dereferenced.
            if (!a)
                continue;
            // Panels are keyed by their description, for example "StatusBar1.Panels[1]"; a
            // repeated description would overwrite the earlier one and shrink the count checked
            // below.
            if (a->text(QAccessible::Description).startsWith(QLatin1String("StatusBar1.Panels[")))
                panels[a->text(QAccessible::Description)] = a;
            for (int i = 0; i < a->childCount(); ++i)
                todo << a->child(i);
        }
        // The count equals MainWindow::StatusPanels only when every panel was found under a
        // description of its own.
        QCOMPARE(panels.size(), int(MainWindow::StatusPanels));
        QCOMPARE(panels["StatusBar1.Panels[1]"]->text(QAccessible::Name), QStringLiteral("File /logos/a.bin written"));
        QCOMPARE(panels["StatusBar1.Panels[4]"]->text(QAccessible::Name), QStringLiteral("1000"));
        // The interface found earlier is queried again without a new walk, so it reports the
        // panel's current text, not a copy taken during the walk.
        w.showTransferStatus(QStringLiteral("Files is loaded to SD..."));
        QCOMPARE(panels["StatusBar1.Panels[1]"]->text(QAccessible::Name), QStringLiteral("Files is loaded to SD..."));
    }

    // A read the unit leaves unanswered for 3 s is said in status panel 1, with what is awaited
    // as its tooltip, while panel 4 keeps the state; the reply clears it, but not a transfer's
    // message shown over it since.
    void noAnswerSaidInPanel1_data()
    {
        // The expected text of panel 1 after the reply: empty when the reply clears the notice, or
        // the transfer's message when one was shown over the notice.
        QTest::addColumn<bool>("messageSince");
        QTest::addColumn<QString>("after");
        QTest::newRow("the reply arrives") << false << QString();
        QTest::newRow("a transfer's message shown since") << true << QStringLiteral("File /a.bin written");
    }
    void noAnswerSaidInPanel1()
    {
        QFETCH(bool, messageSince);
        // WindowRig defaults to Shown, so the window is active and the click moves the focus as it
        // would for a user.
        WindowRig r;
        User user(r.window);
        QVERIFY(r.ready());
        // Starts the driver at rest, so that the click's read is the only request pending.
        r.rq().state = State::Idle;
        QAccessibleInterface *panel1 = nullptr, *panel4 = nullptr;
        // The same walk as in statusPanelsSpeakTheirText, keeping only panels 1 and 4.
        QList<QAccessibleInterface *> todo{QAccessible::queryAccessibleInterface(&r.window)};
        while (!todo.isEmpty()) {
            QAccessibleInterface *a = todo.takeFirst();
            if (!a)
                continue;
            if (a->text(QAccessible::Description) == QLatin1String("StatusBar1.Panels[1]"))
                panel1 = a;
            if (a->text(QAccessible::Description) == QLatin1String("StatusBar1.Panels[4]"))
                panel4 = a;
            for (int i = 0; i < a->childCount(); ++i)
                todo << a->child(i);
        }
        QVERIFY(panel1 && panel4);
        // Reads the tooltip from the widget behind panel 1's interface, because the tooltip is not
        // part of the accessible name.
        const auto tip = [panel1] { return qobject_cast<QWidget *>(panel1->object())->toolTip(); };

        // The click queues the read, the pass sends its frame, and 3 of the reply's bytes arrive;
        // the tooltip checked below counts these 3.
        user.click(names::extraCoding::Read);
        r.pass();
        r.link.deliver({0xEE, 0xDD, 0x01});
        // At 2999 ms, 1 ms short of the 3 s limit, panel 1 must still be empty.
        r.clock.now += 2999;
        r.pass();
        QCOMPARE(panel1->text(QAccessible::Name), QString());
        // One more millisecond reaches 3000 ms, the first moment at which the notice appears.
        r.clock.now += 1;
        r.pass();
        QCOMPARE(panel1->text(QAccessible::Name), QStringLiteral("no answer from the unit"));
        QVERIFY2(tip().contains(QLatin1String("awaiting the extra coding record, 3 of 10 bytes arrived")), qPrintable(tip()));
        // Panel 4 still shows the state while panel 1 carries the notice.
        QCOMPARE(panel4->text(QAccessible::Name), QStringLiteral("64"));

        // In the second row the transfer's message replaces the notice before the reply arrives,
        // and must survive that reply.
        if (messageSince)
            r.window.showTransferStatus(QStringLiteral("File /a.bin written"));
        // These 7 bytes, added to the 3 delivered earlier, make the 10 bytes the tooltip said were
        // awaited, which completes the read.
        r.link.deliver({0x5A, 0x02, 0x18, 0x18, 0x33, 0x44, 0x40});
        r.pass();
        QCOMPARE(r.rq().state, State::Idle);
        // Compared with the row's "after" column: empty when the reply cleared the notice, the
        // message when one was shown since.
        QTEST(panel1->text(QAccessible::Name), "after");
        QCOMPARE(tip(), QString()); // no tooltip of a wait that has ended
    }
};

// Expands to a main() that creates the application object and runs every private slot, with its
// data rows.
QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
