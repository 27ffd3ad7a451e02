// A click during an upload, through the window's own controls, against a unit that holds back a
// block's acknowledgement: what would stop the upload asks first; "No" changes nothing; "Yes"
// stops it only once the frame under way is answered (or its time-out passed), tells how far it
// got, and only then sends what was clicked. The unit's late acknowledgement is never read as a
// record.
#include "app/main_window.h"
#include "app/window_names.h"
#include "engine/unit.h"
#include "fake_link.h"
#include "fakes.h"
#include "pages/designer_names.h"
#include "pages/disk_rows.h"
#include "pages/folder_chooser.h"
#include "pages/sd_page.h"
#include "recording_window.h"
#include "widgets/editable_list.h"
#include "user_actions.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace mfd;
using namespace mfd::test;

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray patterned(int n)
{
    QByteArray b(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        b[i] = char(i * 7 + 3);
    return b;
}

// The window on a fake link, the simulated unit answering what the link carried; with hold set
// the unit's answers wait until released.
struct Shell {
    FakeLink link;
    FakeClock clock;
    QStringList errors;
    MainWindow window{link, clock};
    Session s;
    sim::Unit unit;
    std::size_t fed = 0;
    bool hold = false;
    QByteArray held;

    Shell()
    {
        window.setErrorReporter([this](const QString &t) { errors << t; });
        link.setPortName(QStringLiteral("/dev/ttyUSB0"));
        link.open();
        window.show();
    }
    PendingRequest &rq() { return window.session().driver().pending(); }
    void pump()
    {
        window.session().driver().pass(s);
        if (link.sent.size() > fed) {
            const auto reply = unit.feed(link.sent.data() + fed, link.sent.size() - fed);
            fed = link.sent.size();
            const QByteArray bytes(reinterpret_cast<const char *>(reply.data()), int(reply.size()));
            if (hold)
                held += bytes;
            else
                link.deliver(bytes);
        }
    }
    void release()
    {
        hold = false;
        link.deliver(held);
        held.clear();
    }
    void openSession()
    {
        rq().state = State::SessionOpening;
        for (int i = 0; i < 100 && rq().state != State::Idle; ++i) {
            clock.now += 100;
            pump();
        }
        link.clearRecord();
        fed = 0;
    }
    bool runToIdle()
    {
        for (int i = 0; i < 20000 && rq().state != State::Idle; ++i)
            pump();
        return rq().state == State::Idle;
    }
    // A session, and disk1.imz (10000 bytes) picked and sent to disk 1 until `sent` bytes of it
    // have gone out.
    void sendImageUntil(User &user, const QTemporaryDir &dir, qint64 sent)
    {
        openSession();
        QVERIFY(writeFile(dir.filePath("disk1.imz"), patterned(10000)));
        user.pickFile(QString::fromLatin1(DiskRows[1].picker), dir.filePath("disk1.imz"));
        user.clickAnswering(QString::fromLatin1(DiskRows[1].send), QMessageBox::Yes);
        for (int i = 0; i < 2000 && window.statusPanel(2)->text() != QString::number(sent); ++i)
            pump();
    }
    // The frames sent from byte `from` on, each by its first two bytes ("A6 01 18", "A4 ..").
    QByteArray sentFrom(std::size_t from) const { return link.sentBytes().mid(int(from)); }
};

// A link the simulated unit answers on as each frame is handed to the port, so that "Connect"
// runs the session's own loop, as it does for a user.
class AnsweredLink : public FakeLink {
public:
    sim::Unit unit;
    void flush() override
    {
        FakeLink::flush();
        if (sent.size() == fed_)
            return;
        const auto reply = unit.feed(sent.data() + fed_, sent.size() - fed_);
        fed_ = sent.size();
        deliver(QByteArray(reinterpret_cast<const char *>(reply.data()), int(reply.size())));
    }

private:
    std::size_t fed_ = 0;
};

} // namespace

