// Renders the window, connected to the simulated unit, to PNG files: one per page, and the image
// page in the middle of an upload.
//
//   QT_QPA_PLATFORM=offscreen build/bench/mfd-screenshot docs/screenshots [scale]

#include "pages/designer_names.h"
#include "app/window_names.h"
#include "app/main_window.h"
#include "app/port_chooser.h"
#include "app/theme.h"
#include "engine/base/clock.h"
#include "engine/link/serial_link.h"
#include "port_entry.h"
#include "sim_process.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace {
// Grabs the whole window into an image and writes it as a PNG; the result is returned so that main
// can fold each save into ok.
bool save(QWidget &w, const QString &path)
{
    const bool ok = w.grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}
} // namespace

int main(int argc, char *argv[])
{
    // The scale factor must be in the environment before QApplication is built, as Qt reads it
    // then.
    if (argc > 2)
        qputenv("QT_SCALE_FACTOR", argv[2]);
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(out);
    mfd::applyDarkTheme(app);

    // A paced unit, so that the upload is still running when it is photographed.
    mfd::test::SimProcess sim({"--quiet", "--disks", "8,16,4,0", "--sd", "2", "--baud", "230400"});
    if (!sim.started())
        return 2;
    const QString port = sim.port();

    QTemporaryDir tmp;
    const QString image = tmp.filePath(QStringLiteral("disk1.imz"));
    {
        QFile f(image);
        f.open(QIODevice::WriteOnly);
        // A 200 KB file of one repeated byte, enough blocks for the upload to still be running at
        // the paced rate.
        f.write(QByteArray(200 * 1024, '\x5A'));
    }

    mfd::SerialLink link;
    mfd::SteadyClock clock;
    mfd::MainWindow w(link, clock);
    w.show();
    mfd::test::enterPort(w, port);
    save(w, out + QStringLiteral("/start.png"));

    bool ok = true;
    // 0 waits for the session to reach state 1000, 1 waits for the upload to pass a third, 2 means
    // both shots are taken.
    int phase = 0;
    QTimer probe;
    probe.setInterval(50);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (phase == 0 && w.statusPanel(4)->text() == QLatin1String("1000")) {
            QTabWidget *pages = w.pageControl();
            for (int i = 0; i < pages->count(); ++i) {
                pages->setCurrentIndex(i);
                ok &= save(w, QStringLiteral("%1/page-%2-%3.png").arg(out).arg(i + 1).arg(pages->widget(i)->objectName()));
            }
            pages->setCurrentWidget(w.findChild<QWidget *>(QString::fromLatin1(mfd::names::window::ImagePage)));
            w.findChild<QLineEdit *>(QString::fromLatin1(mfd::DiskRows[1].fileField))->setText(image);
            // The upload is started through the driver's pending request rather than the Send
            // button; the file field above is filled only so the page shows the path.
            w.session().driver().pending().fileName = image;
            w.session().driver().pending().disk = 1;
            w.session().driver().pending().state = mfd::State::ImageOpen;
            phase = 1;
        } else if (phase == 1 && w.progressBar()->maximum() > 0
                   && w.progressBar()->value() > w.progressBar()->maximum() / 3) {
            ok &= save(w, out + QStringLiteral("/uploading.png"));
            phase = 2;
            w.exitClicked();
        }
    });
    probe.start();
    // If the upload shot is not taken within 60 s, the run fails and the session is ended.
    QTimer::singleShot(60000, [&] {
        ok = false;
        w.exitClicked();
    });
    // The click runs the session and returns only after exitClicked.
    w.findChild<QPushButton *>(QString::fromLatin1(mfd::names::window::Connect))->click();
    sim.kill();
    return ok && phase == 2 ? 0 : 1;
}
