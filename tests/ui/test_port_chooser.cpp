// The port chooser as a user and another local user meet it: ports that come and go, typed
// paths, and an announce folder someone else tried to take over.
#include "pages/designer_names.h"
#include "app/window_names.h"
#include "app/main_window.h"
#include "app/port_chooser.h"
#include "app/shell_options.h"
#include "platform/announce_dir.h"
#include "fakes.h"
#include "fake_link.h"
#include "engine/link/port_link.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QTcpServer>
#include <QTextDocument>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mfd;
using namespace mfd::test;

namespace {

mode_t modeOf(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// The system's own serial ports, as the chooser's tests see them: none unless a test adds some.
QStringList systemList;
int systemLookups = 0;

} // namespace

class TestPortChooser : public QObject {
    Q_OBJECT

    QTemporaryDir runtime_; // stands for the user's runtime folder, 0700 like the real one
    QTemporaryDir devices_; // device nodes stand-ins: the chooser lists a link's target as the port

    QString announced() const { return runtime_.filePath(QStringLiteral("mfd-virtual-ports")); }
    QString device(const QString &name)
    {
        const QString path = devices_.filePath(name);
        QFile f(path);
        if (!f.exists() && f.open(QIODevice::WriteOnly))
            f.close();
        return path;
    }
    void plugIn(const QString &name)
    {
        QVERIFY(QFile::link(device(name), QDir(announced()).filePath(name)));
    }
    void unplug(const QString &name) { QVERIFY(QFile::remove(QDir(announced()).filePath(name))); }

private slots:
    void initTestCase()
    {
        QVERIFY(runtime_.isValid() && devices_.isValid());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
        PortChooser::setSystemPorts([] {
            ++systemLookups;
            return systemList;
        });
    }

    void init()
    {
        systemList.clear();
        QDir(announced()).removeRecursively();
        QFile::remove(announced());
    }

    // Another local user plants a link where the announce folder would be: the shell must not
    // open up (re-mode) what the link leads to, nor list the ports found behind it.
    void plantedAnnounceFolderIsLeftAlone_data()
    {
        QTest::addColumn<QString>("plant");
        QTest::newRow("link to a private folder") << "link";
        QTest::newRow("folder open to all") << "open folder";
        QTest::newRow("plain file") << "file";
    }
    void plantedAnnounceFolderIsLeftAlone()
    {
        QFETCH(QString, plant);
        QTemporaryDir victim;
        QVERIFY(victim.isValid());
        QVERIFY(QFile::link(device("planted"), victim.filePath("mfd-sim-1")));
        QString target = victim.path();
        if (plant == "link") {
            QVERIFY(QFile::link(victim.path(), announced()));
        } else if (plant == "open folder") {
            QVERIFY(QDir().mkdir(announced()));
            QVERIFY(QFile::link(device("planted"), QDir(announced()).filePath("mfd-sim-1")));
            QCOMPARE(::chmod(QFile::encodeName(announced()).constData(), 0777), 0);
            target = announced();
        } else {
            QFile f(announced());
            QVERIFY(f.open(QIODevice::WriteOnly));
            target = announced();
        }
        const mode_t before = modeOf(target);

        PortChooser chooser;
        QCOMPARE(modeOf(target), before);
        QCOMPARE(PortChooser::announceDir(), QString());
        QVERIFY(!PortChooser::listPorts().contains(device("planted")));
        QCOMPARE(chooser.count(), 0);
    }

    // The folder the shell used to share with every user: a link planted there is never followed.
    void sharedTmpFolderIsNotTouched()
    {
        const QString shared = QStringLiteral("/tmp/mfd-virtual-ports");
        QFileInfo existing(shared);
        if (existing.exists() || existing.isSymLink())
            QSKIP("/tmp/mfd-virtual-ports exists on this machine");
        QTemporaryDir victim;
        QVERIFY(victim.isValid());
        const mode_t before = modeOf(victim.path());
        QVERIFY(QFile::link(victim.path(), shared));
        {
            PortChooser chooser;
            Q_UNUSED(chooser);
        }
        const mode_t after = modeOf(victim.path());
        QFile::remove(shared);
        QCOMPARE(after, before);
    }

    void freshFolderIsPrivate()
    {
        PortChooser chooser;
        QCOMPARE(PortChooser::announceDir(), announced());
        QCOMPARE(modeOf(announced()), mode_t(0700));
    }