class TestUploadInterrupts : public QObject {
    Q_OBJECT
private slots:
    void clickDuringAnUpload_data()
    {
        QTest::addColumn<QString>("upload");  // "image" or "SD"
        QTest::addColumn<QString>("control"); // clicked while an acknowledgement is held back
        QTest::addColumn<QString>("answer");  // "Yes", "No", "none" (nothing asked), "Yes, silent"
        QTest::addColumn<QByteArray>("next"); // the first bytes sent once the upload has stopped
        QTest::addColumn<QStringList>("told"); // in the error report of the stopped upload

        // The block under way when "Yes" came is acknowledged before the upload stops.
        const QStringList image{"disk1.imz: the unit acknowledged 4096 of 10000 bytes; it is not written whole",
                                "disk 1 holds part of the image"};
        const QStringList sd{"b.bin: the unit acknowledged 1000 of 2000 bytes; it is not written whole",
                             "written: /a.bin", "not started: /c.bin"};
        const QByteArray readConfig("\xA6\x01\x18", 3);
        QTest::newRow("image, Read Config, No") << "image" << names::config::Read << "No" << QByteArray() << QStringList();
        QTest::newRow("image, Read Config, Yes") << "image" << names::config::Read << "Yes" << readConfig << image;
        QTest::newRow("image, Read Config, Yes, the acknowledgement never comes")
            << "image" << names::config::Read << "Yes, silent" << readConfig
            << QStringList{"disk1.imz: the unit acknowledged 3072 of 10000 bytes; it is not written whole",
                           "disk 1 holds part of the image"};
        QTest::newRow("image, Reset SERVICE Records, Yes")
            << "image" << names::image::ResetServiceRecords << "Yes" << QByteArray("\xA6\x01\x37", 3) << image;
        QTest::newRow("image, Save Config before a read, Yes: the read goes first")
            << "image" << names::config::Save << "Yes" << readConfig << image;
        QTest::newRow("image, Exit, Yes") << "image" << names::window::Exit << "Yes" << QByteArray() << image;
        QTest::newRow("image, Exit, No") << "image" << names::window::Exit << "No" << QByteArray() << QStringList();
        QTest::newRow("image, Stop") << "image" << "StopUpload" << "none" << QByteArray() << image;
        QTest::newRow("image, Escape") << "image" << "Escape" << "none" << QByteArray() << image;
        QTest::newRow("SD, Read Config, Yes") << "SD" << names::config::Read << "Yes" << readConfig << sd;
        QTest::newRow("SD, Load Packet again, No") << "SD" << names::sd::Load << "No" << QByteArray() << QStringList();
        QTest::newRow("SD, Load Packet again, Yes") << "SD" << names::sd::Load << "Yes" << QByteArray("\xAA", 1) << sd;
        QTest::newRow("SD, Stop") << "SD" << "StopUpload" << "none" << QByteArray() << sd;
    }
    void clickDuringAnUpload()
    {
        QFETCH(QString, upload);
        QFETCH(QString, control);
        QFETCH(QString, answer);
        QFETCH(QByteArray, next);
        QFETCH(QStringList, told);
        Shell sh;
        QVERIFY(QTest::qWaitForWindowExposed(&sh.window));
        User user(sh.window);
        sh.openSession();
        QTemporaryDir dir;
        const bool image = upload == QLatin1String("image");
        if (image) {
            QVERIFY(writeFile(dir.filePath("disk1.imz"), patterned(10000)));
            user.pickFile(QString::fromLatin1(DiskRows[1].picker), dir.filePath("disk1.imz"));
            user.clickAnswering(QString::fromLatin1(DiskRows[1].send), QMessageBox::Yes);
        } else {
            for (const char *name : {"a.bin", "b.bin", "c.bin"})
                QVERIFY(writeFile(dir.filePath(name), patterned(name[0] == 'a' ? 300 : 2000)));
            sh.window.findChild<SdPage *>()->folderChooser()->setDirectory(dir.path());
            user.find<EditableList>(names::sd::UnitFolder)->setText(QStringLiteral("/"));
            user.click(names::sd::Load);
        }
        // Three image blocks, or the first file and three of the second's data frames, go
        // through; the next acknowledgement is held back.
        const qint64 heldAt = image ? 3 * 1024 : 750;
        const QString sentPanel = QString::number(heldAt + (image ? 1024 : 250));
        for (int i = 0; i < 2000 && sh.window.statusPanel(2)->text() != sentPanel; ++i) {
            sh.hold = sh.window.statusPanel(2)->text() == QString::number(heldAt);
            sh.pump();
        }
        sh.hold = true;
        for (int i = 0; i < 5; ++i)
            sh.pump();
        QCOMPARE(sh.rq().state, image ? State::ImageBlockAck : State::SdBlockAck);
        QVERIFY(!sh.held.isEmpty());
        const std::size_t sentBefore = sh.link.sent.size();

        if (control == QLatin1String("Escape")) {
            // The key works on the page in front, as its Stop does.
            sh.window.pageControl()->setCurrentWidget(user.find(QString::fromLatin1(names::window::ImagePage)));
            sh.window.activateWindow();
            QApplication::setActiveWindow(&sh.window);
            QTRY_COMPARE(QApplication::activeWindow(), &sh.window);
            QTest::keyClick(&sh.window, Qt::Key_Escape);
            QTest::qWait(300); // a button's shortcut clicks it after a short animation
        } else {
            user.click(control);
        }
        if (answer == QLatin1String("none")) {
            QVERIFY(!openQuestion(sh.window));
        } else {
            QMessageBox *box = openQuestion(sh.window);
            QVERIFY(box);
            // It names the upload, how far it got, and the click that would stop it.
            QVERIFY2(box->text().contains(image ? QStringLiteral("image upload of disk1.imz to disk 1")
                                                : QStringLiteral("SD upload, file 2 of 3, b.bin")),
                     qPrintable(box->text()));
            QVERIFY2(box->text().contains(QString::number(heldAt) + QStringLiteral(" of ")), qPrintable(box->text()));
            test::answer(sh.window, answer == QLatin1String("No") ? QMessageBox::No : QMessageBox::Yes);
        }
        // Nothing goes while the acknowledgement is due.
        for (int i = 0; i < 5; ++i)
            sh.pump();
        QCOMPARE(sh.link.sent.size(), sentBefore);

        if (answer == QLatin1String("No")) {
            sh.release();
            QVERIFY(sh.runToIdle());
            QCOMPARE(sh.window.statusPanel(1)->text(), image ? QStringLiteral("File disk1.imz written") : QStringLiteral("Files is loaded to SD..."));
            QVERIFY2(sh.errors.isEmpty(), qPrintable(sh.errors.join('\n')));
            QVERIFY(!sh.rq().exitRequested);
            // No command frame went out among the upload's.
            QVERIFY(!sh.sentFrom(sentBefore).contains(QByteArray("\xA6\x01", 2)));
            return;
        }
        if (answer == QLatin1String("Yes, silent")) {
            sh.held.clear();
            sh.clock.now += 2999;
            sh.pump();
            QCOMPARE(sh.link.sent.size(), sentBefore);
            sh.clock.now += 1;
        } else {
            sh.release();
        }
        // The acknowledgement is taken, then the upload stops.
        for (int i = 0; i < 3 && sh.errors.isEmpty(); ++i)
            sh.pump();
        QCOMPARE(sh.errors.size(), 1);
        QCOMPARE(sh.errors.first(), QStringLiteral("The upload was stopped.\n") + told.join('\n'));
        QCOMPARE(sh.window.statusPanel(1)->text(), QStringLiteral("Upload stopped: ") + told.join(QStringLiteral("; ")));
        for (int i = 0; i < 3; ++i)
            sh.pump();
        QVERIFY2(sh.sentFrom(sentBefore).startsWith(next), qPrintable(sh.sentFrom(sentBefore).toHex(' ')));
        if (next.isEmpty())
            QCOMPARE(sh.link.sent.size(), sentBefore);
        QCOMPARE(sh.rq().exitRequested, control == QLatin1String(names::window::Exit));
    }

