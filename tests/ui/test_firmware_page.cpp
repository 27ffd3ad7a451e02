// "Firmware load": kept disabled by the window and by every session opening; its pickers and
// "Send" buttons, reached by calling their handlers since the page cannot be operated.

#include "pages/designer_names.h"
#include "app/window_names.h"
#include "pages/firmware_page.h"
#include "widgets/open_dialog.h"
#include "window_rig.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

using namespace mfd;
using namespace mfd::test;

namespace {

// The window as built, never shown: the page cannot be operated, only its handlers called.
struct Rig : WindowRig {
    // The page is looked up by its object name from the window's name table; the pointer is null
    // if no such child exists, which startsDisabledWithRowFourOff checks before using it.
    FirmwarePage *page = window.findChild<FirmwarePage *>(QString::fromLatin1(names::window::FirmwarePage));

    // The shared open dialog is switched to Qt's own widget dialog, so answerDialog can find it as
    // a QFileDialog and answer it with selectFile, accept or reject.
    Rig() : WindowRig(Hidden) { sharedOpenDialog(&window)->setOption(QFileDialog::DontUseNativeDialog); }
    // The tab position of the firmware page, used to read its caption and its Tag property.
    int pageIndex() const { return window.pageControl()->indexOf(page); }
};

// What the open-file dialog proposed when it was shown.
struct Proposal {
    // Set from the dialog's visibility when the queued answer runs; it stays false if that answer
    // never ran.
    bool shown = false;
    QString dialogName;
    // Only the file-name part of the dialog's first selected file, compared with the proposed name
    // such as "os.pr".
    QString fileName;
    QString suffix;
    QStringList filters;
};

// Answers the modal dialog the handler is about to open: picks file, or cancels when it is empty.
void answerDialog(Rig &r, Proposal &seen, const QString &file)
{
    // The zero delay queues the answer, so it runs inside the handler's modal exec() once the
    // dialog is up; the rig and the proposal are captured by reference and must outlive the
    // handler call.
    QTimer::singleShot(0, &r.window, [&r, &seen, file] {
        auto *od = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        // When no QFileDialog is the active modal widget, the shared dialog is read and answered
        // instead.
        if (!od) // never leave the handler's exec() running
            od = sharedOpenDialog(&r.window);
        seen.shown = od->isVisible();
        seen.dialogName = od->objectName();
        // value(0) gives an empty string when nothing is selected, so the file name is then empty.
        seen.fileName = QFileInfo(od->selectedFiles().value(0)).fileName();
        seen.suffix = od->defaultSuffix();
        seen.filters = od->nameFilters();
        if (file.isEmpty()) {
            od->reject();
        } else {
            od->selectFile(file);
            // The accept slot is invoked through the meta-object by name, with the same effect as
            // the user confirming the dialog.
            QMetaObject::invokeMethod(od, "accept");
        }
    });
}

// Object names of one firmware row: its path field, its "..." picker and its "Send" button.
struct RowNames {
    const char *field;
    const char *picker;
    const char *send;
};
// Copied row by row from the page's name table so the tests can index the rows by a plain number
// from 0 to 3.
const RowNames Rows[4] = {
    {names::firmware::Rows[0].field, names::firmware::Rows[0].picker, names::firmware::Rows[0].send},
    {names::firmware::Rows[1].field, names::firmware::Rows[1].picker, names::firmware::Rows[1].send},
    {names::firmware::Rows[2].field, names::firmware::Rows[2].picker, names::firmware::Rows[2].send},
    {names::firmware::Rows[3].field, names::firmware::Rows[3].picker, names::firmware::Rows[3].send},
};

} // namespace

class TestFirmwarePage : public QObject {
    Q_OBJECT

private slots:
    void startsDisabledWithRowFourOff();
    void disabledAgainAtEverySessionOpening();
    void picker_data();
    void picker();
    void reachedSendRestsIn140_data();
    void reachedSendRestsIn140();
};