    void linkOfAnotherUserIsNotListed()
    {
#ifdef MFD_PORTABLE_PLATFORM
        QSKIP("the portable build cannot tell a link's own owner: it trusts the private folder alone");
#endif
        if (::geteuid() != 0)
            QSKIP("only root can make a link owned by another user");
        PortChooser chooser;
        plugIn("mine");
        plugIn("theirs");
        const QByteArray theirs = QFile::encodeName(QDir(announced()).filePath("theirs"));
        QCOMPARE(::lchown(theirs.constData(), 65534, 65534), 0);
        const QStringList ports = PortChooser::listPorts();
        QVERIFY(ports.contains(device("mine")));
        QVERIFY(!ports.contains(device("theirs")));
    }

    // Whatever the chooser shows when Connect is pressed is the port the link opens: ports
    // appearing, vanishing and coming back, and a path typed in.
    void shownPortIsThePortConnectOpens()
    {
        FakeLink link;
        FakeClock clock;
        MainWindow w(link, clock);
        PortChooser *chooser = w.portChooser();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(chooser->chosenPort(), QString());

        // Started with no port; an adapter is plugged in.
        plugIn("ttyUSB0");
        QTRY_COMPARE(chooser->chosenPort(), device("ttyUSB0"));
        QCOMPARE(link.portName(), device("ttyUSB0"));

        // A second one, picked from the list.
        plugIn("ttyUSB1");
        QTRY_COMPARE(chooser->count(), 2);
        const int second = chooser->findText(device("ttyUSB1"));
        QVERIFY(second >= 0);
        // Picked with the keyboard, as a user steps through the list.
        chooser->setFocus();
        const Qt::Key towards = second > chooser->currentIndex() ? Qt::Key_Down : Qt::Key_Up;
        for (int i = 0; i < chooser->count() && chooser->currentIndex() != second; ++i)
            QTest::keyClick(chooser, towards);
        QCOMPARE(chooser->chosenPort(), device("ttyUSB1"));
        QCOMPARE(link.portName(), device("ttyUSB1"));

        // Unplugged while chosen: the one left is chosen; plugged back: that one stays.
        unplug("ttyUSB1");
        QTRY_COMPARE(chooser->count(), 1);
        QCOMPARE(chooser->chosenPort(), device("ttyUSB0"));
        QCOMPARE(link.portName(), device("ttyUSB0"));
        plugIn("ttyUSB1");
        QTRY_COMPARE(chooser->count(), 2);
        QCOMPARE(chooser->chosenPort(), device("ttyUSB0"));
        QCOMPARE(link.portName(), device("ttyUSB0"));

        // Everything unplugged, then another adapter: the one shown is the one opened.
        unplug("ttyUSB0");
        unplug("ttyUSB1");
        QTRY_COMPARE(chooser->count(), 0);
        QCOMPARE(chooser->chosenPort(), QString());
        QCOMPARE(link.portName(), QString());
        plugIn("ttyACM0");
        QTRY_COMPARE(chooser->chosenPort(), device("ttyACM0"));
        QCOMPARE(link.portName(), device("ttyACM0"));

        // A typed path, with a device appearing while it is typed, then Connect.
        chooser->lineEdit()->setFocus();
        chooser->lineEdit()->selectAll();
        QTest::keyClicks(chooser->lineEdit(), device("typed"));
        plugIn("ttyACM1");
        QTRY_COMPARE(chooser->count(), 2);
        QCOMPARE(chooser->chosenPort(), device("typed"));
        link.failOpens = -1;
        QTimer::singleShot(200, &w, [&] { w.exitClicked(); });
        w.findChild<QPushButton *>(names::window::Connect)->click();
        QCOMPARE(link.portName(), device("typed"));
    }

