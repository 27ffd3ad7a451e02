// mfd-shell's own options, run as a user runs the program: help and the version answer without
// a display, and a wrong option is told with where to look.
#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

// Each row runs the built mfd-shell binary as a separate process and checks its exit code and both
// output streams.
class TestShellOptions : public QObject {
    Q_OBJECT

private slots:
    void optionsAnswerOnTheTerminal_data();
    void optionsAnswerOnTheTerminal();
};

// An empty expected string means that stream must stay empty; otherwise it only has to contain the
// text, so "mfd-shell 0." matches any 0.x version line.
void TestShellOptions::optionsAnswerOnTheTerminal_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("--help") << QStringList{"--help"} << 0 << "-p, --port <PORT>" << "";
    // The Qt option comes first, so this checks that -h still prints help; the expected text runs
    // across a wrapped help line.
    QTest::newRow("-h beside a Qt option") << QStringList{"-platform", "offscreen", "-h"} << 0 << "default\n                     MFD_PORT" << "";
    QTest::newRow("--version") << QStringList{"--version"} << 0 << "mfd-shell 0." << "";
    QTest::newRow("-V") << QStringList{"-V"} << 0 << "mfd-shell 0." << "";
    // Usage errors exit with status 2 and write to stderr only.
    QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << ""
                                    << "mfd-shell: Unknown option 'bogus'.\nTry 'mfd-shell --help'.\n";
    QTest::newRow("--port without its value") << QStringList{"--port"} << 2 << ""
                                              << "mfd-shell: Missing value after '--port'.\n";
    QTest::newRow("a word") << QStringList{"/dev/ttyUSB0"} << 2 << ""
                            << "mfd-shell: mfd-shell takes no arguments, only options\n";
}

void TestShellOptions::optionsAnswerOnTheTerminal()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);

    QProcess shell;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Help and the version need no display; the rest runs offscreen so the window never shows.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // With no display variables and no platform forced, a run that tried to start the GUI would
    // fail, so a pass shows help and version answer before any window exists.
    if (status == 0)
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    else
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    shell.setProcessEnvironment(env);
    shell.start(QStringLiteral(MFD_SHELL_BINARY), arguments);
    // A hung program fails the test after 30 s instead of blocking the run.
    QVERIFY(shell.waitForFinished(30000));
    // A crash is rejected here, so its exit code is never compared as a status.
    QCOMPARE(shell.exitStatus(), QProcess::NormalExit);
    QCOMPARE(shell.exitCode(), status);
    const QString said = QString::fromLocal8Bit(shell.readAllStandardOutput());
    const QString errors = QString::fromLocal8Bit(shell.readAllStandardError());
    if (out.isEmpty())
        QVERIFY2(said.isEmpty(), qPrintable(said));
    else
        QVERIFY2(said.contains(out), qPrintable(said));
    if (err.isEmpty())
        QVERIFY2(errors.isEmpty(), qPrintable(errors));
    else
        QVERIFY2(errors.contains(err), qPrintable(errors));
}

// The test runner itself makes no GUI, so it also needs no display.
QTEST_GUILESS_MAIN(TestShellOptions)
#include "test_shell_options.moc"