void TestFirmwarePage::startsDisabledWithRowFourOff()
{
    Rig r;
    QVERIFY(r.page);
    QVERIFY(!r.page->isEnabled());
    // Tag 1 marks the firmware page; the window test expects Tag 0 on each of the other eight
    // pages.
    QCOMPARE(r.window.pageControl()->widget(r.pageIndex())->property("Tag").toInt(), 1);
    QCOMPARE(r.window.pageControl()->tabText(r.pageIndex()), QStringLiteral("Firmware load"));
    for (int i = 0; i < 4; ++i) {
        auto *field = r.control<QLineEdit>(Rows[i].field);
        auto *picker = r.control<QPushButton>(Rows[i].picker);
        auto *send = r.control<QPushButton>(Rows[i].send);
        QVERIFY(field && picker && send);
        QCOMPARE(field->text(), QStringLiteral("Select file...."));
        QCOMPARE(picker->text(), QStringLiteral("..."));
        QCOMPARE(send->text(), QStringLiteral("Send"));
        // isEnabledTo(page) reports the button's own state under the page, so it ignores that the
        // page itself is disabled.
        QVERIFY(!send->isEnabledTo(r.page));
        // Index 3 is the fourth row: its field and picker start disabled, while those of the first
        // three rows start enabled.
        const bool rowFour = i == 3;
        QCOMPARE(field->isEnabledTo(r.page), !rowFour);
        QCOMPARE(picker->isEnabledTo(r.page), !rowFour);
    }
}

void TestFirmwarePage::disabledAgainAtEverySessionOpening()
{
    Rig r;
    for (int connect = 0; connect < 3; ++connect) {
        // Whatever enabled it in between, the handshake step disables it again.
        r.page->setEnabled(true);
        // The pending step is forced to the session opening and run for one pass, as the handshake
        // would run it, with no exchange on the link.
        r.window.session().driver().pending().state = State::SessionOpening;
        r.window.session().driver().pass(r.s);
        // The move on to the disk query shows that the opening step ran in that pass.
        QCOMPARE(r.window.session().driver().pending().state, State::DiskQuery);
        QVERIFY(!r.page->isEnabled());
        // isEnabled takes the parent into account, so the picker reads as off because its page is
        // off.
        QVERIFY(!r.control<QPushButton>(names::firmware::Rows[0].picker)->isEnabled());
        // The other pages stay as they were.
        QVERIFY(r.control(names::window::ImagePage)->isEnabled());
        QVERIFY(r.control(names::window::KeysPage)->isEnabled());
    }
}

void TestFirmwarePage::picker_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("proposed");
    QTest::addColumn<QString>("before");  // field text before the picker; "@" stands for the existing file
    QTest::addColumn<bool>("confirm");    // pick the existing file, or cancel
    QTest::addColumn<QString>("after");   // "@" as above
    QTest::addColumn<bool>("sendEnabled");

    const QString start = QStringLiteral("Select file....");
    // In each confirmed row the dialog proposes the row's file name with the same text as its
    // default suffix, and picking the existing file enables "Send".
    QTest::newRow("row 1 confirmed") << 0 << "os.pr" << start << true << "@" << true;
    QTest::newRow("row 2 confirmed") << 1 << "firmware.rs" << start << true << "@" << true;
    QTest::newRow("row 3 confirmed") << 2 << "firmware.bk" << start << true << "@" << true;
    QTest::newRow("row 4 confirmed") << 3 << "firmware.pr" << start << true << "@" << true;
    QTest::newRow("cancelled at start") << 0 << "os.pr" << start << false << start << false;
    // After a cancel, "Send" follows the field: the existing file enables it, while a missing
    // path, a folder or an empty field leave it off.
    QTest::newRow("cancelled, field names a file") << 1 << "firmware.rs" << "@" << false << "@" << true;
    QTest::newRow("cancelled, field names a missing file")
        << 2 << "firmware.bk" << "/nonexistent/firmware.bk" << false << "/nonexistent/firmware.bk" << false;
    QTest::newRow("cancelled, field names a folder") << 0 << "os.pr" << "/tmp" << false << "/tmp" << false;
    QTest::newRow("cancelled, field empty") << 1 << "firmware.rs" << "" << false << "" << false;
}

