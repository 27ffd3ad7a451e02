// A document file the user names, read the one way both front ends read it: only a regular file,
// never waited on, no larger than the limit, parsed; each problem its kind and a message naming
// the file, which the front ends show as they are.
#include "engine/history/document_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace mfd;

// The two enums must be registered as metatypes, or they cannot serve as QTest columns and QFETCH
// cannot read them.
Q_DECLARE_METATYPE(mfd::DocumentProblem)
Q_DECLARE_METATYPE(mfd::Links)

namespace {

// A valid document with six gears, written as a plain file or as a link's target; its size also
// drives the row with the 64-byte limit.
const QByteArray GearboxDocument = R"({"format": 1, "kind": "gearbox", "gearbox": {"gears": [90, 60, 40, 33, 28, 24]}})";

} // namespace

class TestDocumentFile : public QObject {
    Q_OBJECT
private slots:
    void read_data()
    {
        QTest::addColumn<QString>("name");      // the file's name in a folder of its own; "/dev/zero" as it is
        QTest::addColumn<QString>("made");      // "file", "sparse", "fifo", "folder", "link", or "" for none
        QTest::addColumn<QByteArray>("content"); // a file's or a link's target's text
        QTest::addColumn<Links>("links");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<DocumentProblem>("problem");
        QTest::addColumn<QString>("error"); // FILE stands for the path
        // Most rows use the real limit; a "sparse" file is made one byte over it.
        const qint64 max = docs::DocumentMax;

        // A good read leaves the error empty and the problem None.
        QTest::newRow("a document") << "doc.json" << "file" << GearboxDocument << Links::Follow << max
                                    << DocumentProblem::None << QString();
        // Nothing is made, so the path names nothing inside the fresh folder.
        QTest::newRow("missing") << "missing.json" << "" << QByteArray() << Links::Follow << max
                                 << DocumentProblem::Missing << "cannot read FILE: no such file";
        // Opened without waiting, or the read would hang until a writer came.
        QTest::newRow("a FIFO") << "pipe.json" << "fifo" << QByteArray() << Links::Follow << max
                                << DocumentProblem::NotRegular << "FILE is not a regular file";
        QTest::newRow("a folder") << "folder.json" << "folder" << QByteArray() << Links::Follow << max
                                  << DocumentProblem::NotRegular << "FILE is not a regular file";
        // Never read to its end, which it has not.
        QTest::newRow("a device") << "/dev/zero" << "" << QByteArray() << Links::Follow << max
                                  << DocumentProblem::NotRegular << "FILE is not a regular file";
        // The size in the message is the file's own, max + 1, next to the limit.
        QTest::newRow("too large, told with its size")
            << "big.json" << "sparse" << QByteArray() << Links::Follow << max << DocumentProblem::TooLarge
            << QStringLiteral("FILE is %1 bytes, larger than a document may be (%2 bytes)").arg(max + 1).arg(max);
        // The limit passed in wins over DocumentMax, so even a valid document is refused by its
        // size alone.
        QTest::newRow("too large for a smaller limit")
            << "doc.json" << "file" << GearboxDocument << Links::Follow << qint64(64) << DocumentProblem::TooLarge
            << QStringLiteral("FILE is %1 bytes, larger than a document may be (64 bytes)").arg(GearboxDocument.size());
        // The name goes into the message as it is, whatever it holds.
        QTest::newRow("too large, a name like a message's places")
            << "%1 %2.json" << "sparse" << QByteArray() << Links::Follow << max << DocumentProblem::TooLarge
            << QStringLiteral("FILE is %1 bytes, larger than a document may be (%2 bytes)").arg(max + 1).arg(max);
        // With Links::Follow, the reader reads target.json through the link.
        QTest::newRow("a link, followed") << "link.json" << "link" << GearboxDocument << Links::Follow << max
                                          << DocumentProblem::None << QString();
        // With Links::Refuse, the same link is refused with its own wording, though the problem is
        // still NotRegular.
        QTest::newRow("a link where links are refused")
            << "link.json" << "link" << GearboxDocument << Links::Refuse << max << DocumentProblem::NotRegular
            << "FILE is a link, not a regular file";
        QTest::newRow("not JSON, told where")
            << "doc.json" << "file" << QByteArray("{\n  \"format\": 1,\n  \"kind\": \"gearbox\"\n  \"gearbox\": {}\n}")
            << Links::Follow << max << DocumentProblem::NotDocument
            << "FILE: not JSON: unterminated object at line 4, column 4";
        // Valid JSON is still no document unless it is an object.
        QTest::newRow("JSON, no document") << "doc.json" << "file" << QByteArray("[1]") << Links::Follow << max
                                           << DocumentProblem::NotDocument
                                           << "FILE: not a document: the JSON is not an object";
        // An object with format and kind but no "gearbox" member is refused, and the message names
        // the missing member.
        QTest::newRow("a document with a record missing")
            << "doc.json" << "file" << QByteArray(R"({"format": 1, "kind": "gearbox"})") << Links::Follow << max
            << DocumentProblem::NotDocument << "FILE: gearbox: missing";
    }

    void read()
    {
        QFETCH(QString, name);
        QFETCH(QString, made);
        QFETCH(QByteArray, content);
        QFETCH(Links, links);
        QFETCH(qint64, limit);
        QFETCH(DocumentProblem, problem);
        QFETCH(QString, error);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Absolute names such as /dev/zero are used as they stand; the rest go in a temporary
        // folder, so every row starts with nothing there.
        const QString path = name.startsWith(QLatin1Char('/')) ? name : dir.filePath(name);
        // A short write counts as a failure, so the file holds its whole content or the row fails.
        const auto write = [](const QString &file, const QByteArray &text) {
            QFile f(file);
            return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
        };
        if (made == QLatin1String("file")) {
            QVERIFY(write(path, content));
        } else if (made == QLatin1String("sparse")) {
            QFile f(path);
            // resize sets the size without writing data, so the reader can refuse the file from
            // its size without reading it.
            QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(docs::DocumentMax + 1));
        } else if (made == QLatin1String("fifo")) {
            // The FIFO is made with owner-only rights; it has no writer, so only a non-blocking
            // open gets past it.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (made == QLatin1String("folder")) {
            QVERIFY(QDir(dir.path()).mkdir(name));
        } else if (made == QLatin1String("link")) {
            QVERIFY(write(dir.filePath(QStringLiteral("target.json")), content));
            // The link is made at the path under test and points at target.json, which holds the
            // content.
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("target.json")), path));
        }

        const DocumentFile got = readDocumentFile(path, links, limit);
        // FILE becomes the real path only after the expected text is built, so each message must
        // name the file exactly as it was passed.
        QCOMPARE(got.error, QString(error).replace(QStringLiteral("FILE"), path));
        QCOMPARE(got.problem, problem);
        if (problem == DocumentProblem::None) {
            QCOMPARE(got.document.kind, QStringLiteral("gearbox"));
            // A good read yields the kind and the parsed root, here with its six gears.
            QCOMPARE(got.document.root.value("gearbox").toObject().value("gears").toArray().size(), 6);
        } else {
            // Any refusal leaves the document empty.
            QVERIFY(got.document.kind.isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(TestDocumentFile)
#include "test_document_file.moc"
