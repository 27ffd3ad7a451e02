// The coding records without widgets: the lists' entries agree with the codes the unit keeps,
// and values wider than a byte go out as their low 8 bits.
#include "engine/unit/config_record.h"
#include "engine/unit/extra_coding_record.h"

#include <QtTest>

using namespace mfd;

class TestCodingRecords : public QObject {
    Q_OBJECT
private slots:
    // A read selects the entry whose leading number equals the byte, and a save sends that
    // number back: both directions must agree for every model and display.
    void modelCodesRoundTrip()
    {
        // CarModelEntries holds exactly one entry more than CarModelCodes, and the loop walks only
        // the first CarModelCodes.size() entries, so the last entry is never round-tripped here.
        QCOMPARE(config::CarModelEntries.size(), int(config::CarModelCodes.size()) + 1);
        for (int i = 0; i < int(config::CarModelCodes.size()); ++i) {
            const QString text = config::CarModelEntries.at(i);
            // An entry's first two characters, read as a number, must be the code at the same
            // index: an entry beginning "41" must sit where the code is 41.
            QCOMPARE(text.left(2).toInt(), config::CarModelCodes[i]);
            config::Record r{};
            // Byte 25 carries the model code, and decode must turn it back into the entry's index
            // i.
            r[25] = std::uint8_t(config::CarModelCodes[i]);
            QCOMPARE(config::decode(r).model, i);

            config::PageValues page;
            // Every other field gets a value so that encode succeeds and only the model can change
            // byte 25; version "7" fits in a byte.
            page.version = "7";
            page.display = config::DisplayEntries.at(0);
            page.canMode.selected = page.buttons.selected = page.language.selected = 0;
            page.boost.selected = page.remap.selected = 0;
            // The model is handed over as the entry's whole text, so encode has to take the code
            // from its leading number.
            page.model = text;
            // encode builds on the record r; saved.record is empty when encode refuses the page.
            const auto saved = config::encode(page, r);
            QVERIFY(saved.record);
            QCOMPARE(int((*saved.record)[25]), config::CarModelCodes[i]);
        }
    }

    void displayCodesRoundTrip()
    {
        for (int i = 0; i < config::DisplayEntries.size(); ++i) {
            config::Record r{};
            // Byte 5 packs the display code times ten plus the CAN mode: for i = 3 it is 13 * 10 +
            // 2 = 132, which decodes as display 3 and CAN mode 2.
            r[5] = std::uint8_t((10 + i) * 10 + 2);
            const config::Shown shown = config::decode(r);
            QCOMPARE(shown.display, i);
            QCOMPARE(shown.canMode, 2);
            // Display entries are numbered from 10, so an entry's index is its code less 10.
            QCOMPARE(config::DisplayEntries.at(i).left(2).toInt(), 10 + i);
        }
    }

    void lowEightBits_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("display");
        QTest::addColumn<int>("canMode");
        QTest::addColumn<int>("byte4");
        QTest::addColumn<int>("byte5");

        // Version -1 keeps its low eight bits, 0xFF; display "10 - x" is read by its leading 10,
        // and with CAN mode 0 byte 5 is 100.
        QTest::newRow("negative version") << "-1" << "10 - x" << 0 << 0xFF << 100;
        // 256 is 0x100, so only 0x00 goes out.
        QTest::newRow("version 256") << "256" << "10 - x" << 0 << 0x00 << 100;
        // 99 * 10 + 3 = 993 does not fit a byte; 993 & 0xFF = 225 goes out.
        QTest::newRow("display 99 with CAN 3: 993") << "7" << "99" << 3 << 7 << (993 & 0xFF);
        // A one-digit code still works: 9 * 10 + 1 = 91.
        QTest::newRow("one-digit display code") << "7" << "9" << 1 << 7 << 91;
    }
    void lowEightBits()
    {
        QFETCH(QString, version);
        QFETCH(QString, display);
        QFETCH(int, canMode);
        config::PageValues page;
        page.version = version;
        page.display = display;
        page.canMode.selected = canMode;
        // These fields are given as entry text rather than as a selected index, so encode has to
        // look the text up in its list.
        page.buttons.text = config::ButtonEntries.at(1);
        page.language.text = config::LanguageEntries.at(18);
        page.boost.text = config::BoostEntries.at(4);
        page.remap.text = config::RemapEntries.at(1);
        page.model = "41";
        // A fresh record, so every byte checked below comes from the page.
        const auto saved = config::encode(page, config::Record{});
        // On a refusal, saved.error says why, and it is shown as the failure message.
        QVERIFY2(saved.record, qPrintable(saved.error));
        QTEST(int((*saved.record)[4]), "byte4");
        QTEST(int((*saved.record)[5]), "byte5");
        // Button entry 1 goes out as 15 in byte 18, and language entry 18 as 19 in byte 22, so a
        // byte holds the entry's code, which need not equal its index.
        QCOMPARE(int((*saved.record)[18]), 15);
        QCOMPARE(int((*saved.record)[22]), 19);
        QCOMPARE(int((*saved.record)[20]), 4);
        QCOMPARE(int((*saved.record)[21]), 1);
    }

    // Byte 7 carries the gearbox switches and the theme in separate bits, whatever the others hold.
    void themeAndGearboxBits()
    {
        for (int theme = 0; theme < 4; ++theme)
            for (int gearbox = 0; gearbox < 4; ++gearbox) {
                extra::Values v;
                v.theme = theme;
                v.gearbox = std::uint8_t(gearbox);
                const extra::Record r = extra::encode(v, 0xFF, 0xFF);
                // The theme takes the top two bits and the gearbox the low ones: theme 2 with
                // gearbox 3 gives 2 * 64 + 3 = 131, even though the other inputs are 0xFF.
                QCOMPARE(int(r[7]), theme * 64 + gearbox);
                const extra::Values back = extra::decode(r);
                QCOMPARE(back.theme, theme);
                QCOMPARE(int(back.gearbox), gearbox);
            }
    }
};

QTEST_MAIN(TestCodingRecords)
#include "test_coding_records.moc"
