// The SD folder and flash image uploads end to end: the real window on its real serial code,
// over a pseudo-terminal, against the simulated unit; what the unit stored is compared with the
// sources byte for byte.
#include "pages/designer_names.h"
#include "app/main_window.h"
#include "engine/base/clock.h"
#include "engine/link/serial_link.h"
#include "pages/folder_chooser.h"
#include "pages/sd_page.h"
#include "widgets/editable_list.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include "sim_process.h"
#include "test_files.h"
#include "user_actions.h"


using namespace mfd;
using namespace mfd::test;

namespace {

constexpr qint64 RunLimitMs = 60000;


// The shell: the window on a serial link to the simulated unit's port.
struct Shell {
    SerialLink link;
    SteadyClock clock;
    MainWindow window{link, clock};
    QStringList errors;
    Session s;

    explicit Shell(const QString &port)
    {
        window.setErrorReporter([this](const QString &t) { errors << t; });
        link.setPortName(port);
        link.setBaudRate(921600);
        link.open();
    }
    PendingRequest &rq() { return window.session().driver().pending(); }

    // Passes until the driver rests; observe sees the window after every pass.
    bool runToIdle(const std::function<void()> &observe = {})
    {
        QElapsedTimer t;
        t.start();
        while (rq().state != State::Idle && t.elapsed() < RunLimitMs && errors.isEmpty()) {
            window.session().driver().pass(s);
            if (observe)
                observe();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return rq().state == State::Idle;
    }
    bool openSession()
    {
        rq().state = State::SessionOpening;
        return runToIdle();
    }
    QString panel(int n) const { return window.statusPanel(n)->text(); }
};

} // namespace

class TestTransferE2e : public QObject {
    Q_OBJECT
private slots:
    void sdFolderOfMixedFiles()
    {
        SimProcess sim({"--quiet"});
        QVERIFY(sim.started());
        QTemporaryDir src;
        struct Source {
            QString name;
            QByteArray onCard; // the name as the unit stores it: Windows-1251 bytes
            QByteArray content;
        };
        const QList<Source> sources = {
            {"empty.bin", "empty.bin", {}},
            {"odd_251.bin", "odd_251.bin", randomBytes(251, 1)},
            {"odd_12345.dat", "odd_12345.dat", randomBytes(12345, 2)},
            {"big.bin", "big.bin", randomBytes(2 * 1024 * 1024, 3)},
            {QString::fromUtf8("Привет мир.txt"), "\xCF\xF0\xE8\xE2\xE5\xF2 \xEC\xE8\xF0.txt", randomBytes(777, 4)},
            {"noext", "noext", randomBytes(250, 5)},
        };
        for (const Source &f : sources) {
            QFile out(QDir(src.path()).filePath(f.name));
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(f.content);
        }

        Shell sh(sim.port());
        QVERIFY(sh.openSession());
        auto *page = sh.window.findChild<SdPage *>();
        page->folderChooser()->setDirectory(src.path());
        QCOMPARE(page->fileNames().size(), sources.size());
        page->unitFolder()->setSelectedIndex(1); // "/3D/"
        page->findChild<QPushButton *>(names::sd::Load)->click();
        QVERIFY2(sh.runToIdle(), qPrintable(sh.panel(1)));
        QVERIFY2(sh.errors.isEmpty(), qPrintable(sh.errors.join('\n')));
        QCOMPARE(sh.panel(1), QStringLiteral("Files is loaded to SD..."));
        for (const Source &f : sources) {
            const QByteArray stored = readRaw(sim.storedPath("sd/3D/" + f.onCard));
            QVERIFY2(stored == f.content, qPrintable(f.name));
        }
    }

    void imageToDisk2()
    {
        SimProcess sim({"--quiet"});
        QVERIFY(sim.started());
        QTemporaryDir src;
        const QString path = QDir(src.path()).filePath("disk2.imz");
        const QByteArray content = randomBytes(4 * 1024 * 1024, 42);
        {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(content);
        }
        Shell sh(sim.port());
        QVERIFY(sh.openSession());
        User user(sh.window);
        user.pickFile(QString::fromLatin1(DiskRows[2].picker), path);
        QCOMPARE(user.find<QLineEdit>(QString::fromLatin1(DiskRows[2].fileField))->text(), path);
        user.clickAnswering(QString::fromLatin1(DiskRows[2].send), QMessageBox::Yes);
        QVERIFY2(sh.runToIdle(), qPrintable(sh.panel(1)));
        QVERIFY2(sh.errors.isEmpty(), qPrintable(sh.errors.join('\n')));
        QCOMPARE(sh.panel(1), QStringLiteral("File disk2.imz written"));
        QCOMPARE(sh.panel(2), QString::number(content.size()));
        QVERIFY(sim.stored("disks/disk2.img") == content);
    }

    // The unit corrupts the checksum of the third data frame: that file stops there, nothing more
    // goes out for it, the next file is stored whole, and the batch is not reported as a success.
    void sdCorruptedChecksum()
    {
        SimProcess sim({"--quiet", "--corrupt-ack", "3", "--hex"});
        QVERIFY(sim.started());
        QTemporaryDir src;
        const QByteArray a = randomBytes(1000, 7), b = randomBytes(300, 8);
        for (const auto &[name, content] : {std::pair{"a.bin", a}, std::pair{"b.bin", b}}) {
            QFile out(QDir(src.path()).filePath(name));
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(content);
        }
        Shell sh(sim.port());
        QVERIFY(sh.openSession());
        auto *page = sh.window.findChild<SdPage *>();
        page->folderChooser()->setDirectory(src.path());
        page->unitFolder()->setText("/");
        page->findChild<QPushButton *>(names::sd::Load)->click();
        QString errorShown;
        State lastState = State::DiskQuery;
        QVERIFY(sh.runToIdle([&] {
            if (lastState == State::SdFileError)
                errorShown = sh.panel(1);
            lastState = sh.rq().state;
        }));
        QCOMPARE(errorShown, QStringLiteral("File /a.bin error"));
        QCOMPARE(sh.panel(1), QStringLiteral("1 of 2 files not loaded to SD"));
        QVERIFY(sim.stored("sd/b.bin") == b);

        // The SD frames as the unit received them, by lead byte and count.
        QVERIFY(sim.stop());
        QStringList frames;
        for (const QString &frame : sim.frames()) {
            const QStringList f = frame.split(' ');
            if (f.size() >= 2 && (f[0] == "AA" || f[0] == "AB" || f[0] == "AC"))
                frames << f[0] + ' ' + f[1];
        }
        QCOMPARE(frames, (QStringList{"AA 06", "AB FA", "AB FA", "AB FA", "AA 06", "AB FA", "AB 32", "AC 00"}));
    }
};

QTEST_MAIN(TestTransferE2e)
#include "test_transfer_e2e.moc"