    // A chosen port that leaves the list is dropped for the first one listed, unless the user
    // typed or pasted it: a simulated unit's pseudo-terminal that went away comes back as
    // another program's terminal under the same name.
    void chosenPortThatLeavesTheList_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("kept");
        QTest::newRow("announced, picked, its link removed") << "picked" << "announced" << false;
        QTest::newRow("system port, picked, unplugged") << "picked" << "system" << false;
        QTest::newRow("announced, typed, its link removed") << "typed" << "announced" << true;
        QTest::newRow("system port, pasted, unplugged") << "pasted" << "system" << true;
    }
    void chosenPortThatLeavesTheList()
    {
        QFETCH(QString, how);
        QFETCH(QString, source);
        QFETCH(bool, kept);
        systemList = {device("ttyS0"), device("ttyUSB0")};
        QCOMPARE(PortChooser::announceDir(), announced());
        plugIn("sim1");
        PortChooser chooser;
        chooser.show();
        QVERIFY(QTest::qWaitForWindowActive(&chooser));
        QSignalSpy chosen(&chooser, &PortChooser::portChosen);
        const QString port = device(source == "announced" ? "sim1" : "ttyUSB0");

        if (how == "picked") {
            // From another entry with the keys, as a user steps through the list.
            chooser.setFocus();
            if (chooser.chosenPort() == port)
                QTest::keyClick(&chooser, Qt::Key_Down);
            const Qt::Key towards = chooser.findText(port) > chooser.currentIndex() ? Qt::Key_Down : Qt::Key_Up;
            for (int i = 0; i < chooser.count() && chooser.chosenPort() != port; ++i)
                QTest::keyClick(&chooser, towards);
        } else {
            chooser.lineEdit()->setFocus();
            chooser.lineEdit()->selectAll();
            if (how == "pasted") {
                QGuiApplication::clipboard()->setText(port);
                QTest::keyClick(chooser.lineEdit(), Qt::Key_V, Qt::ControlModifier);
            } else {
                QTest::keyClicks(chooser.lineEdit(), port);
            }
            QTest::keyClick(chooser.lineEdit(), Qt::Key_Return);
        }
        QCOMPARE(chooser.chosenPort(), port);
        const int signalled = chosen.size();

        QString first;
        if (source == "announced") {
            unplug("sim1");
            first = device("ttyS0");
        } else {
            systemList.removeAll(port);
            plugIn("sim2"); // what makes the chooser look again
            first = device("sim2");
        }
        QTRY_COMPARE(chooser.findText(port), -1);
        if (kept) {
            QCOMPARE(chooser.chosenPort(), port);
            QCOMPARE(chosen.size(), signalled);
        } else {
            QCOMPARE(chooser.chosenPort(), first);
            QCOMPARE(chosen.size(), signalled + 1);
            QCOMPARE(chosen.last().at(0).toString(), first);
        }
    }

    // Connect opens a pseudo-terminal only while a simulated unit announces it, or when the user
    // typed it in. A unit that goes away a moment before Connect leaves it chosen until the list
    // is rebuilt; by then its number may be another program's terminal.
    void connectOpensNoStrayTerminal_data()
    {
        QTest::addColumn<bool>("typed");
        QTest::addColumn<bool>("announcedAtConnect");
        QTest::addColumn<bool>("opened");
        QTest::newRow("announced") << false << true << true;
        QTest::newRow("announced, its link gone") << false << false << false;
        QTest::newRow("typed, its link gone") << true << false << true;
    }
    void connectOpensNoStrayTerminal()
    {
        QFETCH(bool, typed);
        QFETCH(bool, announcedAtConnect);
        QFETCH(bool, opened);
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0);
        const auto closeMaster = qScopeGuard([master] { ::close(master); });
        const QString terminal = QString::fromLocal8Bit(::ptsname(master));
        QCOMPARE(PortChooser::announceDir(), announced());
        QVERIFY(QFile::link(terminal, QDir(announced()).filePath("mfd-sim-1")));

        FakeLink link;
        FakeClock clock;
        MainWindow w(link, clock);
        QStringList errors;
        w.setErrorReporter([&](const QString &e) { errors << e; });
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        PortChooser *chooser = w.portChooser();
        QCOMPARE(chooser->chosenPort(), terminal);
        if (typed) {
            chooser->lineEdit()->setFocus();
            chooser->lineEdit()->selectAll();
            QTest::keyClicks(chooser->lineEdit(), terminal);
            QTest::keyClick(chooser->lineEdit(), Qt::Key_Return);
        }
        if (!announcedAtConnect)
            unplug("mfd-sim-1"); // and Connect before the chooser hears of it

