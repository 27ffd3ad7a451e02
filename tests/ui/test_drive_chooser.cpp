// The SD page's drive chooser in the real window, on a made-up mount table: picking the drive
// already shown keeps the folder and the unit folder; picking another moves to its root.
#include "pages/designer_names.h"
#include "app/window_names.h"
#include "app/main_window.h"
#include "fakes.h"
#include "fake_link.h"
#include "pages/folder_chooser.h"
#include "widgets/editable_list.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace mfd;
using namespace mfd::test;

namespace {
// A path as the kernel writes it in the mount table.
QByteArray mangled(const QString &path)
{
    return QFile::encodeName(path).replace("\\", "\\134").replace(" ", "\\040");
}

// Picks entry text from the drop-down the way a user does: open it, move there, press Return.
void pick(QComboBox *box, const QString &text)
{
    box->showPopup();
    QAbstractItemView *list = box->view();
    QTRY_VERIFY(list->isVisible());
    list->setCurrentIndex(list->model()->index(box->findText(text), 0));
    QTest::keyClick(list, Qt::Key_Return);
    QTRY_VERIFY(!list->isVisible());
}
} // namespace

class TestDriveChooser : public QObject {
    Q_OBJECT
private slots:
    void pickingTheShownDriveChangesNothing()
    {
        FakeLink link;
        FakeClock clock;
        MainWindow w(link, clock);
        w.setErrorReporter([](const QString &) {});
        w.showHandshakeSent();
        w.pageControl()->setCurrentWidget(w.findChild<QWidget *>(names::window::SdPage));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *drives = w.findChild<DriveComboBox *>(names::sd::Drives);
        auto *folders = w.findChild<DirectoryListBox *>(names::sd::Folders);
        auto *unitFolder = w.findChild<EditableList *>(names::sd::UnitFolder);
        auto *heading = w.findChild<QLabel *>(names::sd::Heading);
        QVERIFY(drives && folders && unitFolder && heading);

        QTemporaryDir dir;
        const QString volume = dir.filePath("card");
        QVERIFY(QDir().mkpath(volume + "/3D"));
        drives->listVolumes("27 1 254:0 / / rw - ext4 /dev/vda rw\n"
                            "60 27 8:17 / " + mangled(volume) + " rw - vfat /dev/sdb1 rw\n");
        QCOMPARE(drives->count(), 2);
        folders->setDirectory(volume + "/3D");
        QCOMPARE(drives->currentText(), QDir::toNativeSeparators(volume));
        unitFolder->setText("/main/");

        QSignalSpy picks(drives, &QComboBox::activated);
        pick(drives, QDir::toNativeSeparators(volume));
        QCOMPARE(picks.count(), 1);
        QCOMPARE(folders->directory(), volume + "/3D");
        QCOMPARE(heading->text(), QStringLiteral("3D"));
        QCOMPARE(unitFolder->text(), QStringLiteral("/main/"));
        QCOMPARE(drives->currentText(), QDir::toNativeSeparators(volume));

        // Another drive still takes the chooser to its root.
        pick(drives, QStringLiteral("/"));
        QCOMPARE(picks.count(), 2);
        QCOMPARE(folders->directory(), QDir::rootPath());
        QCOMPARE(unitFolder->text(), QStringLiteral("/"));
    }
};

QTEST_MAIN(TestDriveChooser)
#include "test_drive_chooser.moc"
