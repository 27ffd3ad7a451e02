// The records kept before every write, through the user's path: the real mfd as a process and the
// real window on a real serial link, against the simulated unit, each case with a data folder of
// its own. What was kept is given back to `mfd restore` and must put the unit back as it was.
#include "app/main_window.h"
#include "app/port_chooser.h"
#include "app/window_names.h"
#include "engine/base/clock.h"
#include "engine/link/serial_link.h"
#include "mfd_process.h"
#include "pages/designer_names.h"
#include "sim_process.h"
#include "user_actions.h"
#include "widgets/spin_edit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

using namespace mfd;
using namespace mfd::test;

namespace {

QJsonObject json(const QString &text) { return QJsonDocument::fromJson(text.toUtf8()).object(); }

QJsonObject readJson(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(content), content.size());
}

// The simulated unit and a home of the case's own: a data folder for the history and a folder
// for documents.
struct Bench {
    QTemporaryDir dir;
    QString stateFile = dir.filePath(QStringLiteral("unit.txt"));
    SimProcess sim{{QStringLiteral("--hex"), QStringLiteral("--quiet"), QStringLiteral("--state-file"), stateFile}};
    QString dataHome = dir.filePath(QStringLiteral("data"));
    QString history = dataHome + QStringLiteral("/mfd-shell/history");

    QStringList env() const { return {QStringLiteral("XDG_DATA_HOME=") + dataHome}; }
    // The unit writes its state dump once a session has talked to it.
    bool started()
    {
        return sim.started() && mfd({QStringLiteral("info")}).status == 0 && !unit(QStringLiteral("gears")).isEmpty();
    }
    MfdRun mfd(const QStringList &args) const
    {
        return runMfd(QStringList{QStringLiteral("--yes"), QStringLiteral("--port"), sim.port()} + args, 60000, env());
    }
    QString file(const QString &name) const { return dir.filePath(name); }
    // What the unit holds under a key of its state dump ("config", "extra", "gears").
    QByteArray unit(const QString &key) const { return unitState(stateFile, key); }
    // `mfd history --json`'s entries.
    QJsonArray entries() const
    {
        const MfdRun r = runMfd({QStringLiteral("--json"), QStringLiteral("history")}, 60000, env());
        return json(r.out)[QStringLiteral("history")].toArray();
    }
};

// What a user does, one thing after another: tried every 20 ms until it says it is done.
using Action = std::function<bool(MainWindow &, User &)>;

// The real window on the unit's port, chosen in its chooser, and Connect clicked: inside
// Connect's loop, from the session's first idle pass on, the actions are done in turn; once the
// last is done, Exit is clicked (after 20 s at the latest). Whether all were done; errors collects
// the error reports, reached counts the actions done.
bool workInsideConnect(const QString &port, const QList<Action> &actions, QStringList *errors, int *reached)
{
    SerialLink link;
    SteadyClock clock;
    MainWindow w{link, clock};
    User user(w);
    w.setErrorReporter([errors](const QString &e) { *errors << e; });
    w.show();
    QApplication::setActiveWindow(&w);
    w.portChooser()->choose(port);
    *reached = 0;
    bool opened = false;
    QTimer work;
    QObject::connect(&work, &QTimer::timeout, &w, [&] {
        // Once the session has reached its idle state, the actions go on whatever it awaits.
        opened = opened || w.statusPanel(4)->text() == QLatin1String("1000");
        if (*reached == actions.size() || !opened || !actions[*reached](w, user))
            return;
        if (++*reached == actions.size())
            user.click(QString::fromLatin1(names::window::Exit));
    });
    work.start(20);
    QTimer::singleShot(20000, &w, [&] { user.click(QString::fromLatin1(names::window::Exit)); });
    user.click(QString::fromLatin1(names::window::Connect));
    return *reached == actions.size();
}