        link.failOpens = -1;
        QTimer::singleShot(100, &w, [&] { w.exitClicked(); });
        w.findChild<QPushButton *>(names::window::Connect)->click();
        QCOMPARE(link.ops.contains(QStringLiteral("open")), opened);
        if (opened) {
            QCOMPARE(link.portName(), terminal);
            QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        } else {
            QCOMPARE(errors.size(), 1);
            QVERIFY2(errors.first().startsWith(terminal + " was not opened: it is a pseudo-terminal that no simulated unit announces now"),
                     qPrintable(errors.first()));
        }
    }

    // A bridge's address typed or pasted in is the port Connect opens, and the addresses chosen in
    // this run stay at the top of the list, the last one first, whatever comes and goes under /dev.
    void addressesOfThisRunStayOnTop_data()
    {
        QTest::addColumn<bool>("pasted");
        QTest::newRow("typed") << false;
        QTest::newRow("pasted") << true;
    }
    void addressesOfThisRunStayOnTop()
    {
        QFETCH(bool, pasted);
        FakeLink link;
        FakeClock clock;
        MainWindow w(link, clock);
        PortChooser *chooser = w.portChooser();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        plugIn("ttyUSB0");
        QTRY_COMPARE(chooser->chosenPort(), device("ttyUSB0"));

        const auto enter = [&](const QString &text) {
            chooser->lineEdit()->setFocus();
            chooser->lineEdit()->selectAll();
            if (pasted) {
                QGuiApplication::clipboard()->setText(text);
                QTest::keyClick(chooser->lineEdit(), Qt::Key_V, Qt::ControlModifier);
            } else {
                QTest::keyClicks(chooser->lineEdit(), text);
            }
            QTest::keyClick(chooser->lineEdit(), Qt::Key_Return);
        };
        const auto listed = [chooser] {
            QStringList items;
            for (int i = 0; i < chooser->count(); ++i)
                items << chooser->itemText(i);
            return items;
        };
        const QString first = QStringLiteral("socket://127.0.0.1:2000");
        const QString second = QStringLiteral("rfc2217://[::1]:2217");

        enter(first);
        QCOMPARE(link.portName(), first);
        QCOMPARE(listed(), (QStringList{first, device("ttyUSB0")}));
        enter(second);
        QCOMPARE(link.portName(), second);
        QCOMPARE(listed(), (QStringList{second, first, device("ttyUSB0")}));

        // Back to the adapter from the list: the addresses stay, and stay on top as devices come.
        chooser->setCurrentIndex(2);
        emit chooser->activated(2);
        QCOMPARE(link.portName(), device("ttyUSB0"));
        plugIn("ttyACM0");
        QTRY_COMPARE(chooser->count(), 4);
        QCOMPARE(listed().mid(0, 2), (QStringList{second, first}));
        QCOMPARE(chooser->chosenPort(), device("ttyUSB0"));

        // The older address picked again comes first.
        chooser->setFocus();
        for (int i = 0; i < 4 && chooser->chosenPort() != first; ++i)
            QTest::keyClick(chooser, Qt::Key_Up);
        QCOMPARE(link.portName(), first);
        QCOMPARE(listed().mid(0, 2), (QStringList{first, second}));
        QCOMPARE(chooser->chosenPort(), first);

        // A mistyped address is the port Connect tries (and is told about), but it is not kept.
        enter(QStringLiteral("socket://127.0.0.1"));
        QCOMPARE(link.portName(), QStringLiteral("socket://127.0.0.1"));
        QCOMPARE(chooser->count(), 4);
        QVERIFY(!listed().contains(QStringLiteral("socket://127.0.0.1")));
    }

    // What the network said when an address will not open is the tooltip on the connect status,
    // as plain text; so is what is wrong with a mistyped one.
    void networkOpenFailureIsShown_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("shown");
        quint16 closed = 0;
        {
            QTcpServer s;
            QVERIFY(s.listen(QHostAddress::LocalHost, 0));
            closed = s.serverPort();
        }
        const QString refused = QStringLiteral("socket://127.0.0.1:%1").arg(closed);
        QTest::newRow("connection refused")
            << refused
            << refused + QStringLiteral(": connection refused by 127.0.0.1 on port %1: is the bridge running and listening there?").arg(closed);
        QTest::newRow("malformed, markup in it")
            << QStringLiteral("socket://<b>x</b>")
            << QStringLiteral("'socket://<b>x</b>' is no network address: no port after the host: write it as "
                              "socket://HOST:PORT or rfc2217://HOST:PORT");
    }
    void networkOpenFailureIsShown()
    {
        QFETCH(QString, address);
        QFETCH(QString, shown);
        PortLink link;
        FakeClock clock;
        MainWindow w(link, clock);
        PortChooser *chooser = w.portChooser();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        chooser->lineEdit()->setFocus();
        chooser->lineEdit()->selectAll();
        QTest::keyClicks(chooser->lineEdit(), address);
        QTimer::singleShot(300, &w, [&] { w.exitClicked(); });
        w.findChild<QPushButton *>(names::window::Connect)->click();
        QTextDocument tip;
        tip.setHtml(w.statusPanel(0)->toolTip());
        QCOMPARE(tip.toPlainText(), shown);
        QVERIFY(!link.isOpen());
    }

    // A program opening pseudo-terminals in a loop must not keep the window rebuilding the list.
    void burstOfChangesIsOneRebuild()
    {
        PortChooser chooser;
        QTest::qWait(PortChooser::RebuildDelayMs * 2);
        const int before = systemLookups;
        for (int i = 0; i < 40; ++i) {
            plugIn(QStringLiteral("burst%1").arg(i));
            QTest::qWait(2);
        }
        QTRY_COMPARE(chooser.count(), 40);
        QTest::qWait(PortChooser::RebuildDelayMs * 2);
        QVERIFY2(systemLookups - before <= 4, qPrintable(QString::number(systemLookups - before)));
    }

    // mfd-shell --port PORT, or MFD_PORT, starts the chooser on that port as if it had been typed:
    // listed or not, it is the one Connect opens, and it stays when the list changes.
    void portNamedOnTheCommandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("--port, not listed") << QStringList{"--port", "typed"} << "" << "typed";
        QTest::newRow("-p, listed") << QStringList{"-p", "ttyUSB1"} << "" << "ttyUSB1";
        QTest::newRow("MFD_PORT") << QStringList{} << "typed" << "typed";
        QTest::newRow("--port over MFD_PORT") << QStringList{"--port", "ttyUSB1"} << "typed" << "ttyUSB1";
        QTest::newRow("a network address") << QStringList{"--port", "socket://127.0.0.1:42000"} << ""
                                           << "socket://127.0.0.1:42000";
        QTest::newRow("neither: the chooser's own first") << QStringList{} << "" << "";
    }
    void portNamedOnTheCommandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, environment);
        QFETCH(QString, chosen);
        const auto path = [this](const QString &name) { return name.contains(QLatin1String("://")) ? name : device(name); };
        for (QString &a : arguments)
            if (!a.startsWith(QLatin1Char('-')))
                a = path(a);
        if (environment.isEmpty())
            qunsetenv("MFD_PORT");
        else
            qputenv("MFD_PORT", QFile::encodeName(path(environment)));
        const auto unset = qScopeGuard([] { qunsetenv("MFD_PORT"); });
        FakeLink link;
        FakeClock clock;
        MainWindow w(link, clock);
        plugIn("ttyUSB0");
        plugIn("ttyUSB1");
        QTRY_COMPARE(w.portChooser()->count(), 2);
        const ShellOptions options = readShellOptions(QStringList{"mfd-shell"} + arguments);
        QVERIFY(!options.exitStatus);
        if (!options.port.isEmpty())
            w.portChooser()->choose(options.port);
        PortChooser *chooser = w.portChooser();
        if (chosen.isEmpty()) {
            QCOMPARE(chooser->chosenPort(), chooser->itemText(0));
            QCOMPARE(link.portName(), chooser->itemText(0));
            return;
        }
        QCOMPARE(chooser->chosenPort(), path(chosen));
        QCOMPARE(link.portName(), path(chosen));
        QCOMPARE(chooser->lineEdit()->text(), path(chosen));
        // Named by the user, so neither a list that changes nor the check on pseudo-terminals
        // nobody announces takes it away.
        QCOMPARE(chooser->openRefusal(path(chosen)), QString());
        unplug("ttyUSB1");
        QTRY_COMPARE(chooser->count(), chosen.contains(QLatin1String("://")) ? 2 : 1);
        QCOMPARE(chooser->chosenPort(), path(chosen));
        QCOMPARE(link.portName(), path(chosen));
    }
};

QTEST_MAIN(TestPortChooser)
#include "test_port_chooser.moc"