void TestFirmwarePage::picker()
{
    QFETCH(int, row);
    QFETCH(QString, proposed);
    QFETCH(QString, before);
    QFETCH(bool, confirm);
    QFETCH(QString, after);
    QFETCH(bool, sendEnabled);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A real file in a temporary folder, so the "@" rows name a path that exists and is a regular
    // file.
    const QString existing = dir.filePath(QStringLiteral("image.bin"));
    {
        QFile f(existing);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("firmware");
    }
    // Maps the "@" placeholder to that file's path; any other text passes through unchanged.
    auto resolve = [&existing](const QString &t) { return t == QLatin1String("@") ? existing : t; };

    Rig r;
    auto *field = r.control<QLineEdit>(Rows[row].field);
    auto *send = r.control<QPushButton>(Rows[row].send);
    field->setText(resolve(before));
    // A "Send" left enabled by an earlier pick must follow the field now.
    send->setEnabled(!sendEnabled);

    Proposal seen;
    // An empty file name makes answerDialog cancel; otherwise the dialog selects and accepts the
    // existing file.
    answerDialog(r, seen, confirm ? existing : QString());
    // Called directly, because the page is disabled and its picker cannot be clicked; it returns
    // once the queued answer has closed the dialog.
    r.page->pickClicked(row);

    QVERIFY(seen.shown);
    QCOMPARE(seen.dialogName, QStringLiteral("OD2")); // the image page's dialog
    QCOMPARE(seen.fileName, proposed);
    // The proposed name also serves as the expected default suffix.
    QCOMPARE(seen.suffix, proposed);
    QCOMPARE(seen.filters, QStringList{QStringLiteral("All Files (*)")}); // no file-type filter
    QCOMPARE(field->text(), resolve(after));
    QCOMPARE(send->isEnabledTo(r.page), sendEnabled);
    // In every row, picking sends nothing on the link and reports no error.
    QVERIFY(r.link.sent.empty());
    QVERIFY(r.errors.isEmpty());
}

void TestFirmwarePage::reachedSendRestsIn140_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("target");
    // The targets 164, 166, 167 and 165 are not in row order: the fourth row maps to 165 and the
    // second and third rows to 166 and 167.
    QTest::newRow("os.pr") << 0 << 164;
    QTest::newRow("firmware.rs") << 1 << 166;
    QTest::newRow("firmware.bk") << 2 << 167;
    QTest::newRow("firmware.pr") << 3 << 165;
}

void TestFirmwarePage::reachedSendRestsIn140()
{
    QFETCH(int, row);
    QFETCH(int, target);

    Rig r;
    // A reference to the driver's live pending request, so the checks below see what sendClicked
    // and the later passes write into it.
    PendingRequest &rq = r.window.session().driver().pending();
    rq.state = State::Idle;
    // Set before the send and checked afterwards, to show the send leaves the code unchanged.
    rq.code = 0x18;
    r.control<QLineEdit>(Rows[row].field)->setText(QStringLiteral("/firmware/folder/file"));
    // The field's path and the row's target go into the request, and the request moves to the
    // firmware send state.
    r.page->sendClicked(row);
    QCOMPARE(rq.state, State::FirmwareSend);
    QCOMPARE(rq.fileName, QStringLiteral("/firmware/folder/file"));
    QCOMPARE(int(rq.firmwareTarget), target);
    QCOMPARE(int(rq.code), 0x18);

    // Two bytes waiting on the link show that the firmware step neither reads them nor purges
    // them.
    r.link.deliver({0x11, 0x22});
    // Over three passes the state stays on the firmware send and status panel 4 shows "140" each
    // time, so the step never finishes or moves on.
    for (int pass = 0; pass < 3; ++pass) {
        r.window.session().driver().pass(r.s);
        QCOMPARE(rq.state, State::FirmwareSend);
        QCOMPARE(r.window.statusPanel(4)->text(), QStringLiteral("140"));
    }
    QVERIFY(r.link.ops.isEmpty()); // not even a purge
    // Both delivered bytes are still unread.
    QCOMPARE(r.link.available(), 2u);
    QVERIFY(r.window.statusPanel(1)->text().isEmpty());

    // The next page action works as usual.
    r.control<QPushButton>(names::keys::Plus)->click();
    r.window.session().driver().pass(r.s);
    // One pass after the keys page's plus button sends the three bytes A6 01 01 and brings the
    // request back to idle.
    QCOMPARE(r.link.sentBytes(), QByteArray("\xA6\x01\x01", 3));
    QCOMPARE(rq.state, State::Idle);
    QVERIFY(r.errors.isEmpty());
}

QTEST_MAIN(TestFirmwarePage)
#include "test_firmware_page.moc"
