// The SD and image pages in the real window, offscreen: their controls, the folder and file
// choosers, the pickers with the shared open-file dialog, and an upload driven pass by pass.
#include "pages/designer_names.h"
#include "app/window_names.h"
#include "app/main_window.h"
#include "fakes.h"
#include "fake_link.h"
#include "pages/folder_chooser.h"
#include "pages/sd_page.h"
#include "user_actions.h"
#include "widgets/editable_list.h"

#include "engine/unit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mfd;
using mfd::test::answer;
using mfd::test::openQuestion;

namespace {

// The real main window on a fake link and clock, with a simulated unit that answers whatever the
// link carried. Errors reported by the window are collected instead of shown.
struct Shell {
    // link and clock are declared before window because members are built in declaration order,
    // and the window is constructed from both.
    FakeLink link;
    test::FakeClock clock;
    QStringList errors;
    MainWindow window{link, clock};
    // The session handed to every pass. The test reads its counters, such as receivedAtFrame,
    // directly.
    Session s;
    sim::Unit unit;
    // Number of sent bytes already given to the unit, so each pump feeds only the new ones.
    std::size_t fed = 0;

    Shell()
    {
        // Captures this Shell, so the reporter must not outlive it. Errors accumulate in order,
        // and tests compare the whole list.
        window.setErrorReporter([this](const QString &t) { errors << t; });
        // The link is opened here, so every test starts connected.
        link.open();
    }
    template <typename T> T *find(const char *name) const
    {
        // Finds a child of the window by object name, or returns null if there is none.
        return window.findChild<T *>(QString::fromLatin1(name));
    }
    SdPage *sd() const { return window.findChild<SdPage *>(); }
    PendingRequest &rq() { return window.session().driver().pending(); }

