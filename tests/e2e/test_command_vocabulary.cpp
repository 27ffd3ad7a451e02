// The command table as both front ends read it: every control the table names is in the window
// under the row's caption, and for every command `mfd send` knows, pressing it sends the very
// frame `mfd send NAME` sends to the simulated unit.
#include "engine/unit/command_table.h"
#include "pages/designer_names.h"
#include "mfd_process.h"
#include "sim_process.h"
#include "test_bytes.h"
#include "user_actions.h"
#include "widgets/spin_edit.h"
#include "window_rig.h"

#include <QAbstractButton>
#include <QtTest>

using namespace mfd;
using namespace mfd::test;

namespace {

// The argument a command with one is sent with, and the edit the window takes it from.
struct ArgumentOf {
    const char *cliName;
    int value;
    const char *edit;
};
constexpr ArgumentOf Arguments[] = {{"brightness", 70, names::screenSetup::BrightnessValue}, {"doors", 5, names::screenSetup::DoorsValue}};

QString hex(const QByteArray &bytes) { return QString::fromLatin1(bytes.toHex(' ').toUpper()); }

} // namespace

class TestCommandVocabulary : public QObject {
    Q_OBJECT
private slots:
    // What the user reads on the control, and what a screen reader says of it.
    void controlShowsTheRowsCaption_data()
    {
        QTest::addColumn<int>("row");
        for (int i = 0; i < int(std::size(UnitCommands)); ++i)
            if (UnitCommands[i].control)
                QTest::addRow("%s %s", UnitCommands[i].control, UnitCommands[i].traceName) << i;
    }
    void controlShowsTheRowsCaption()
    {
        QFETCH(int, row);
        const UnitCommand &command = UnitCommands[row];
        QVERIFY(command.caption);
        WindowRig r(WindowRig::Hidden);
        auto *control = r.control<QAbstractButton>(QString::fromLatin1(command.control));
        QVERIFY2(control, command.control);
        QCOMPARE(control->text(), QString::fromUtf8(command.caption));
        QCOMPARE(control->accessibleName(), QString::fromUtf8(command.caption));
        QCOMPARE(control->accessibleDescription(), QString::fromLatin1(command.control));
    }

    void windowAndToolSendTheSameFrame_data()
    {
        QTest::addColumn<int>("row");
        for (int i = 0; i < int(std::size(UnitCommands)); ++i)
            if (UnitCommands[i].cliName && UnitCommands[i].control)
                QTest::newRow(UnitCommands[i].cliName) << i;
    }
    void windowAndToolSendTheSameFrame()
    {
        QFETCH(int, row);
        const UnitCommand &command = UnitCommands[row];
        const ArgumentOf *argument = nullptr;
        for (const ArgumentOf &a : Arguments)
            if (qstrcmp(a.cliName, command.cliName) == 0)
                argument = &a;
        QCOMPARE(command.kind == CommandKind::WithArg, argument != nullptr);

        // The window: the control the table names, pressed as a user presses it.
        WindowRig r;
        QVERIFY(r.ready());
        auto *control = r.control<QAbstractButton>(QString::fromLatin1(command.control));
        QVERIFY2(control, command.control);
        QCOMPARE(control->text(), QString::fromUtf8(command.caption));
        if (argument)
            typeInto(r.control<SpinEdit>(QString::fromLatin1(argument->edit)), QString::number(argument->value));
        // A check box sends its "on" command when ticked and its "off" command when cleared.
        if (control->isCheckable() && QByteArrayView(command.cliName).endsWith("-off")) {
            click(control);
            r.pass();
        }
        r.link.clearRecord();
        click(control);
        // What erases the unit's data asks first.
        if (command.overwrites)
            answer(r.window, QMessageBox::Yes);
        r.pass();
        const QString fromWindow = hex(r.link.sentBytes());

        // The tool, against the simulated unit: its third frame, after the session's opening.
        SimProcess sim({QStringLiteral("--hex"), QStringLiteral("--quiet")});
        QVERIFY(sim.started());
        QStringList args{QStringLiteral("--yes"), QStringLiteral("--port"), sim.port(), QStringLiteral("send"), QString::fromLatin1(command.cliName)};
        if (argument)
            args << QString::number(argument->value);
        const MfdRun run = runMfd(args);
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QVERIFY(sim.waitForFrames(3));
        QCOMPARE(fromWindow, sim.frames().value(2));
        QVERIFY(fromWindow.startsWith(QStringLiteral("A6 ") + QString::number(argument ? 2 : 1).rightJustified(2, u'0')
                                      + QLatin1Char(' ')
                                      + QString::asprintf("%02X", command.code)));
    }
};

QTEST_MAIN(TestCommandVocabulary)
#include "test_command_vocabulary.moc"
