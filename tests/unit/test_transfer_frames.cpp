// The transfers' pure parts: the path code page, frame bytes, image blocks, throughput, the unit
// folder a PC folder picks, and the progress bar's span.
#include "engine/base/code_page.h"
#include "engine/unit/frames.h"
#include "engine/unit/sd_folders.h"
#include "engine/session/throughput.h"
#include "engine/session/eta.h"
#include "engine/session/transfer_steps.h"

#include <QtTest>
#include <limits>
#include <map>

using namespace mfd;
using Bytes = std::vector<std::uint8_t>;
// Qt test columns can only hold types known to the meta-type system, so the byte vector used for
// frames and the optional folder name both need registering before the rows below can be built.
Q_DECLARE_METATYPE(Bytes)
Q_DECLARE_METATYPE(std::optional<QString>)

class TestTransferFrames : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs a string with whether the Windows-1251 code page can carry every one of its
    // characters and, if so, the exact bytes expected.
    void windows1251_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("representable");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ASCII") << "/3D/logo.bmp" << true << QByteArray("/3D/logo.bmp");
        QTest::newRow("control and DEL") << QString::fromLatin1("\x01\x7F") << true << QByteArray("\x01\x7F");
        QTest::newRow("Cyrillic") << QString::fromUtf8("Привет") << true << QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2");
        QTest::newRow("first and last letters") << QString::fromUtf8("Аяя") << true << QByteArray("\xC0\xFF\xFF");
        QTest::newRow("Yo, Ukrainian, Serbian")
            << QString::fromUtf8("ЁёЇїЂџҐґ") << true << QByteArray("\xA8\xB8\xAF\xBF\x80\x9F\xA5\xB4");
        QTest::newRow("signs") << QString::fromUtf8("€№™«»") + QChar(0xA0) << true << QByteArray("\x88\xB9\x99\xAB\xBB\xA0");
        QTest::newRow("accented Latin") << QString::fromUtf8("café") << false << QByteArray();
        // U+0098 is a C1 control character, and the code page has no character at byte 0x98, so it
        // must be refused rather than passed through as that byte.
        QTest::newRow("C1 control where 0x98 has no character") << QString(QChar(0x98)) << false << QByteArray();
        QTest::newRow("CJK") << QString::fromUtf8("日本") << false << QByteArray();
        // The emoji is a surrogate pair, so the whole string is refused even though its leading
        // 'a' alone would encode.
        QTest::newRow("outside 16 bits") << QString::fromUtf8("a\U0001F600") << false << QByteArray();
        // An empty string is representable and yields empty bytes, unlike the refused rows, whose
        // byte column is never read.
        QTest::newRow("empty") << QString() << true << QByteArray();
    }
    void windows1251()
    {
        QFETCH(QString, text);
        QFETCH(bool, representable);
        QFETCH(QByteArray, bytes);
        const std::optional<QByteArray> got = toWindows1251(text);
        QCOMPARE(got.has_value(), representable);
        // The value is dereferenced only when one is expected, since a refused string gives an
        // empty optional.
        if (representable)
            QCOMPARE(*got, bytes);
    }

    // Every byte but 0x98 has exactly one character and no two characters share a byte, so no
    // two names can land on one file on the card.
    void windows1251IsOneToOne()
    {
        std::map<int, QList<int>> byByte;
        for (int c = 0; c <= 0xFFFF; ++c) {
            // Lone surrogate code units are not characters on their own, so they are skipped
            // rather than fed to the encoder.
            if (c >= 0xD800 && c <= 0xDFFF)
                continue;
            if (const auto b = toWindows1251(QString(QChar(char16_t(c)))))
                byByte[std::uint8_t(b->at(0))] << c;
        }
        // 256 byte values minus the one with no character, 0x98, leaves 255 distinct keys.
        QCOMPARE(int(byByte.size()), 255);
        QVERIFY(!byByte.count(0x98));
        for (const auto &[byte, chars] : byByte) {
            QCOMPARE(chars.size(), 1);
            // Below 0x80 the code page matches ASCII, so each byte must come from the code point
            // with the same number.
            if (byte < 0x80)
                QCOMPARE(chars.first(), byte);
        }
    }

    void sdPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("carried");
        QTest::newRow("empty") << "" << true;
        // 255 is the most that one length byte can hold, like the 0x0C length byte of the SD start
        // frame.
        QTest::newRow("255 characters") << QString(255, QLatin1Char('a')) << true;
        QTest::newRow("256 characters") << QString(256, QLatin1Char('a')) << false;
        // Cyrillic letters take one byte each in this code page, so 255 of them still fit where
        // 255 UTF-8 multi-byte letters would not.
        QTest::newRow("255 Cyrillic characters") << QString(255, QChar(0x0416)) << true;
        QTest::newRow("one character outside the code page") << QString::fromUtf8("/logos/ø.bmp") << false;
    }
    void sdPath()
    {
        QFETCH(QString, path);
        QFETCH(bool, carried);
        const auto bytes = sdPathBytes(path);
        QCOMPARE(bytes.has_value(), carried);
        // One byte per UTF-16 unit is expected, so the byte count must equal the string's length.
        if (carried)
            QCOMPARE(bytes->size(), path.size());
    }

    void frames_data()
    {
        QTest::addColumn<Bytes>("frame");
        QTest::addColumn<Bytes>("expected");
        const std::uint8_t data[] = {0x80, 0x90, 0x10};
        std::array<std::uint8_t, ImageBlockSize> block{};
        block[0] = 0x11;
        block[1023] = 0x22;
        Bytes blockFrame{0xA4, 0x00, 0x11};
        // Two header bytes plus block[0..1022] give 1025 entries; pushing block[1023] makes 1026,
        // a 2-byte header and a 1024-byte payload.
        blockFrame.resize(2 + 1023, 0);
        blockFrame.push_back(0x22);
        // The frame is a type byte, a length byte (12 for "/3D/logo.bmp"), then the path bytes.
        QTest::newRow("SD start /3D/logo.bmp")
            << sdStartFrame("/3D/logo.bmp")
            << Bytes{0xAA, 0x0C, '/', '3', 'D', '/', 'l', 'o', 'g', 'o', '.', 'b', 'm', 'p'};
        QTest::newRow("SD data, 3 bytes") << sdDataFrame(data, 3) << Bytes{0xAB, 0x03, 0x80, 0x90, 0x10};
        // An empty data frame still carries its type and a zero length byte.
        QTest::newRow("SD data, empty") << sdDataFrame(data, 0) << Bytes{0xAB, 0x00};
        QTest::newRow("SD end") << sdEndFrame() << Bytes{0xAC, 0x00};
        // The length byte is 1 because the only payload is the disk number.
        QTest::newRow("image start, disk 3") << imageStartFrame(3) << Bytes{0xA3, 0x01, 0x03};
        QTest::newRow("image block") << imageBlockFrame(block) << blockFrame;
    }
    void frames()
    {
        QFETCH(Bytes, frame);
        QFETCH(Bytes, expected);
        QCOMPARE(frame, expected);
    }

    void sdBlockLengths_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QList<int>>("lengths");
        QTest::newRow("0") << qint64(0) << QList<int>{0};
        QTest::newRow("250") << qint64(250) << QList<int>{250};
        QTest::newRow("251") << qint64(251) << QList<int>{250, 1};
        QTest::newRow("500") << qint64(500) << QList<int>{250, 250};
        // Only the first block is checked; a size truncated to 32 bits would be 3 and give a
        // 3-byte block instead of 250.
        QTest::newRow("past 4 GB") << qint64(0x100000000LL + 3) << QList<int>{250};
    }
    void sdBlockLengths()
    {
        QFETCH(qint64, size);
        QFETCH(QList<int>, lengths);
        QList<int> got;
        qint64 pos = 0;
        // The do-while makes at least one call, so a 0-byte file yields one empty block, and
        // stopping at the expected count bounds the loop if a length of 0 repeats.
        do {
            const int n = int(sdBlockLength(size, pos));
            got << n;
            pos += n;
        } while (pos < size && got.size() < lengths.size());
        QCOMPARE(got, lengths);
    }

    void imageBlockFill_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("pos");
        QTest::addColumn<int>("taken");
        QTest::newRow("empty file") << 0 << 0 << 0;
        QTest::newRow("whole block") << 2048 << 1024 << 1024;
        QTest::newRow("1 byte left") << 1025 << 1024 << 1;
        QTest::newRow("952 bytes left") << 3000 << 2048 << 952;
        QTest::newRow("past the end") << 10 << 20 << 0;
    }
    void imageBlockFill()
    {
        QFETCH(int, size);
        QFETCH(int, pos);
        QFETCH(int, taken);
        // Bytes run 1 to 250, never 0 or 0xEE, so copied bytes can be told apart from both the
        // stale fill and the zero padding.
        QByteArray data(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            data[i] = char(1 + i % 250);
        std::array<std::uint8_t, ImageBlockSize> block;
        block.fill(0xEE); // left by an earlier block or transfer
        QCOMPARE(int(fillImageBlock(block, data, pos)), taken);
        for (int i = 0; i < taken; ++i)
            QCOMPARE(int(block[i]), 1 + (pos + i) % 250);
        // Everything after the taken bytes must be zeroed, overwriting the 0xEE left in the block.
        for (int i = taken; i < int(ImageBlockSize); ++i)
            QCOMPARE(int(block[i]), 0);
    }

    void throughputFigures_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<quint32>("mark");
        QTest::addColumn<quint32>("now");
        QTest::addColumn<qint64>("shown");
        // Elapsed is now minus mark plus one tick: 499 + 1 = 500 ms, and 2500 × 1000 / 500 = 5000
        // bytes per second.
        QTest::newRow("2500 in 499") << qint64(2500) << 1000u << 1499u << qint64(5000);
        QTest::newRow("0.5 rounds to 0") << qint64(1) << 0u << 1999u << qint64(0);
        QTest::newRow("1.5 rounds to 2") << qint64(3) << 0u << 1999u << qint64(2);
        // 2.5 rounds down to 2 while 1.5 rounds up to 2, so halves round to the even neighbour.
        QTest::newRow("2.5 rounds to 2") << qint64(5) << 0u << 1999u << qint64(2);
        QTest::newRow("4096 in 1023") << qint64(4096) << 7u << 1030u << qint64(4000);
        // Equal ticks still count one millisecond, giving 250 × 1000 / 1 instead of a division by
        // zero.
        QTest::newRow("same tick") << qint64(250) << 5u << 5u << qint64(250000);
        // Unsigned subtraction wraps: 0xF3 − 0xFFFFFF00 is 0x1F3, that is 499, so this matches the
        // first row.
        QTest::newRow("across the wrap") << qint64(2500) << 0xFFFFFF00u << 0x000000F3u << qint64(5000);
        // An elapsed 2^32 - 1 must not wrap to a division by zero.
        QTest::newRow("longest elapsed") << qint64(0x100000000LL) << 1u << 0u << qint64(1000);
    }
    void throughputFigures()
    {
        QFETCH(qint64, bytes);
        QFETCH(quint32, mark);
        QFETCH(quint32, now);
        QFETCH(qint64, shown);
        // The current tick comes before the mark in throughput's arguments.
        QCOMPARE(throughput(std::uint64_t(bytes), now, mark), shown);
    }

    void unitFolderSelection_data()
    {
        QTest::addColumn<std::optional<QString>>("pcFolder");
        QTest::addColumn<QString>("selected");
        QTest::newRow("Main") << std::optional<QString>("Main") << "/main/";
        // Matching ignores case and the slashes around the unit's folder name.
        QTest::newRow("3d") << std::optional<QString>("3d") << "/3D/";
        QTest::newRow("3D") << std::optional<QString>("3D") << "/3D/";
        QTest::newRow("DIAG, the last item") << std::optional<QString>("DIAG") << "/diag/";
        QTest::newRow("photos") << std::optional<QString>("photos") << "/";
        QTest::newRow("root /") << std::optional<QString>("/") << "/";
        // A PC name that already has slashes matches nothing and falls back to the root, as do
        // unknown names and an empty selection.
        QTest::newRow("a name with slashes of its own") << std::optional<QString>("/main/") << "/";
        QTest::newRow("no selected entry") << std::optional<QString>() << "/";
    }
    void unitFolderSelection()
    {
        QFETCH(std::optional<QString>, pcFolder);
        QFETCH(QString, selected);
        QCOMPARE(unitFolderItems().at(unitFolderIndexFor(pcFolder, unitFolderItems())), selected);
    }

    void progress_data()
    {
        QTest::addColumn<qint64>("pos");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");
        const int intMax = std::numeric_limits<int>::max();
        // An empty file gets a maximum of 1, not 0, since a QProgressBar with range 0 to 0 shows a
        // busy indicator instead of a value.
        QTest::newRow("empty file") << qint64(0) << qint64(0) << 1 << 0;
        QTest::newRow("half") << qint64(500) << qint64(1000) << 1000 << 500;
        QTest::newRow("int range, done") << qint64(intMax) << qint64(intMax) << intMax << intMax;
        // Sizes past the int range are scaled to a maximum of INT_MAX: 2^32 of 2^33 gives
        // 2147483647 / 2, truncated to 1073741823.
        QTest::newRow("8 GB, half") << qint64(0x100000000LL) << qint64(0x200000000LL) << intMax << intMax / 2;
        QTest::newRow("8 GB, done") << qint64(0x200000000LL) << qint64(0x200000000LL) << intMax << intMax;
        QTest::newRow("8 GB, start") << qint64(0) << qint64(0x200000000LL) << intMax << 0;
    }
    void progress()
    {
        QFETCH(qint64, pos);
        QFETCH(qint64, size);
        QFETCH(int, maximum);
        QFETCH(int, value);
        const ProgressSpan span = progressSpan(pos, size);
        QCOMPARE(span.maximum, maximum);
        QCOMPARE(span.value, value);
    }
};

QTEST_GUILESS_MAIN(TestTransferFrames)
#include "test_transfer_frames.moc"