    // One pass; the simulated unit answers what the link carried.
    void pump()
    {
        // The pass runs first, so the unit sees this pass's bytes and its reply waits for the next
        // pass. For example, a frame written in pump N is only read back in pump N+1.
        window.session().driver().pass(s);
        if (link.sent.size() > fed) {
            const auto reply = unit.feed(link.sent.data() + fed, link.sent.size() - fed);
            fed = link.sent.size();
            link.deliver(QByteArray(reinterpret_cast<const char *>(reply.data()), int(reply.size())));
        }
    }
    // The session opening, so that the disk sizes the unit gives are known.
    void openSession()
    {
        rq().state = State::SessionOpening;
        // Each step moves the fake clock on by 100 before the pass, so timed waits in the opening
        // can expire. A limit of 100 tries keeps a stuck opening from hanging the test.
        for (int i = 0; i < 100 && rq().state != State::Idle; ++i) {
            clock.now += 100;
            pump();
        }
        QCOMPARE(rq().state, State::Idle);
        // Clears the opening's traffic and resets fed together, so later comparisons of the sent
        // bytes start at the first byte after the session opened.
        link.clearRecord();
        fed = 0;
    }
    void runToIdle()
    {
        // The large limit stops an endless loop in a driver that never reaches Idle, without
        // cutting short a long upload.
        for (int i = 0; i < 100000 && rq().state != State::Idle; ++i)
            pump();
    }
};

// A file whose name is bytes in any encoding, as an archive from another system leaves it.
void writeRaw(const QByteArray &path, const QByteArray &content)
{
    // Uses POSIX open so the name is passed as raw bytes, with no conversion through QString.
    // O_EXCL makes the write fail if the file already exists.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, content.constData(), size_t(content.size())), ssize_t(content.size()));
    ::close(fd);
}

void writeFile(const QString &path, const QByteArray &content)
{
    // A failure to open fails the calling test. The file is flushed and closed when f goes out of
    // scope.
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// The combo box's entries in display order, for comparing against a whole expected list.
QStringList items(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

} // namespace

class TestTransferPages : public QObject {
    Q_OBJECT
private slots:
    void sdPageControls()
    {
        Shell sh;
        SdPage *page = sh.sd();
        QVERIFY(page);
        QCOMPARE(page->objectName(), QString::fromLatin1(names::window::SdPage));
        QCOMPARE(sh.find<QLabel>(names::sd::Heading)->text(),
                 QStringLiteral("The download page for the MFD SD card version 7.0 and 7.5."));
        // Each control must exist on the page itself, not merely somewhere in the window.
        for (const char *name : {names::sd::Drives, names::sd::Folders, names::sd::Files, names::sd::Load, names::sd::UnitFolder, names::sd::UpdateRg})
            QVERIFY2(page->findChild<QWidget *>(QString::fromLatin1(name)), name);
        QCOMPARE(sh.find<QPushButton>(names::sd::Load)->text(), QStringLiteral("Load Packet"));
        QCOMPARE(sh.find<QPushButton>(names::sd::UpdateRg)->text(), QStringLiteral("Update RG"));
        auto *unitFolder = sh.find<EditableList>(names::sd::UnitFolder);
        QCOMPARE(unitFolder->text(), QStringLiteral("/"));
        // The unit folder list begins with "/" selected, followed by the card's fixed folders in
        // this order. folderChange relies on these positions.
        QCOMPARE(items(unitFolder), (QStringList{"/", "/3D/", "/main/", "/params/", "/service/", "/warn/",
                                                 "/updates/", "/str/", "/sys/", "/logos/", "/diag/"}));
        // The folder chooser starts where the program runs; the root heads the drive chooser.
        QCOMPARE(page->folderChooser()->directory(), QDir::currentPath());
        QCOMPARE(page->driveChooser()->itemData(0).toString(), QDir::rootPath());
    }

    void fileListShowsOrdinaryFiles()
    {
        Shell sh;
        QTemporaryDir dir;
        // The list must show only regular, non-hidden files. The dot file, the subfolder and the
        // FIFO are left out. The remaining names are sorted without regard to letter case.
        for (const char *n : {"b.txt", "A.txt", ".hidden", "noext", "C.BIN"})
            writeFile(dir.filePath(n), "x");
        QDir(dir.path()).mkdir("sub");
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("pipe")).constData(), 0600), 0);
        sh.sd()->folderChooser()->setDirectory(dir.path());
        QCOMPARE(sh.sd()->fileNames(), (QStringList{"A.txt", "b.txt", "C.BIN", "noext"}));
        // Read when the folder changes, not when its content does.
        writeFile(dir.filePath("late.txt"), "x");
        // A file added after the folder was chosen does not appear, because the list is not
        // rescanned.
        QCOMPARE(sh.sd()->fileNames().size(), 4);
    }

    void folderChange_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("unitFolder");
        QTest::addColumn<int>("selected");
        // The local folder name selects the unit folder with the same name regardless of letter
        // case, and selectedIndex is its position in the fixed list. "photos" matches nothing and
        // falls back to "/" at 0.
        QTest::newRow("Main") << "Main" << "/main/" << 2;
        QTest::newRow("3d") << "3d" << "/3D/" << 1;
        QTest::newRow("logos") << "logos" << "/logos/" << 9;
        QTest::newRow("photos") << "photos" << "/" << 0;
    }
    void folderChange()
    {
        QFETCH(QString, folder);
        QFETCH(QString, unitFolder);
        QFETCH(int, selected);
        Shell sh;
        QTemporaryDir dir;
        QDir(dir.path()).mkdir(folder);
        writeFile(dir.filePath(folder + "/in.txt"), "x");
        auto *field = sh.find<EditableList>(names::sd::UnitFolder);
        // Text typed before the folder changes must be replaced by the match.
        field->setText("typed");
        DirectoryListBox *chooser = sh.sd()->folderChooser();
        chooser->setDirectory(dir.path());
        // Opened the way the user does: activating the subfolder's entry.
        QTreeWidgetItem *entry = chooser->itemFor(QDir(dir.path()).filePath(folder));
        QVERIFY(entry);
        // The signal is emitted directly so the chooser follows its own activation path, as it
        // would on a double click.
        emit chooser->itemActivated(entry, 0);
        QCOMPARE(chooser->directory(), QDir(dir.path()).filePath(folder));
        // The heading shows the name of the opened folder.
        QCOMPARE(sh.find<QLabel>(names::sd::Heading)->text(), folder);
        QCOMPARE(field->text(), unitFolder);
        QCOMPARE(field->selectedIndex(), selected);
        QCOMPARE(sh.sd()->fileNames(), QStringList{"in.txt"});
        // The way back up is shown above the current folder.
        QVERIFY(chooser->itemFor(dir.path()));
        QVERIFY(chooser->itemFor(QDir::rootPath()));
    }

    void sdButtons()
    {
        Shell sh;
        auto *field = sh.find<EditableList>(names::sd::UnitFolder);
        field->setText("3D");
        // Pressing Load only sets up the request. sdFolder is the field's text as typed, with no
        // slashes added, and an empty field gives a null string.
        sh.find<QPushButton>(names::sd::Load)->click();
        QCOMPARE(sh.rq().state, State::SdBatchStart);
        QCOMPARE(sh.rq().sdFolder, QStringLiteral("3D"));
        field->setText("");
        sh.find<QPushButton>(names::sd::Load)->click();
        QCOMPARE(sh.rq().sdFolder, QString());

        sh.find<QPushButton>(names::sd::UpdateRg)->click();
        QCOMPARE(sh.rq().state, State::Command);
        // Update RG leaves a plain command with code 25, the same value as the 0x19 frame in the
        // service-command tests.
        QCOMPARE(int(sh.rq().code), 25);
    }

    // A batch through the page: every name of the list whichever is highlighted, the unit folder
    // as it was when "Load Packet" was pressed, the bar following the frames.
    void sdBatchThroughThePage()
    {
        Shell sh;
        QTemporaryDir dir;
        writeFile(dir.filePath("one.bin"), QByteArray(600, 'a'));
        writeFile(dir.filePath("two.bin"), QByteArray(300, 'b'));
        sh.sd()->folderChooser()->setDirectory(dir.path());
        // Highlighting the second file must not limit the batch to it.
        sh.sd()->fileList()->setCurrentRow(1);
        auto *field = sh.find<EditableList>(names::sd::UnitFolder);
        // Index 1 is "/3D/", which is why the stored paths start with "3D/".
        field->setSelectedIndex(1);
        sh.find<QPushButton>(names::sd::Load)->click();
        // Changing the field after the press must not change the batch.
        field->setText("/elsewhere/");
        QProgressBar *bar = sh.window.progressBar();
        int lastValue = -1;
        bool advancedMidFile = false;
        // advancedMidFile records that the bar showed a new value strictly between 0 and 600 while
        // sending the 600-byte file. This shows the bar moves during a file, not only at its end.
        for (int i = 0; i < 1000 && sh.rq().state != State::Idle; ++i) {
            sh.pump();
            if (bar->maximum() == 600 && bar->value() > 0 && bar->value() < 600 && bar->value() != lastValue)
                advancedMidFile = true;
            lastValue = bar->value();
        }
        QVERIFY(advancedMidFile);
        // At the end, the bar describes the last file (300 bytes) and is full.
        QCOMPARE(bar->maximum(), 300);
        QCOMPARE(bar->value(), 300);
        QCOMPARE(sh.window.statusPanel(1)->text(), QStringLiteral("Files is loaded to SD..."));
        const auto &files = sh.unit.sdFiles();
        QCOMPARE(files.size(), std::size_t(2));
        QCOMPARE(files[0].storedPath, std::string("3D/one.bin"));
        QCOMPARE(files[1].storedPath, std::string("3D/two.bin"));
        QVERIFY(sh.errors.isEmpty());
    }

    // A folder from another system and a hostile one, opened and sent the way the user does:
    // every regular file is listed under a readable name; a name the card cannot hold, a second
    // name differing only in case and a link are never reported written; links and special
    // files are never followed or read.
    void sdFolderFromOtherSystems()
    {
#ifdef MFD_PORTABLE_PLATFORM
        QSKIP("the portable build lists a folder through QDir, which cannot hold a name that is not valid UTF-8");
#endif
        Shell sh;
        QTemporaryDir top;
        QTemporaryDir outside;
        const QString folder = top.filePath("logos");
        QVERIFY(QDir().mkdir(folder));
        const auto in = [&](const QString &name) { return QDir(folder).filePath(name); };
        // The link target sits outside the listed folder. Its content must never reach the card.
        writeFile(outside.filePath("id_ed25519"), "PRIVATE KEY");
        writeFile(in("a.bin"), "a");
        writeFile(in("z.bin"), "z");
        writeRaw(QFile::encodeName(folder) + "/\xCF\xF0\xE8.bin", "cyrillic"); // "При.bin" from a Windows archive
        writeFile(in("back\\slash.bmp"), "b");
        writeFile(in("what?.bmp"), "q");
        writeFile(in("tab\t.bmp"), "t");
        writeFile(in("trail."), "dot");
        writeFile(in("Logo.bmp"), "first");
        writeFile(in("LOGO.BMP"), "second");
        QVERIFY(QFile::link(outside.filePath("id_ed25519"), in("key.bmp")));
        // key.bmp and pagemap.bmp are symbolic links, and pipe.bmp is a FIFO. None of them may
        // appear in the list.
        QVERIFY(QFile::link(QStringLiteral("/proc/self/pagemap"), in("pagemap.bmp")));
        QCOMPARE(::mkfifo(QFile::encodeName(in("pipe.bmp")).constData(), 0600), 0);

        DirectoryListBox *chooser = sh.sd()->folderChooser();
        chooser->setDirectory(top.path());
        QTreeWidgetItem *entry = chooser->itemFor(folder);
        QVERIFY(entry);
        emit chooser->itemActivated(entry, 0);
        // Nine regular files are listed in case-insensitive order with uppercase first on ties.
        // The name decoded from non-UTF-8 bytes sorts last.
        QCOMPARE(sh.sd()->fileNames(),
                 (QStringList{"a.bin", "back\\slash.bmp", "LOGO.BMP", "Logo.bmp", "tab\t.bmp", "trail.", "what?.bmp",
                              "z.bin", QString::fromUtf8("При.bin")}));

        sh.find<EditableList>(names::sd::UnitFolder)->setText("/logos/");
        sh.find<QPushButton>(names::sd::Load)->click();
        sh.runToIdle();
        QCOMPARE(sh.rq().state, State::Idle);
        std::vector<std::string> sent;
        // Every file that reached the card must be fully written. Only the four accepted names are
        // present.
        for (const auto &f : sh.unit.sdFiles()) {
            sent.push_back(f.sentPath);
            QCOMPARE(int(f.state), int(sim::SdFile::State::Written));
        }
        // The Windows-1251 name goes to the card as the bytes it has.
        QCOMPARE(sent, (std::vector<std::string>{"/logos/a.bin", "/logos/LOGO.BMP", "/logos/z.bin",
                                                 "/logos/\xCF\xF0\xE8.bin"}));
        // 9 listed minus 4 sent leaves 5 refused, and the tooltip gives one reason per refused
        // file.
        QCOMPARE(sh.window.statusPanel(1)->text(), QStringLiteral("5 of 9 files not loaded to SD"));
        // The tooltip as it reads on screen.
        QTextDocument tip;
        tip.setHtml(sh.window.statusPanel(1)->toolTip());
        // In the tooltip, the tab character is spelled as \x09.
        QCOMPARE(tip.toPlainText().split('\n'),
                 (QStringList{"/logos/back\\slash.bmp: the card cannot hold a name with \\",
                              "/logos/Logo.bmp: the card already has this name from this batch (letter case aside)",
                              "/logos/tab\\x09.bmp: the card cannot hold a name with a control character",
                              "/logos/trail.: the card cannot hold a name that ends in a dot or a space ('trail.')",
                              "/logos/what?.bmp: the card cannot hold a name with ?"}));
        QVERIFY(sh.errors.isEmpty());
    }

    // A unit folder typed with a ".." part, or one the card would store under another name, never
    // reaches the card: each file is refused, saying why.
    void sdUnitFolderTheCardCannotTakeSendsNothing_data()
    {
        QTest::addColumn<QString>("unitFolder");
        QTest::addColumn<QString>("reason");
        // The reasons are checked in the tooltip. The folder part is matched as typed, before any
        // cleaning.
        QTest::newRow("..") << "/logos/../../sys/" << "the card's folder cannot have a \"..\" part";
        QTest::newRow("ends in a dot") << "/logos./" << "the card cannot hold a name that ends in a dot or a space ('logos.')";
        QTest::newRow("ends in a space") << "/logos /" << "the card cannot hold a name that ends in a dot or a space ('logos ')";
    }
    void sdUnitFolderTheCardCannotTakeSendsNothing()
    {
        QFETCH(QString, unitFolder);
        QFETCH(QString, reason);
        Shell sh;
        QTemporaryDir top;
        const QString folder = top.filePath("logos");
        QVERIFY(QDir().mkdir(folder));
        writeFile(QDir(folder).filePath("a.bin"), "a");
        DirectoryListBox *chooser = sh.sd()->folderChooser();
        chooser->setDirectory(top.path());
        QTreeWidgetItem *entry = chooser->itemFor(folder);
        QVERIFY(entry);
        emit chooser->itemActivated(entry, 0);
        sh.find<EditableList>(names::sd::UnitFolder)->setText(unitFolder);
        sh.find<QPushButton>(names::sd::Load)->click();
        // The batch still runs to Idle, but each file is refused before it is written.
        sh.runToIdle();
        QCOMPARE(sh.rq().state, State::Idle);
        QVERIFY(sh.unit.sdFiles().empty());
        QCOMPARE(sh.window.statusPanel(1)->text(), QStringLiteral("1 of 1 files not loaded to SD"));
        QTextDocument tip;
        tip.setHtml(sh.window.statusPanel(1)->toolTip());
        // The tooltip names the file under the folder exactly as typed: unitFolder followed by
        // "a.bin".
        QCOMPARE(tip.toPlainText(), unitFolder + QStringLiteral("a.bin: ") + reason);
    }

    // The image field names what the user typed; only a regular file is sent, and no special
    // file holds the driver waiting or reading.
    void imageFieldRefusesSpecialFiles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("folder") << "folder";
        QTest::newRow("endless device") << "/dev/zero";
        QTest::newRow("terminal device") << "/dev/tty";
    }
    void imageFieldRefusesSpecialFiles()
    {
        QFETCH(QString, path);
        Shell sh;
        QTemporaryDir dir;
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("fifo")).constData(), 0600), 0);
        QVERIFY(QDir(dir.path()).mkdir("folder"));
        // Relative names are resolved inside the temporary folder, and absolute names are device
        // paths.
        if (!path.startsWith('/'))
            path = dir.filePath(path);
        // A device the system lacks skips that row instead of failing it.
        if (!QFileInfo::exists(path))
            QSKIP("no such device here");
        sh.find<QLineEdit>(DiskRows[0].fileField)->setText(path);
        auto *send = sh.find<QPushButton>(DiskRows[0].send);
        // Send is enabled by hand because the image page starts with it disabled (see
        // imagePageControls).
        send->setEnabled(true);
        send->click();
        // Five passes give a refused file time to send something. The link must still be empty
        // afterwards.
        for (int i = 0; i < 5; ++i)
            sh.pump();
        QCOMPARE(sh.rq().state, State::Idle);
        QVERIFY(sh.link.sent.empty());
        QCOMPARE(sh.window.statusPanel(1)->text(), QStringLiteral("File ") + QFileInfo(path).fileName() + " error");
        // The error quotes the full path, while the status panel shows only the file name.
        QCOMPARE(sh.errors, QStringList{QStringLiteral("\"%1\" is not a regular file: nothing was sent").arg(path)});
    }

    // A file whose size reads 0 though it never ends is read no further than its size, and with
    // nothing to send it is refused rather than written over the disk's start as zeros.
    void imageOfProcFileIsRefused()
    {
        Shell sh;
        // The file's size reads as 0 but its content never ends.
        sh.find<QLineEdit>(DiskRows[0].fileField)->setText("/proc/self/pagemap");
        auto *send = sh.find<QPushButton>(DiskRows[0].send);
        send->setEnabled(true);
        send->click();
        sh.runToIdle();
        QVERIFY(sh.link.sent.empty());
        QCOMPARE(sh.window.statusPanel(1)->text(), QStringLiteral("File pagemap error"));
        // The refusal is reported as an empty file, so the file is not read past its reported
        // size.
        QCOMPARE(sh.errors, QStringList{QStringLiteral("pagemap is empty (0 bytes): nothing was sent")});
    }

    // An image larger than its disk is refused before anything is sent; one that fits exactly,
    // counting a megabyte as 2^20 bytes, goes.
    void imageLargerThanItsDisk_data()
    {
        QTest::addColumn<int>("disk");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("sent");
        // The unit's disks: 8, 16, 4 and 0 MB.
        QTest::newRow("fits exactly") << 0 << (qint64(8) << 20) << true;
        QTest::newRow("one byte over") << 0 << (qint64(8) << 20) + 1 << false;
        QTest::newRow("larger disk") << 1 << (qint64(8) << 20) + 1 << true;
        // Disk 3 holds 0 MB, so even a single byte is refused.
        QTest::newRow("absent disk") << 3 << qint64(1) << false;
    }
    void imageLargerThanItsDisk()
    {
        QFETCH(int, disk);
        QFETCH(qint64, size);
        QFETCH(bool, sent);
        Shell sh;
        // The session is opened first so the unit's disk sizes are known (see openSession).
        sh.openSession();
        QTemporaryDir dir;
        QFile f(dir.filePath("big.imz"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // resize extends the file to the exact length without writing any data.
        QVERIFY(f.resize(size));
        f.close();
        const char *edits[] = {DiskRows[0].fileField, DiskRows[1].fileField, DiskRows[2].fileField, DiskRows[3].fileField};
        const char *sends[] = {DiskRows[0].send, DiskRows[1].send, DiskRows[2].send, DiskRows[3].send};
        sh.find<QLineEdit>(edits[disk])->setText(f.fileName());
        auto *send = sh.find<QPushButton>(sends[disk]);
        send->setEnabled(true);
        send->click();
        // An image that fits asks before it overwrites the disk; one that does not is refused
        // without a question.
        if (sent)
            answer(sh.window, QMessageBox::Yes);
        // Either the question was answered or none was asked. A dialog still open here fails the
        // test.
        QVERIFY(!openQuestion(sh.window));
        sh.pump();
        if (sent) {
            // An accepted image sends only its opening frame on the first pass, with the disk
            // number as the last byte.
            QCOMPARE(sh.link.sentBytes(), QByteArray("\xA3\x01") + char(disk));
            QVERIFY(sh.errors.isEmpty());
            return;
        }
        QVERIFY(sh.link.sent.empty());
        QCOMPARE(sh.rq().state, State::Idle);
        QCOMPARE(sh.window.statusPanel(1)->text(), QStringLiteral("File big.imz error"));
        const int mb[] = {8, 16, 4, 0};
        // The expected message is built from the same numbers as the check. For example, disk 0
        // with 8388609 bytes reads "larger than disk 0 (8 MB, 8388608 bytes)".
        QCOMPARE(sh.errors, QStringList{QStringLiteral("big.imz is %1 bytes, larger than disk %2 (%3 MB, %4 bytes): nothing was sent")
                                            .arg(size)
                                            .arg(disk)
                                            .arg(mb[disk])
                                            .arg(qint64(mb[disk]) << 20)});
    }

    void imagePageControls()
    {
        Shell sh;
        QCOMPARE(sh.find<QLabel>(names::image::Heading)->text(),
                 QStringLiteral("The page for uploading files to the built-in flash MFD version 7.6"));
        QWidget *page = sh.find<QWidget>(names::window::ImagePage);
        QStringList labels;
        // All label texts on the image page are collected, so each row's label can be found
        // regardless of layout.
        for (QLabel *l : page->findChildren<QLabel *>())
            labels << l->text();
        for (const char *l : {"sys.imz", "diask1.imz", "disk2.imz", "disk3.imz"})
            QVERIFY2(labels.contains(QString::fromLatin1(l)), l);
        // Each file field starts with the same placeholder text, and each Send button starts
        // disabled.
        for (const char *f : {DiskRows[0].fileField, DiskRows[1].fileField, DiskRows[2].fileField, DiskRows[3].fileField})
            QCOMPARE(sh.find<QLineEdit>(f)->text(), QStringLiteral("Select file...."));
        for (const char *b : {DiskRows[0].send, DiskRows[1].send, DiskRows[2].send, DiskRows[3].send})
            QVERIFY(!sh.find<QPushButton>(b)->isEnabled());
    }

    // The picker proposes the row's name in the one shared dialog; whatever the user does, "Send"
    // then follows whether the field names an existing file.
    void picker_data()
    {
        QTest::addColumn<QString>("picker");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("send");
        QTest::addColumn<QString>("proposed");
        QTest::addColumn<QString>("before"); // field text before: "existing", "missing" or "default"
        QTest::addColumn<bool>("accept");
        QTest::addColumn<bool>("enabled");
        // Each row gives a disk row's picker, field and Send button, the name the dialog must
        // propose, the field's starting text, whether the dialog is accepted, and whether Send
        // must end up enabled.
        QTest::newRow("row 0, chosen") << DiskRows[0].picker << DiskRows[0].fileField << DiskRows[0].send << "sys.imz" << "default" << true << true;
        QTest::newRow("row 1, chosen") << DiskRows[1].picker << DiskRows[1].fileField << DiskRows[1].send << "disk1.imz" << "default" << true << true;
        QTest::newRow("row 2, cancelled on a typed existing file")
            << DiskRows[2].picker << DiskRows[2].fileField << DiskRows[2].send << "disk2.imz" << "existing" << false << true;
        QTest::newRow("row 3, cancelled on a missing file")
            << DiskRows[3].picker << DiskRows[3].fileField << DiskRows[3].send << "disk3.imz" << "missing" << false << false;
        QTest::newRow("row 3, cancelled on the initial text")
            << DiskRows[3].picker << DiskRows[3].fileField << DiskRows[3].send << "disk3.imz" << "default" << false << false;
    }
    void picker()
    {
        QFETCH(QString, picker);
        QFETCH(QString, field);
        QFETCH(QString, send);
        QFETCH(QString, proposed);
        QFETCH(QString, before);
        QFETCH(bool, accept);
        QFETCH(bool, enabled);
        Shell sh;
        QTemporaryDir dir;
        const QString chosen = dir.filePath("chosen.img");
        const QString typed = dir.filePath("typed.img");
        writeFile(chosen, "c");
        writeFile(typed, "t");
        auto *edit = sh.window.findChild<QLineEdit *>(field);
        auto *sendButton = sh.window.findChild<QPushButton *>(send);
        if (before == "existing")
            edit->setText(typed);
        else if (before == "missing")
            edit->setText(dir.filePath("gone.img"));
        // A "Send" enabled earlier must follow the field too.
        sendButton->setEnabled(!enabled);
        const QString textBefore = edit->text();

        QString dialogName, proposedShown, suffix, startFolder;
        // The click below blocks in the dialog's own event loop. A zero-delay timer runs inside
        // that loop, so it can read the open modal dialog and then close it.
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            dialogName = dialog->objectName();
            // fileNameEdit is the child name used by Qt's own (non-native) file dialog.
            if (auto *nameEdit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                proposedShown = nameEdit->text();
            suffix = dialog->defaultSuffix();
            startFolder = dialog->directory().absolutePath();
            if (accept) {
                dialog->selectFile(chosen);
                QMetaObject::invokeMethod(dialog, "accept");
            } else {
                dialog->reject();
            }
        });
        sh.window.findChild<QPushButton *>(picker)->click();
        // The dialog must be the window's single shared one, named OD2. It opens in the home
        // folder and proposes the row's name both as the file name and as the default suffix.
        QCOMPARE(dialogName, QStringLiteral("OD2"));
        QCOMPARE(proposedShown, proposed);
        QCOMPARE(suffix, proposed);
        QCOMPARE(startFolder, QDir::homePath());
        // Accepting fills the field with the chosen path in native separators. Cancelling leaves
        // the earlier text unchanged.
        QCOMPARE(edit->text(), accept ? QDir::toNativeSeparators(chosen) : textBefore);
        QCOMPARE(sendButton->isEnabled(), enabled);
        // Each picker reuses the one dialog, so repeated opening never adds a second QFileDialog.
        QCOMPARE(sh.window.findChildren<QFileDialog *>().size(), 1);

        if (enabled) {
            // Typing does not disable "Send"; the press takes the field as it is then.
            edit->setText(edit->text() + "x");
            QVERIFY(sendButton->isEnabled());
            sendButton->click();
            // The overwrite question is answered Yes, which leaves an ImageOpen request carrying
            // the field's text at the time of the press.
            answer(sh.window, QMessageBox::Yes);
            QCOMPARE(sh.rq().state, State::ImageOpen);
            QCOMPARE(sh.rq().fileName, edit->text());
            // The disk number is the field's position in the row list. For example, DiskRows[2]'s
            // field gives disk 2.
            QCOMPARE(int(sh.rq().disk), QStringList({DiskRows[0].fileField, DiskRows[1].fileField, DiskRows[2].fileField, DiskRows[3].fileField}).indexOf(field));
        }
    }

    void imageUploadThroughThePage()
    {
        Shell sh;
        QTemporaryDir dir;
        const QString path = dir.filePath("disk1.imz");
        // Byte i holds i × 13 truncated to a char, so the content is not uniform and misplaced
        // bytes would show.
        QByteArray content(2500, Qt::Uninitialized);
        for (int i = 0; i < content.size(); ++i)
            content[i] = char(i * 13);
        writeFile(path, content);
        auto *edit = sh.find<QLineEdit>(DiskRows[1].fileField);
        edit->setText(path);
        auto *send = sh.find<QPushButton>(DiskRows[1].send);
        send->setEnabled(true);
        send->click();
        answer(sh.window, QMessageBox::Yes);
        sh.runToIdle();
        QCOMPARE(sh.window.statusPanel(1)->text(), QStringLiteral("File disk1.imz written"));
        // Panel 2 and the bar both count the file's 2500 bytes.
        QCOMPARE(sh.window.statusPanel(2)->text(), QStringLiteral("2500"));
        QCOMPARE(sh.window.progressBar()->maximum(), 2500);
        QCOMPARE(sh.window.progressBar()->value(), 2500);
        const auto &img = sh.unit.images()[1];
        // The unit stores 3 × 1024 = 3072 bytes. The first 2500 must equal the file, and the
        // remaining 572 must be zero.
        QCOMPARE(img.data.size(), std::size_t(3 * 1024));
        QVERIFY(std::equal(content.begin(), content.end(), img.data.begin(),
                           [](char a, std::uint8_t b) { return std::uint8_t(a) == b; }));
        QVERIFY(std::all_of(img.data.begin() + 2500, img.data.end(), [](std::uint8_t b) { return b == 0; }));
    }

    // An empty file's bar stays empty until the unit has acknowledged its one data frame.
    void emptyFileBarWaitsForTheAcknowledgement()
    {
        Shell sh;
        QTemporaryDir dir;
        writeFile(dir.filePath("empty.bin"), QByteArray());
        sh.sd()->folderChooser()->setDirectory(dir.path());
        sh.find<QPushButton>(names::sd::Load)->click();
        QProgressBar *bar = sh.window.progressBar();
        // This loop has no limit. It stops at the first pass that leaves the request waiting for
        // the acknowledgement of the data frame.
        while (sh.rq().state != State::SdBlockAck)
            sh.pump(); // the data frame has gone; its acknowledgement is not taken yet
        QCOMPARE(bar->format(), QStringLiteral("0%"));
        QCOMPARE(bar->value(), 0);
        sh.runToIdle();
        QCOMPARE(sh.window.statusPanel(1)->text(), QStringLiteral("Files is loaded to SD..."));
        // QTRY_COMPARE keeps the event loop running until the format reads 100%, so the bar may
        // only fill after runToIdle returns.
        QTRY_COMPARE(bar->format(), QStringLiteral("100%"));
        QCOMPARE(bar->value(), bar->maximum());
    }

    void serviceButtonsOfTheImagePageStayWired()
    {
        Shell sh;
        // The image page's Reboot leaves the same command, code 25, as the SD page's Update RG.
        sh.find<QPushButton>(names::image::Reboot)->click();
        QCOMPARE(sh.rq().state, State::Command);
        QCOMPARE(int(sh.rq().code), 25);
        // Wiping the system sector asks first. Only after a Yes does it leave a config command
        // with code 16.
        sh.find<QPushButton>(names::image::WipeSystemSector)->click();
        answer(sh.window, QMessageBox::Yes);
        QCOMPARE(sh.rq().state, State::ConfigCommand);
        QCOMPARE(int(sh.rq().code), 16);
    }
};

QTEST_MAIN(TestTransferPages)
#include "test_transfer_pages.moc"