    // "Exit" clicked as panel 1 tells how the upload's last file ended stops nothing: the upload
    // is over by then, so nothing is asked, the session ends, and a batch's outcome is still
    // told. Before a batch's last file, "Exit" still asks, and its stop tells what was done.
    void exitAsAnUploadEnds_data()
    {
        QTest::addColumn<QString>("upload");      // "image" or "SD"
        QTest::addColumn<int>("corruptAck");      // the data frame whose acknowledgement is wrong; 0: none
        QTest::addColumn<QString>("exitAt");      // panel 1 as "Exit" is clicked
        QTest::addColumn<QString>("question");    // what "Exit" asks; empty: nothing
        QTest::addColumn<QString>("last");        // panel 1 once the session has ended
        QTest::addColumn<QStringList>("reports"); // the window's error reports

        QTest::newRow("image written") << "image" << 0 << "File disk1.imz written" << "" << "File disk1.imz written"
                                       << QStringList();
        // Ten blocks: the tenth is the last.
        QTest::newRow("image, its last block refused")
            << "image" << 10 << "File disk1.imz error" << "" << "File disk1.imz error" << QStringList();
        QTest::newRow("SD, its last file written")
            << "SD" << 0 << "File /c.bin written" << "" << "Files is loaded to SD..." << QStringList();
        // Data frames: a.bin 1 and 2, b.bin 3 to 10, c.bin 11 to 18.
        QTest::newRow("SD, its last file's last frame refused")
            << "SD" << 18 << "File /c.bin error" << "" << "1 of 3 files not loaded to SD" << QStringList();
        QTest::newRow("SD, a file before the last written")
            << "SD" << 0 << "File /a.bin written"
            << "The SD upload (1 of 3 files done) is under way.\n\"Exit\" would stop it once the unit has answered "
               "the frame under way.\n\nStop the upload?"
            << "Upload stopped: written: /a.bin; not started: /b.bin, /c.bin"
            << QStringList{"The upload was stopped.\nwritten: /a.bin\nnot started: /b.bin, /c.bin"};
    }
    void exitAsAnUploadEnds()
    {
        QFETCH(QString, upload);
        QFETCH(int, corruptAck);
        QFETCH(QString, exitAt);
        QFETCH(QString, question);
        QFETCH(QString, last);
        QFETCH(QStringList, reports);
        AnsweredLink link;
        if (corruptAck)
            link.unit.faults().corruptAcks = {std::uint64_t(corruptAck)};
        FakeClock clock;
        RecordingWindow window{link, clock};
        QStringList errors;
        window.setErrorReporter([&errors](const QString &t) { errors << t; });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        User user(window);
        QTemporaryDir dir;
        const bool image = upload == QLatin1String("image");
        if (image) {
            QVERIFY(writeFile(dir.filePath("disk1.imz"), patterned(10000)));
        } else {
            for (const char *name : {"a.bin", "b.bin", "c.bin"})
                QVERIFY(writeFile(dir.filePath(name), patterned(name[0] == 'a' ? 300 : 2000)));
        }
        window.onIdle = [&] {
            if (image) {
                user.pickFile(QString::fromLatin1(DiskRows[1].picker), dir.filePath("disk1.imz"));
                user.clickAnswering(QString::fromLatin1(DiskRows[1].send), QMessageBox::Yes);
            } else {
                window.findChild<SdPage *>()->folderChooser()->setDirectory(dir.path());
                user.find<EditableList>(names::sd::UnitFolder)->setText(QStringLiteral("/"));
                user.click(names::sd::Load);
            }
        };
        QString asked;
        bool clicked = false;
        window.onMessage = [&](const QString &text) {
            if (text != exitAt || clicked)
                return;
            clicked = true;
            user.click(names::window::Exit);
            if (QMessageBox *box = openQuestion(window)) {
                asked = box->text();
                // "Yes" stops what is under way, so the session ends whatever was asked.
                answer(window, QMessageBox::Yes);
            }
        };
        // A session that does not end is ended, and the test fails, rather than waiting forever.
        bool ended = true;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &window, [&] {
            ended = false;
            window.session().exit();
        });
        limit.start(30000);
        user.click(names::window::Connect); // returns once the session has ended
        QVERIFY(ended);
        QVERIFY2(clicked, qPrintable(window.messages.join('\n')));
        QCOMPARE(asked, question);
        QCOMPARE(window.session().running(), 0);
        QVERIFY(!link.isOpen()); // the session's end closes the port
        QCOMPARE(window.statusPanel(1)->text(), last);
        QCOMPARE(errors, reports);
    }

    // The port goes away mid-upload: one report says why and how far the image got, panel 1
    // says the upload stopped (never that the unit does not answer), the session ends and "Send"
    // is off until a file is picked again.
    void portLostMidUpload()
    {
        Shell sh;
        User user(sh.window);
        QTemporaryDir dir;
        sh.sendImageUntil(user, dir, 3072);
        sh.hold = true;
        sh.pump();
        sh.pump();
        // The acknowledgement is late enough to be told as missing, then the port goes.
        sh.clock.now += 3000;
        sh.pump();
        QCOMPARE(sh.window.statusPanel(1)->text(), QStringLiteral("no answer from the unit"));
        sh.link.injectFault(QStringLiteral("/dev/ttyUSB0: No such file or directory"));
        sh.pump();
        QCOMPARE(sh.errors, QStringList{"/dev/ttyUSB0: No such file or directory\n/dev/ttyUSB0 went away during the "
                                        "session: check the cable, the adapter and the unit's power\n\n"
                                        "disk1.imz: the unit acknowledged 3072 of 10000 bytes; it is not written whole\n"
                                        "disk 1 holds part of the image"});
        QCOMPARE(sh.window.statusPanel(1)->text(), QStringLiteral("Upload stopped: disk1.imz: the unit acknowledged 3072 "
                                                                  "of 10000 bytes; it is not written whole; disk 1 "
                                                                  "holds part of the image"));
        QVERIFY(sh.rq().exitRequested);
        QCOMPARE(sh.rq().state, State::Idle);
        QVERIFY(!user.find<QPushButton>(QString::fromLatin1(DiskRows[1].send))->isEnabled());
        QVERIFY(!user.find(QString::fromLatin1(names::window::Connected))->isVisible());
    }

    // Once the no-answer notice has covered panel 1, an acknowledgement that comes brings back
    // the transfer's message it covered; a newer message stays.
    void transferMessageComesBackAfterTheNotice()
    {
        Shell sh;
        User user(sh.window);
        QTemporaryDir dir;
        sh.sendImageUntil(user, dir, 2048);
        const QString loading = QStringLiteral("Loading file disk1.imz to External Flash...");
        QCOMPARE(sh.window.statusPanel(1)->text(), loading);
        sh.hold = true;
        sh.pump();
        sh.pump();
        sh.clock.now += 3000;
        sh.pump();
        QCOMPARE(sh.window.statusPanel(1)->text(), QStringLiteral("no answer from the unit"));
        sh.release();
        sh.pump();
        sh.pump();
        QCOMPARE(sh.window.statusPanel(1)->text(), loading);
        QVERIFY(sh.runToIdle());
        QCOMPARE(sh.window.statusPanel(1)->text(), QStringLiteral("File disk1.imz written"));
    }

    // Reset SERVICE Records, Wipe system sector and Reset all BC erase what the unit keeps: each
    // asks, "No" by default, saying what the unit loses and where; only "Yes" sends.
    void erasingCommandsAsk_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("loses");
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("Reset all BC") << names::config::ResetAllBc << "the trip computer's values (Reset all BC)"
                                      << QByteArray("\xA6\x01\x28", 3);
        QTest::newRow("Reset SERVICE Records ...") << names::image::ResetServiceRecords << "the service records"
                                                   << QByteArray("\xA6\x01\x37", 3);
        QTest::newRow("Wipe system sector") << names::image::WipeSystemSector << "the system sector"
                                            << QByteArray("\xA6\x01\x10", 3);
    }
    void erasingCommandsAsk()
    {
        QFETCH(QString, control);
        QFETCH(QString, loses);
        QFETCH(QByteArray, frame);
        for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
            Shell sh;
            User user(sh.window);
            sh.openSession();
            user.click(control);
            QMessageBox *box = openQuestion(sh.window);
            QVERIFY(box);
            QCOMPARE(box->defaultButton(), box->button(QMessageBox::No));
            QCOMPARE(box->text(),
                     QStringLiteral("This overwrites %1 on the unit at /dev/ttyUSB0.\n\nProceed?").arg(loses));
            test::answer(sh.window, answer);
            sh.pump();
            QCOMPARE(sh.link.sentBytes(), answer == QMessageBox::Yes ? frame : QByteArray());
        }
    }
};

QTEST_MAIN(TestUploadInterrupts)
#include "test_upload_interrupts.moc"