Action clickOn(const char *name)
{
    return [name](MainWindow &, User &user) {
        user.click(QString::fromLatin1(name));
        return true;
    };
}

// The file dialog a click opened, answered as a user does: the file's whole path typed into its
// name field, and Return.
Action chooseFile(const QString &dialog, const QString &file)
{
    return [=](MainWindow &w, User &) {
        auto *d = w.findChild<QFileDialog *>(dialog);
        auto *name = d ? d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!name || !d->isVisible())
            return false;
        name->setFocus();
        name->setText(file);
        QTest::keyClick(name, Qt::Key_Return);
        return true;
    };
}

// "Yes" to the question, once it is open and says what it must.
Action answerYes(const QString &saying)
{
    return [=](MainWindow &w, User &) {
        QMessageBox *box = openQuestion(w);
        if (!box || !box->text().contains(saying))
            return false;
        answer(w, QMessageBox::Yes);
        return true;
    };
}

Action statusSays(const QString &text)
{
    return [=](MainWindow &w, User &) { return w.statusPanel(1)->text() == text; };
}

// What a failed run of actions had reached, and the reports it gave.
QByteArray reachedText(int reached, const QStringList &errors)
{
    return QStringLiteral("%1 actions done; reports: %2").arg(reached).arg(errors.join(QLatin1Char('\n'))).toUtf8();
}

// The unit's three records as its state dump holds them.
QList<QByteArray> unitRecords(const Bench &b)
{
    return {b.unit(QStringLiteral("config")), b.unit(QStringLiteral("extra")), b.unit(QStringLiteral("gears"))};
}

// A backup whose every record says something else than original's, in words only: restored, it
// changes each of the unit's records.
QByteArray otherBackup(const QString &original)
{
    QJsonObject root = readJson(original);
    QJsonObject config = root[QStringLiteral("config")].toObject();
    config[QStringLiteral("number")] = config[QStringLiteral("number")].toInt() + 1;
    QJsonObject extra = root[QStringLiteral("extra")].toObject();
    extra[QStringLiteral("speedLimit")] = extra[QStringLiteral("speedLimit")].toInt() == 90 ? 100 : 90;
    QJsonObject gearbox = root[QStringLiteral("gearbox")].toObject();
    QJsonArray gears = gearbox[QStringLiteral("gears")].toArray();
    gears[0] = gears[0].toInt() == 99 ? 98 : 99;
    gearbox[QStringLiteral("gears")] = gears;
    for (QJsonObject *record : {&config, &extra, &gearbox})
        record->remove(QStringLiteral("bytes"));
    root[QStringLiteral("config")] = config;
    root[QStringLiteral("extra")] = extra;
    root[QStringLiteral("gearbox")] = gearbox;
    return QJsonDocument(root).toJson();
}

// The unit's state dump's key for a record kind.
QString stateKey(const QString &kind) { return kind == QLatin1String("gearbox") ? QStringLiteral("gears") : kind; }

} // namespace

