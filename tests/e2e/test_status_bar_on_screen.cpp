// What the connect loop shows reaches the screen: the window runs on a real X server (Xvfb),
// and what that server holds of the window is read back while the loop retries a port that
// cannot open.
#include "app/main_window.h"
#include "app/port_chooser.h"
#include "app/theme.h"
#include "app/window_names.h"
#include "engine/base/clock.h"
#include "engine/link/serial_link.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QStandardPaths>
#include <QtTest>

#include <csignal>
#include <sys/prctl.h>

using namespace mfd;

namespace {

QImage crop(const QImage &window, const QWidget *widget, const QWidget *top)
{
    return window.copy(QRect(widget->mapTo(top, QPoint(0, 0)), widget->size())).convertToFormat(QImage::Format_RGB32);
}

int colours(const QImage &image)
{
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            seen.insert(image.pixel(x, y));
    return int(seen.size());
}

} // namespace

class TestStatusBarOnScreen : public QObject {
    Q_OBJECT
private slots:
    // Nothing plugged in where the port names: the loop retries every 50 ms, and every look at
    // the screen finds panel 0 saying how many tries have failed, as the panel alone draws it.
    void connectTriesStayOnScreen()
    {
        SerialLink link;
        SteadyClock clock;
        MainWindow w(link, clock);
        QStringList errors;
        w.setErrorReporter([&](const QString &e) { errors << e; });
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QLineEdit *port = w.portChooser()->lineEdit();
        port->setFocus();
        port->selectAll();
        QTest::keyClicks(port, QStringLiteral("/dev/mfd-no-such-port"));

        QLabel *panel = w.statusPanel(0);
        // The panel's twin, drawn off screen with each text the panel could show.
        QLabel twin(panel->parentWidget());
        twin.hide();
        twin.setFrameStyle(panel->frameStyle());
        twin.setFixedSize(panel->size());
        twin.setTextFormat(Qt::PlainText);
        const auto drawn = [&](int tries) {
            twin.setText(QStringLiteral("try connect %1").arg(tries));
            return twin.grab().toImage().convertToFormat(QImage::Format_RGB32);
        };

        constexpr int Looks = 8;
        QStringList failures;
        int looks = 0;
        QTimer look;
        look.setInterval(170);
        connect(&look, &QTimer::timeout, &w, [&] {
            const QImage shown = crop(w.screen()->grabWindow(w.winId()).toImage(), panel, &w);
            const QString text = panel->text();
            const int tries = text.section(QLatin1Char(' '), 2).toInt();
            // The screen may be a few tries behind the panel (painting is held for up to 100 ms
            // at a time, two tries), never blank.
            bool matched = false;
            for (int k = tries; k > 0 && k >= tries - 5 && !matched; --k)
                matched = shown == drawn(k);
            if (!text.startsWith(QLatin1String("try connect ")) || !matched)
                failures << QStringLiteral("'%1' while the screen shows %2 colours there").arg(text).arg(colours(shown));
            if (++looks == Looks)
                w.exitClicked();
        });
        look.start();
        w.findChild<QPushButton *>(names::window::Connect)->click();
        look.stop();

        QCOMPARE(looks, Looks);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1String("; "))));
        QVERIFY(panel->toolTip().contains(QLatin1String("no such device")));
        QVERIFY(errors.isEmpty());
    }
};

// The test starts its own X server, whatever platform the other tests run on: what it checks is
// what reaches a real screen.
int main(int argc, char **argv)
{
    const QString server = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (server.isEmpty())
        qFatal("Xvfb is missing: scripts/deps.sh installs it");
    QProcess xvfb;
    // Gone with the test however it ends, a crash or ctest's time-out included.
    xvfb.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // It picks a free display and says which on the descriptor given.
    xvfb.start(server, {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
    QByteArray display;
    while (!display.endsWith('\n') && xvfb.waitForReadyRead(10000))
        display += xvfb.readAllStandardOutput();
    if (display.trimmed().isEmpty())
        qFatal("Xvfb did not start: %s", xvfb.readAllStandardError().constData());
    qputenv("DISPLAY", ":" + display.trimmed());
    qputenv("QT_QPA_PLATFORM", "xcb");
    int status = 0;
    {
        QApplication app(argc, argv);
        applyDarkTheme(app);
        TestStatusBarOnScreen test;
        status = QTest::qExec(&test, argc, argv);
    }
    xvfb.terminate();
    xvfb.waitForFinished(5000);
    return status;
}

#include "test_status_bar_on_screen.moc"