class TestRecordHistory : public QObject {
    Q_OBJECT
private slots:
    // mfd write and restore keep each record they overwrite, once, before the write; the kept
    // document given back to restore puts the unit's record back as it was.
    void mfdKeepsBeforeItWrites_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("config") << "config" << "number" << QJsonValue(123456);
        QTest::newRow("extra") << "extra" << "speedLimit" << QJsonValue(130);
        QTest::newRow("gearbox") << "gearbox" << "gears" << QJsonValue(QJsonArray{100, 70, 50, 40, 30, 20});
    }
    void mfdKeepsBeforeItWrites()
    {
        QFETCH(QString, kind);
        QFETCH(QString, field);
        QFETCH(QJsonValue, value);
        Bench b;
        QVERIFY(b.started());
        const QByteArray before = b.unit(stateKey(kind));
        QVERIFY(!before.isEmpty());

        const QString doc = b.file(QStringLiteral("read.json"));
        QCOMPARE(b.mfd({QStringLiteral("read"), kind, QStringLiteral("-o"), doc}).status, 0);
        QJsonObject root = readJson(doc);
        QJsonObject record = root[kind].toObject();
        record.remove(QStringLiteral("bytes"));
        record[field] = value;
        root[kind] = record;
        writeFile(b.file(QStringLiteral("edited.json")), QJsonDocument(root).toJson());
        const MfdRun wrote = b.mfd({QStringLiteral("write"), kind, b.file(QStringLiteral("edited.json"))});
        QVERIFY2(wrote.status == 0, qPrintable(wrote.err));
        QVERIFY(b.unit(stateKey(kind)) != before);

        const QJsonArray entries = b.entries();
        QCOMPARE(entries.size(), 1);
        const QJsonObject kept = entries[0].toObject();
        QCOMPARE(kept[QStringLiteral("records")].toArray(), QJsonArray{kind});
        const QString keptFile = kept[QStringLiteral("file")].toString();
        QVERIFY2(wrote.err.contains(keptFile), qPrintable(wrote.err));
        QCOMPARE(QFileInfo(keptFile).absolutePath(), QDir(b.history).absolutePath());
        QCOMPARE(QFile::permissions(keptFile) & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(QFile::permissions(b.history) & 0x7077,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        // Restore keeps what it overwrites too: the history then holds the edited record.
        const MfdRun restored = b.mfd({QStringLiteral("restore"), keptFile});
        QVERIFY2(restored.status == 0, qPrintable(restored.err));
        QCOMPARE(b.unit(stateKey(kind)), before);
        QCOMPARE(b.entries().size(), 2);
        // `mfd write` takes the kept document as well.
        QCOMPARE(b.mfd({QStringLiteral("write"), kind, keptFile}).status, 0);
        QCOMPARE(b.unit(stateKey(kind)), before);
    }

    // A record that cannot be kept is not overwritten; --no-keep writes it without keeping it.
    void noKeepingNoWrite()
    {
        Bench b;
        QVERIFY(b.started());
        writeFile(b.dataHome, "a file where the data folder should be"); // mkdir under it fails
        const QByteArray before = b.unit(QStringLiteral("gears"));
        const QString doc = b.file(QStringLiteral("gears.json"));
        writeFile(doc, R"({"format": 1, "kind": "gearbox", "gearbox": {"gears": [100, 70, 50, 40, 30, 20]}})");

        const MfdRun refused = b.mfd({QStringLiteral("write"), QStringLiteral("gearbox"), doc});
        QCOMPARE(refused.status, 1);
        QVERIFY2(refused.err.contains(QStringLiteral("--no-keep")) && refused.err.contains(b.dataHome),
                 qPrintable(refused.err));
        for (const QString &frame : b.sim.frames())
            QVERIFY2(!frame.startsWith(QStringLiteral("A6 0D 23")), qPrintable(frame)); // no save went out
        QCOMPARE(b.unit(QStringLiteral("gears")), before);

        const MfdRun forced = b.mfd({QStringLiteral("--no-keep"), QStringLiteral("write"), QStringLiteral("gearbox"), doc});
        QVERIFY2(forced.status == 0, qPrintable(forced.err));
        QVERIFY(b.unit(QStringLiteral("gears")) != before);
    }

    // Each unit keeps its newest 100: the oldest goes as a new one comes, another unit's stay.
    void historyIsBounded()
    {
        Bench b;
        QVERIFY(b.started());
        QVERIFY(QDir().mkpath(b.history));
        const QByteArray old = R"({"format": 1, "kind": "gearbox", "date": "2020-01-01T00:00:00Z",)"
                               R"( "gearbox": {"gears": [90, 60, 40, 33, 28, 24]}})";
        for (int i = 0; i < 100; ++i)
            writeFile(b.history + QStringLiteral("/unknown_20200101-0000%1-000_gearbox.json").arg(i, 2, 10, QLatin1Char('0')), old);
        writeFile(b.history + QStringLiteral("/4242_20200101-000000-000_gearbox.json"), old);
        const QString doc = b.file(QStringLiteral("gears.json"));
        writeFile(doc, R"({"format": 1, "kind": "gearbox", "gearbox": {"gears": [100, 70, 50, 40, 30, 20]}})");

        QCOMPARE(b.mfd({QStringLiteral("write"), QStringLiteral("gearbox"), doc}).status, 0);
        const QStringList names = QDir(b.history).entryList(QDir::Files, QDir::Name);
        QCOMPARE(names.size(), 101);
        QVERIFY(!names.contains(QStringLiteral("unknown_20200101-000000-000_gearbox.json")));
        QVERIFY(names.contains(QStringLiteral("unknown_20200101-000001-000_gearbox.json")));
        QVERIFY(names.contains(QStringLiteral("4242_20200101-000000-000_gearbox.json")));
        // The list in words: newest first, with its unit and record.
        const MfdRun listed = runMfd({QStringLiteral("history")}, 60000, b.env());
        QCOMPARE(listed.status, 0);
        QVERIFY2(listed.out.section(QLatin1Char('\n'), 0, 0).contains(QStringLiteral("unit unknown  gearbox")),
                 qPrintable(listed.out));
    }

    // The window's save keeps the unit's record first, read for the purpose when the session has
    // not read it, without the page changing; mfd restore puts it back.
    void windowKeepsBeforeItSaves()
    {
        Bench b;
        QVERIFY(b.started());
        qputenv("XDG_DATA_HOME", b.dataHome.toLocal8Bit());
        const QByteArray before = b.unit(QStringLiteral("gears"));
        QStringList errors;
        int reached = 0;
        const bool saved = workInsideConnect(
            b.sim.port(),
            {[](MainWindow &w, User &user) {
                 user.paste(QString::fromLatin1(names::transmission::NumberEdits[0]), QStringLiteral("77"));
                 user.click(QString::fromLatin1(names::transmission::Save));
                 if (openQuestion(w)) // values not read from this unit
                     answer(w, QMessageBox::Yes);
                 return true;
             },
             // The read made to keep the record leaves the page as the user set it.
             [&](MainWindow &, User &user) {
                 return b.unit(QStringLiteral("gears")).left(1) == QByteArray(1, char(77))
                        && user.find<SpinEdit>(QString::fromLatin1(names::transmission::NumberEdits[0]))->value() == 77;
             }},
            &errors, &reached);
        QVERIFY2(saved, reachedText(reached, errors));
        QCOMPARE(errors, QStringList());
        const QJsonArray entries = b.entries();
        QCOMPARE(entries.size(), 1);
        const QString keptFile = entries[0].toObject()[QStringLiteral("file")].toString();
        const MfdRun restored = b.mfd({QStringLiteral("restore"), keptFile});
        QVERIFY2(restored.status == 0, qPrintable(restored.err));
        QCOMPARE(b.unit(QStringLiteral("gears")), before);
    }

    // A record mfd's write kept is restored from the window's "History…", after the question, and
    // read back.
    void windowRestoresFromTheHistory()
    {
        Bench b;
        QVERIFY(b.started());
        qputenv("XDG_DATA_HOME", b.dataHome.toLocal8Bit());
        const QByteArray before = b.unit(QStringLiteral("gears"));
        const QString doc = b.file(QStringLiteral("gears.json"));
        writeFile(doc, R"({"format": 1, "kind": "gearbox", "gearbox": {"gears": [100, 70, 50, 40, 30, 20]}})");
        QCOMPARE(b.mfd({QStringLiteral("write"), QStringLiteral("gearbox"), doc}).status, 0);
        QVERIFY(b.unit(QStringLiteral("gears")) != before);

        QStringList errors;
        int reached = 0;
        const bool restored = workInsideConnect(
            b.sim.port(),
            {clickOn(names::window::History),
             [](MainWindow &w, User &) {
                 auto *list = w.findChild<QTableWidget *>(QStringLiteral("historyList"));
                 if (!list || list->rowCount() != 1 || list->item(0, 2)->text() != QLatin1String("gearbox"))
                     return false;
                 test::click(w.findChild<QWidget *>(QStringLiteral("historyRestore")));
                 return true;
             },
             answerYes(QStringLiteral("the gearbox record")), statusSays(QStringLiteral("Restored and read back: gearbox"))},
            &errors, &reached);
        QVERIFY2(restored, reachedText(reached, errors));
        QCOMPARE(b.unit(QStringLiteral("gears")), before);
        QCOMPARE(errors, QStringList());
    }

    // "Back up…" saves what `mfd restore` puts back byte for byte, after the unit was changed.
    void windowBackupRestoredByMfd()
    {
        Bench b;
        QVERIFY(b.started());
        qputenv("XDG_DATA_HOME", b.dataHome.toLocal8Bit());
        const QList<QByteArray> before = unitRecords(b);
        const QString backup = b.file(QStringLiteral("window backup.json"));
        QStringList errors;
        int reached = 0;
        const bool saved = workInsideConnect(b.sim.port(),
                                             {clickOn(names::window::Backup), chooseFile(QStringLiteral("backupFile"), backup),
                                              statusSays(QStringLiteral("Backed up to ") + backup)},
                                             &errors, &reached);
        QVERIFY2(saved, reachedText(reached, errors));
        QCOMPARE(errors, QStringList());
        QCOMPARE(readJson(backup)[QStringLiteral("kind")].toString(), QStringLiteral("backup"));

        const QString other = b.file(QStringLiteral("other.json"));
        writeFile(other, otherBackup(backup));
        const MfdRun changed = b.mfd({QStringLiteral("restore"), other});
        QVERIFY2(changed.status == 0, qPrintable(changed.err));
        const QList<QByteArray> between = unitRecords(b);
        for (int i = 0; i < before.size(); ++i)
            QVERIFY(between[i] != before[i]);
        const MfdRun restored = b.mfd({QStringLiteral("restore"), backup});
        QVERIFY2(restored.status == 0, qPrintable(restored.err));
        QVERIFY2(restored.out.contains(QStringLiteral("restored and read back: config, extra, gearbox")), qPrintable(restored.out));
        QCOMPARE(unitRecords(b), before);
    }

    // A unit that stops answering holds a backup up: "Cancel" ends it, the window tells it and
    // saves nothing.
    void windowBackupCancelled()
    {
        QTemporaryDir dir;
        SimProcess silent({QStringLiteral("--quiet"), QStringLiteral("--silent-after"), QStringLiteral("2")});
        QVERIFY(silent.started());
        const QString backup = dir.filePath(QStringLiteral("never.json"));
        QStringList errors;
        int reached = 0;
        const bool cancelled = workInsideConnect(
            silent.port(),
            {clickOn(names::window::Backup), chooseFile(QStringLiteral("backupFile"), backup),
             [](MainWindow &w, User &) {
                 auto *cancel = w.findChild<QPushButton *>(QStringLiteral("recordRunCancel"));
                 if (cancel)
                     test::click(cancel);
                 return cancel != nullptr;
             },
             [&](MainWindow &, User &) { return !errors.isEmpty(); }},
            &errors, &reached);
        QVERIFY2(cancelled, reachedText(reached, errors));
        QCOMPARE(errors, QStringList{QStringLiteral("The backup stopped: cancelled.\n\nNothing was saved to %1.").arg(backup)});
        QVERIFY(!QFile::exists(backup));
    }

    // "Restore…" of one record's document whose every value differs from what the pages start
    // with: the unit then holds the document's values, and only then is it called restored. The
    // question lists what changes first, as mfd does.
    void windowRestoresTheDocumentsValues_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QJsonObject>("values"); // put over the unit's own record
        QTest::addColumn<bool>("withBytes");
        const QJsonObject config{{QStringLiteral("number"), 4242}, {QStringLiteral("battery"), QJsonArray{101, 102}}};
        const QJsonObject extra{{QStringLiteral("speedLimit"), 130}, {QStringLiteral("coffeeTime"), 120},
                                {QStringLiteral("coffeeDistance"), 150}};
        const QJsonObject gearbox{{QStringLiteral("gears"), QJsonArray{120, 80, 50, 37, 32, 29}}};
        for (const bool withBytes : {false, true}) {
            const char *how = withBytes ? "with bytes" : "words only";
            QTest::addRow("config, %s", how) << "config" << "number" << config << withBytes;
            QTest::addRow("extra, %s", how) << "extra" << "speedLimit" << extra << withBytes;
            QTest::addRow("gearbox, %s", how) << "gearbox" << "gears" << gearbox << withBytes;
        }
    }
    void windowRestoresTheDocumentsValues()
    {
        QFETCH(QString, kind);
        QFETCH(QString, field);
        QFETCH(QJsonObject, values);
        QFETCH(bool, withBytes);
        Bench b;
        QVERIFY(b.started());
        const QString original = b.file(QStringLiteral("original.json"));
        QCOMPARE(b.mfd({QStringLiteral("read"), kind, QStringLiteral("-o"), original}).status, 0);
        const QByteArray unitBefore = b.unit(stateKey(kind));

        // The document: the unit's record with other values, written by mfd and read back, so
        // that its bytes are the unit's own for those values.
        QJsonObject root = readJson(original);
        QJsonObject record = root[kind].toObject();
        record.remove(QStringLiteral("bytes"));
        for (auto it = values.begin(); it != values.end(); ++it)
            record[it.key()] = it.value();
        root[kind] = record;
        const QString words = b.file(QStringLiteral("words.json"));
        writeFile(words, QJsonDocument(root).toJson());
        const MfdRun wrote = b.mfd({QStringLiteral("write"), kind, words});
        QVERIFY2(wrote.status == 0, qPrintable(wrote.err));
        const QByteArray unitTarget = b.unit(stateKey(kind));
        QVERIFY(unitTarget != unitBefore);
        const QString withBytesFile = b.file(QStringLiteral("with bytes.json"));
        QCOMPARE(b.mfd({QStringLiteral("read"), kind, QStringLiteral("-o"), withBytesFile}).status, 0);
        QCOMPARE(b.mfd({QStringLiteral("write"), kind, original}).status, 0);
        QCOMPARE(b.unit(stateKey(kind)), unitBefore);
        qputenv("XDG_DATA_HOME", b.dataHome.toLocal8Bit());

        QStringList errors;
        int reached = 0;
        const bool restored = workInsideConnect(
            b.sim.port(),
            {clickOn(names::window::Restore), chooseFile(QStringLiteral("restoreFile"), withBytes ? withBytesFile : words),
             answerYes(QStringLiteral("%1: %2: ").arg(kind, field)),
             statusSays(QStringLiteral("Restored and read back: ") + kind)},
            &errors, &reached);
        QVERIFY2(restored, reachedText(reached, errors));
        QCOMPARE(errors, QStringList());
        QCOMPARE(b.unit(stateKey(kind)), unitTarget);
    }

    // A file "Restore…" cannot take is told as mfd tells it, naming the file (a document too large
    // with its size, one that is no JSON with where it goes wrong), and nothing is sent.
    void windowRefusesAFileItCannotRestore_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: a sparse file of 2 MiB
        QTest::addColumn<QString>("report");     // %1 stands for the file
        QTest::newRow("too large") << QByteArray()
                                   << "%1 is 2097152 bytes, larger than a document may be (1048576 bytes); nothing was sent.";
        QTest::newRow("not JSON") << QByteArray("{\n  \"format\": 1,\n  \"kind\": \"backup\"\n  \"config\": {}\n}")
                                  << "%1: not JSON: unterminated object at line 4, column 4; nothing was sent.";
    }
    void windowRefusesAFileItCannotRestore()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, report);
        Bench b;
        QVERIFY(b.started());
        qputenv("XDG_DATA_HOME", b.dataHome.toLocal8Bit());
        const QString file = b.file(QStringLiteral("chosen.json"));
        if (content.isEmpty()) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(qint64(2) << 20));
        } else {
            writeFile(file, content);
        }
        const QList<QByteArray> before = unitRecords(b);

        QStringList errors;
        int reached = 0;
        const bool told = workInsideConnect(
            b.sim.port(),
            {clickOn(names::window::Restore), chooseFile(QStringLiteral("restoreFile"), file),
             [&](MainWindow &, User &) { return !errors.isEmpty(); }},
            &errors, &reached);
        QVERIFY2(told, reachedText(reached, errors));
        QCOMPARE(errors, QStringList{report.arg(file)});
        QCOMPARE(unitRecords(b), before);
    }

    // "Restore…" puts an `mfd backup` back byte for byte after the question, and says so; a unit
    // that keeps its own records, given other values, tells each field that differs.
    void mfdBackupRestoredByWindow_data()
    {
        QTest::addColumn<QStringList>("simOptions");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("asked");
        QTest::newRow("restored") << QStringList{} << "Restored and read back: config, extra, gearbox" << QString()
                                  << "the configuration, extra coding and gearbox records";
        QTest::newRow("unit keeps its own, other disks")
            << QStringList{QStringLiteral("--locked"), QStringLiteral("--disks"), QStringLiteral("64,0,0,0")}
            << "Restored, but read back differs" << "Read back differs from what was written:\nconfig: number: written "
            << "The backup came from a unit with disks 8, 16, 4, 0 MB; this unit has 64, 0, 0, 0 MB.";
    }
    void mfdBackupRestoredByWindow()
    {
        QFETCH(QStringList, simOptions);
        QFETCH(QString, status);
        QFETCH(QString, report);
        QFETCH(QString, asked);
        Bench b;
        QVERIFY(b.started());
        const QString backup = b.file(QStringLiteral("backup.json"));
        QCOMPARE(b.mfd({QStringLiteral("backup"), backup}).status, 0);
        const QList<QByteArray> before = unitRecords(b);
        const QString other = b.file(QStringLiteral("other.json"));
        writeFile(other, otherBackup(backup));
        QCOMPARE(b.mfd({QStringLiteral("restore"), other}).status, 0);
        const QList<QByteArray> changed = unitRecords(b);
        // A unit that keeps its own records from here on.
        SimProcess locked(simOptions + QStringList{QStringLiteral("--hex"), QStringLiteral("--quiet")});
        SimProcess &unit = simOptions.isEmpty() ? b.sim : locked;
        QVERIFY(unit.started());
        qputenv("XDG_DATA_HOME", b.dataHome.toLocal8Bit());

        QStringList errors;
        int reached = 0;
        const bool restored = workInsideConnect(
            unit.port(),
            {clickOn(names::window::Restore), chooseFile(QStringLiteral("restoreFile"), simOptions.isEmpty() ? backup : other),
             answerYes(asked), statusSays(status)},
            &errors, &reached);
        QVERIFY2(restored, reachedText(reached, errors));
        if (report.isEmpty()) {
            QCOMPARE(errors, QStringList());
            QVERIFY(changed != before);
            QCOMPARE(unitRecords(b), before);
        } else {
            QCOMPARE(errors.size(), 1);
            QVERIFY2(errors[0].startsWith(report), qPrintable(errors[0]));
        }
    }
};

QTEST_MAIN(TestRecordHistory)
#include "test_record_history.moc"
