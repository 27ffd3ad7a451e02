// The coding records as JSON documents: a record read back unchanged is the record byte for
// byte, edited words give what the page's save would send, a bad field is named with what it
// holds, and the gamma payloads are the ones the gamma pages send.
#include "engine/unit/gamma_documents.h"
#include "engine/unit/record_documents.h"
#include "engine/unit/record_set.h"
#include "engine/unit/record_table.h"
#include "engine/session/requests.h"
#include "engine/unit/states.h"
#include "test_bytes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace mfd;
using mfd::test::bytes;

// Lets PageValues and extra::Values be used as QTest data columns.
Q_DECLARE_METATYPE(mfd::config::PageValues)
Q_DECLARE_METATYPE(mfd::extra::Values)

namespace {

// Copies up to N bytes into a zeroed array. A shorter text leaves the rest at 0; a longer one is
// cut at N.
template <std::size_t N>
std::array<std::uint8_t, N> record(const QByteArray &b)
{
    std::array<std::uint8_t, N> r{};
    std::copy_n(b.begin(), std::min<std::size_t>(N, std::size_t(b.size())), r.begin());
    return r;
}

template <std::size_t N>
QByteArray toBytes(const std::array<std::uint8_t, N> &r)
{
    // The array's N bytes as a QByteArray of exactly that length.
    return QByteArray(reinterpret_cast<const char *>(r.data()), qsizetype(N));
}

// Returns a copy with each (index, value) pair written in. For example, with(base, {{18, 7}}) sets
// byte 18 to 7 and leaves every other byte as it was.
QByteArray with(QByteArray b, std::initializer_list<std::pair<int, int>> changes)
{
    for (const auto &[at, v] : changes)
        b[at] = char(v);
    return b;
}

// A cell's JSON value written as JSON text; an empty text stands for a field left out.
QJsonValue jsonValue(const QByteArray &text)
{
    // A bare value such as 7 or "x" is parsed as the first item of a one-item list. From "" the
    // list is empty and the result is undefined, a case edited never passes in.
    return QJsonDocument::fromJson("[" + text + "]").array().at(0);
}

// An empty text removes the key, so rows can test a missing field. Otherwise the parsed value
// replaces the field.
QJsonObject edited(QJsonObject o, const QString &key, const QByteArray &valueText)
{
    if (valueText.isEmpty())
        o.remove(key);
    else
        o.insert(key, jsonValue(valueText));
    return o;
}

// Through the text a user keeps on disk and back.
QJsonObject throughFile(const QString &kind, const QJsonObject &body)
{
    // The body is wrapped under its kind, written as document text and parsed back. Only the inner
    // object is returned.
    const docs::Document d = docs::parseDocument(docs::writeDocument(kind, QJsonObject{{kind, body}}));
    // On a parse error the warning shows the reason and an empty object comes back, which makes
    // the caller's comparison fail.
    if (!d.error.isEmpty())
        qWarning() << d.error;
    return d.root.value(kind).toObject();
}

// A page as a user fills it: every list with an entry selected, byte 19 from the unit.
config::PageValues basePage()
{
    config::PageValues p;
    p.number = 123456;
    p.version = QStringLiteral("75");
    p.display = config::DisplayEntries.at(1);
    p.canMode = {2, config::CanModeEntries.at(2)};
    p.buttons = {1, config::ButtonEntries.at(1)};
    p.language = {9, config::LanguageEntries.at(9)};
    // Both battery numbers lie inside the 100..130 range the bad-field rows check.
    p.battery = {118, 121};
    p.model = config::CarModelEntries.at(14);
    p.boost = {4, config::BoostEntries.at(4)};
    p.remap = {1, config::RemapEntries.at(1)};
    return p;
}

config::Record baseConfig()
{
    config::Record previous{};
    // encode takes byte 19 from the previous record. 0x5A here differs from the 0xEE in
    // otherPrevious.
    previous[19] = 0x5A;
    // encode succeeds for these page values, so its record is used without a check.
    return *config::encode(basePage(), previous).record;
}

// What a save falls back on for byte 19; unlike every record below, so a record built from
// the words where the bytes should have been kept shows.
config::Record otherPrevious()
{
    config::Record r;
    // Every one of the 26 bytes is 0xEE.
    r.fill(0xEE);
    return r;
}

extra::Values baseExtraValues()
{
    extra::Values v;
    v.warnings = 0xA5;
    v.speedLimit = 110;
    v.switches = 0x43;
    v.coffeeTime = 180;
    v.coffeeDistance = 300;
    v.gearbox = 0x02;
    v.theme = 2;
    return v;
}

// Bits 2 to 5 of byte 7 set, as the unit may keep them: the page never sends them.
extra::Record baseExtra()
{
    // Bytes 5 and 6 come out as 0x12 and 0x34; a record built from the words gets 0 there instead.
    extra::Record r = extra::encode(baseExtraValues(), 0x12, 0x34);
    // Built from the words alone, byte 7 reads 0x82; these bits are set on top of that.
    r[7] |= 0x14;
    return r;
}

// {0x5A, 0x0F} becomes "5A 0F", the form the documents' "bytes" field uses.
QByteArray hexOf(const QByteArray &b) { return b.toHex(' ').toUpper(); }

} // namespace

// Each *_data slot fills the rows for the slot with the same stem. Helpers above build the base
// records every group edits.
class TestRecordDocuments : public QObject {
    Q_OBJECT
private slots:
    void configWords_data();
    void configWords();
    void configRoundTrip_data();
    void configRoundTrip();
    void configEdited_data();
    void configEdited();
    void configBadField_data();
    void configBadField();
    void configNoEntryStopsEditedRecord();

    void extraRoundTrip_data();
    void extraRoundTrip();
    void extraEdited_data();
    void extraEdited();
    void extraBadField_data();
    void extraBadField();

    void gearboxRoundTrip_data();
    void gearboxRoundTrip();
    void gearboxEdited();
    void gearboxBadField_data();
    void gearboxBadField();

    void heldPastThePage_data();
    void heldPastThePage();

    void badDocument_data();
    void badDocument();
    void backupDocument();

    void gammaPresets_data();
    void gammaPresets();
    void gammaPresetUnknown();
    void gammaStartValuesArePagesStartFrames_data();
    void gammaStartValuesArePagesStartFrames();
    void gammaDocument();
    void gammaBadDocument_data();
    void gammaBadDocument();
};

// ---- configuration ----

void TestRecordDocuments::configWords_data()
{
    // A 26-byte record, and the words expected for it apart from "bytes".
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QJsonObject>("words");

    const QByteArray base = toBytes(baseConfig());
    // Later rows change some bytes of this saved page. Bytes 0 to 3 hold the number low byte
    // first, so 5, 0, 0, 0 reads as 5.
    QTest::newRow("a saved page") << base
                                  << QJsonObject{{"version", 75},
                                                 {"number", 123456},
                                                 {"canMode", "CAN 62.5kbit filter (1J0)"},
                                                 {"display", "11 - Display 3.2\" HX8357C"},
                                                 {"model", "41 Seat Leon 1M (immo3)"},
                                                 {"language", "GER (km, litr, C, bar, l/100km)"},
                                                 {"buttons", "(16-20 pins of modul) GND on MFD board "},
                                                 {"boost", "boost from diagnostics bus"},
                                                 {"battery", QJsonArray{118, 121}},
                                                 {"remap", "Remap Down button om 8 input"}};
    // Values no list has an entry for show as null; numbers as the record holds them, past the
    // page's edits: words brought into range would say other than the bytes send.
    QTest::newRow("unknown codes, numbers out of range")
        << with(base, {{0, 5}, {1, 0}, {2, 0}, {3, 0}, {5, 95}, {18, 45}, {20, 5}, {21, 2}, {22, 0}, {23, 99},
                       {24, 131}, {25, 99}})
        << QJsonObject{{"version", 75},   {"number", 5},  {"canMode", QJsonValue::Null},
                       {"display", QJsonValue::Null},     {"model", QJsonValue::Null},
                       {"language", QJsonValue::Null},    {"buttons", QJsonValue::Null},
                       {"boost", QJsonValue::Null},       {"battery", QJsonArray{99, 131}},
                       {"remap", QJsonValue::Null}};
    // A buttons byte between the two entries' values is neither: the page's nearer one would
    // send 0 or 15.
    QTest::newRow("buttons byte between entries") << with(base, {{18, 7}})
                                                  << QJsonObject{{"version", 75},
                                                                 {"number", 123456},
                                                                 {"canMode", "CAN 62.5kbit filter (1J0)"},
                                                                 {"display", "11 - Display 3.2\" HX8357C"},
                                                                 {"model", "41 Seat Leon 1M (immo3)"},
                                                                 {"language", "GER (km, litr, C, bar, l/100km)"},
                                                                 {"buttons", QJsonValue::Null},
                                                                 {"boost", "boost from diagnostics bus"},
                                                                 {"battery", QJsonArray{118, 121}},
                                                                 {"remap", "Remap Down button om 8 input"}};
    // Four 0xFF bytes read as a signed number give -1. Single bytes give 255, and no list has an
    // entry for 0xFF.
    QTest::newRow("every byte 0xFF") << QByteArray(26, char(0xFF))
                                     << QJsonObject{{"version", 255},
                                                    {"number", -1},
                                                    {"canMode", QJsonValue::Null},
                                                    {"display", QJsonValue::Null},
                                                    {"model", QJsonValue::Null},
                                                    {"language", QJsonValue::Null},
                                                    {"buttons", QJsonValue::Null},
                                                    {"boost", QJsonValue::Null},
                                                    {"battery", QJsonArray{255, 255}},
                                                    {"remap", QJsonValue::Null}};
}

void TestRecordDocuments::configWords()
{
    QFETCH(QByteArray, record);
    QFETCH(QJsonObject, words);
    // ::record picks the file's helper rather than any other name record.
    QJsonObject json = docs::configToJson(::record<26>(record));
    // take removes "bytes" so the rest compares as words alone. The hex must match the record byte
    // for byte.
    QCOMPARE(json.take("bytes").toString(), QString::fromLatin1(hexOf(record)));
    QCOMPARE(json, words);
}

void TestRecordDocuments::configRoundTrip_data()
{
    QTest::addColumn<QByteArray>("record");
    const QByteArray base = toBytes(baseConfig());
    // Each row goes through configToJson, the document text and configFromJson, and must come back
    // identical.
    QTest::newRow("a saved page, byte 19 the unit's") << base;
    // "bytes" carries bytes no word shows, so even a change there comes back.
    QTest::newRow("constant bytes as the unit changed them") << with(base, {{6, 0x80}, {13, 0x07}, {17, 0xFF}});
    QTest::newRow("every byte 0") << QByteArray(26, 0);
    QTest::newRow("every byte 0xFF") << QByteArray(26, char(0xFF));
    QTest::newRow("unknown model, display and CAN codes")
        << with(base, {{5, 95}, {22, 0}, {20, 200}, {21, 2}, {25, 99}});
    // Buttons byte 7 is no entry's value: the page's nearer entry would send 0.
    QTest::newRow("buttons byte between entries") << with(base, {{18, 7}});
    QTest::newRow("number and battery past their edits") << with(base, {{0, 5}, {1, 0}, {2, 0}, {3, 0}, {23, 0}, {24, 255}});
    // Bytes 8 and 11 belong to the second number. Here it no longer equals the first less 400, and
    // it must still come back as read.
    QTest::newRow("second number not the first less 400") << with(base, {{8, 0x11}, {11, 0x22}});
}

void TestRecordDocuments::configRoundTrip()
{
    QFETCH(QByteArray, record);
    const auto r = ::record<26>(record);
    // otherPrevious fills byte 19 when the record is built from words. Its 0xEE would show if the
    // record were rebuilt rather than taken from "bytes".
    const docs::ConfigResult back = docs::configFromJson(throughFile("config", docs::configToJson(r)), otherPrevious());
    QVERIFY2(back.record, qPrintable(back.error));
    QCOMPARE(toBytes(*back.record), record);
}

void TestRecordDocuments::configEdited_data()
{
    QTest::addColumn<QString>("key");
    // The value is JSON text; an empty one removes the key.
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<config::PageValues>("page");

    // Applies one change to a copy of basePage.
    const auto edit = [](auto change) {
        config::PageValues p = basePage();
        change(p);
        return p;
    };
    // The page holds the version as text; the document gives it as a number.
    QTest::newRow("version") << "version" << QByteArray("7") << edit([](auto &p) { p.version = "7"; });
    QTest::newRow("number") << "number" << QByteArray("700") << edit([](auto &p) { p.number = 700; });
    QTest::newRow("canMode") << "canMode" << QByteArray("\"CAN disable\"")
                             << edit([](auto &p) { p.canMode = {3, config::CanModeEntries.at(3)}; });
    QTest::newRow("display") << "display" << QByteArray("\"14 - Display 3.2\\\" ILI9481 (SPI)\"")
                             << edit([](auto &p) { p.display = config::DisplayEntries.at(4); });
    QTest::newRow("model") << "model" << QByteArray("\"05 VW Polo 4 (immo3)\"")
                           << edit([](auto &p) { p.model = config::CarModelEntries.at(0); });
    QTest::newRow("language") << "language" << QByteArray("\"USA(miles, gallons, F, bar, MPG)\"")
                              << edit([](auto &p) { p.language = {3, config::LanguageEntries.at(3)}; });
    // The document gives the entry without the leading blank that the list's entry has, and the
    // match still picks entry 0.
    QTest::newRow("buttons, without the entry's leading blank")
        << "buttons" << QByteArray("\"(23-25 pins of modul) GND on dash board\"")
        << edit([](auto &p) { p.buttons = {0, config::ButtonEntries.at(0)}; });
    QTest::newRow("boost") << "boost" << QByteArray("\"no boost sensor\"")
                           << edit([](auto &p) { p.boost = {0, config::BoostEntries.at(0)}; });
    QTest::newRow("battery") << "battery" << QByteArray("[100, 130]") << edit([](auto &p) { p.battery = {100, 130}; });
    QTest::newRow("remap") << "remap" << QByteArray("\"No remap\"")
                           << edit([](auto &p) { p.remap = {0, config::RemapEntries.at(0)}; });
    // Unchanged words without their bytes: built as the page builds.
    QTest::newRow("bytes left out") << "bytes" << QByteArray() << basePage();
}

void TestRecordDocuments::configEdited()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, value);
    QFETCH(config::PageValues, page);
    // An edited document leaves "bytes" out, or it would disagree with the edit.
    const QJsonObject o = edited(edited(docs::configToJson(baseConfig()), "bytes", {}), key, value);
    const docs::ConfigResult got = docs::configFromJson(o, otherPrevious());
    QVERIFY2(got.record, qPrintable(got.error));
    // The expected bytes come from the page's own encode with the same previous record, so byte 19
    // is 0xEE on both sides.
    const config::SaveResult saved = config::encode(page, otherPrevious());
    QVERIFY2(saved.record, qPrintable(saved.error));
    QCOMPARE(toBytes(*got.record), toBytes(*saved.record));
}

void TestRecordDocuments::configBadField_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("error");

    // Each row edits one field of an otherwise valid document that still has "bytes". The error
    // names the field and the value as given.
    QTest::newRow("number missing") << "number" << QByteArray() << "number: missing";
    QTest::newRow("number a text") << "number" << QByteArray("\"12345\"") << "number: '12345' is not a whole number";
    QTest::newRow("number a fraction") << "number" << QByteArray("7000.5") << "number: 7000.5 is not a whole number";
    QTest::newRow("number below") << "number" << QByteArray("5") << "number: 5 is outside 700..799900";
    QTest::newRow("number above") << "number" << QByteArray("799901") << "number: 799901 is outside 700..799900";
    QTest::newRow("version past a byte") << "version" << QByteArray("256") << "version: 256 is outside 0..255";
    // A short list is spelled out in full; a longer one gets its nearest entries or a pointer to
    // help.
    QTest::newRow("canMode no entry, the few entries listed")
        << "canMode" << QByteArray("\"x\"")
        << "canMode: 'x' is not an entry of \"3. 46-CCSM\"; the entries are \"CAN 100kbit filter (1C0)\", "
           "\"CAN 100kbit not filter (1C0)\", \"CAN 62.5kbit filter (1J0)\", \"CAN disable\"";
    QTest::newRow("language mistyped, the nearest named")
        << "language" << QByteArray("\"eng\"")
        << "language: 'eng' is not an entry of \"6. Language\"; the nearest are \"ENG (km, litr, C, bar, l/100km)\", "
           "\"ENG (miles, litr, C, bar, l/100ml)\"";
    // An index is not taken in place of an entry. The error points to help and gives the list's
    // count, 19.
    QTest::newRow("language an index") << "language" << QByteArray("3")
                                       << "language: 3 is not an entry of \"6. Language\"; see 'mfd help config' for its 19 entries";
    QTest::newRow("model the empty entry") << "model" << QByteArray("\"\"")
                                           << "model: '' is not an entry of \"5. Mark and Model\"; see 'mfd help config' for its 21 entries";
    QTest::newRow("display its code alone") << "display" << QByteArray("\"12\"")
                                            << "display: '12' is not an entry of \"4. Type of Display\"; the nearest is "
                                               "\"12 - Display 3.2\\\" HX8357B\"";
    QTest::newRow("boost missing") << "boost" << QByteArray() << "boost: missing";
    QTest::newRow("battery one number") << "battery" << QByteArray("[100]")
                                        << "battery: [100] is not a list of 2 numbers";
    QTest::newRow("battery a number") << "battery" << QByteArray("120") << "battery: 120 is not a list of 2 numbers";
    QTest::newRow("battery second above") << "battery" << QByteArray("[100, 131]")
                                          << "battery[1]: 131 is outside 100..130";
    QTest::newRow("remap false") << "remap" << QByteArray("false")
                                 << "remap: false is not an entry of \"10. Remap Buttons\"; the entries are \"No remap\", "
                                    "\"Remap Down button om 8 input\"";
    // The bytes as read beside an edited field: sending either would lose the other.
    QTest::newRow("number edited beside the bytes")
        << "number" << QByteArray("4000")
        << "\"bytes\" gives number 123456 but \"number\" is 4000; make them agree, or remove \"bytes\"";
    // '00 11' is two bytes, not 26.
    QTest::newRow("bytes too few") << "bytes" << QByteArray("\"00 11\"") << "bytes: '00 11' is not 26 bytes in hex";
    // 25 valid bytes and a last one with a 'G'. The length is right, so only the hex check fails.
    const QByteArray notHex = QByteArray("00 ").repeated(25) + "0G";
    QTest::newRow("bytes not hex") << "bytes" << QByteArray('"' + notHex + '"')
                                   << QString("bytes: '%1' is not 26 bytes in hex").arg(QLatin1String(notHex));
}

void TestRecordDocuments::configBadField()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, value);
    QFETCH(QString, error);
    // Starts from a valid document with "bytes" kept, and changes one field.
    const docs::ConfigResult got = docs::configFromJson(edited(docs::configToJson(baseConfig()), key, value),
                                                        otherPrevious());
    QCOMPARE(got.error, error);
    // An error never comes with a record.
    QVERIFY(!got.record);
}

// A list the page shows empty keeps its record only while nothing else changes.
void TestRecordDocuments::configNoEntryStopsEditedRecord()
{
    // 99 is no model entry, so the model word comes out null.
    config::Record unknownModel = baseConfig();
    unknownModel[25] = 99;
    const QJsonObject o = docs::configToJson(unknownModel);
    QVERIFY(o.value("model").isNull());
    // With "bytes" present the record is taken as it is, null model and all, and byte 25 stays 99.
    const docs::ConfigResult kept = docs::configFromJson(o, otherPrevious());
    QVERIFY2(kept.record, qPrintable(kept.error));
    QCOMPARE(int((*kept.record)[25]), 99);

    // Without "bytes" the record must be built from the words. A null model gives nothing to build
    // from, even though only the number changed.
    const docs::ConfigResult got = docs::configFromJson(edited(edited(o, "bytes", {}), "number", "4000"), otherPrevious());
    QCOMPARE(got.error, QStringLiteral("model: null is not an entry of \"5. Mark and Model\""));
    QVERIFY(!got.record);
}

// ---- extra coding ----

void TestRecordDocuments::extraRoundTrip_data()
{
    // Each row checks both ways: bytes to words, then words with "bytes" back to the same 8 bytes.
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QJsonObject>("words");

    // Warnings 0xA5 select four items and switches 0x43 select three, as listed.
    QTest::newRow("a saved page, bits 2 to 5 of byte 7 set")
        << toBytes(baseExtra())
        << QJsonObject{{"warnings", QJsonArray{"Warning Brake Pads", "Warning Brake flude level",
                                               "Warning tire pressure", "Little red oiler"}},
                       {"speedLimit", 110},
                       {"coffeeTime", 180},
                       {"coffeeDistance", 300},
                       {"switches", QJsonArray{"Mirrors Heater", "CoffeeBreak", "Tempomat GRA 1J0 CCM"}},
                       {"gearbox", QJsonArray{"AUDI Fuel consumption factor x2 "}},
                       {"theme", "Yellow (Seat)"}};
    // All zeros select no items and the first theme.
    QTest::newRow("every byte 0") << QByteArray(8, 0)
                                  << QJsonObject{{"warnings", QJsonArray{}}, {"speedLimit", 0},
                                                 {"coffeeTime", 0},          {"coffeeDistance", 0},
                                                 {"switches", QJsonArray{}}, {"gearbox", QJsonArray{}},
                                                 {"theme", "Navy (VW)"}};
    // All ones select every item of each list. 255 in bytes 3 and 4 reads as 2550, at ten per
    // step.
    QTest::newRow("every byte 0xFF")
        << QByteArray(8, char(0xFF))
        << QJsonObject{{"warnings", QJsonArray::fromStringList(extra::WarningItems)},
                       {"speedLimit", 255},
                       {"coffeeTime", 2550},
                       {"coffeeDistance", 2550},
                       {"switches", QJsonArray::fromStringList(extra::SwitchItems)},
                       {"gearbox", QJsonArray::fromStringList(extra::GearboxItems)},
                       {"theme", "Green (Skoda)"}};
}

void TestRecordDocuments::extraRoundTrip()
{
    QFETCH(QByteArray, record);
    QFETCH(QJsonObject, words);
    const QJsonObject json = docs::extraToJson(::record<8>(record));
    QJsonObject shown = json;
    QCOMPARE(shown.take("bytes").toString(), QString::fromLatin1(hexOf(record)));
    QCOMPARE(shown, words);

    // No previous record is passed: "bytes" alone gives the whole record.
    const docs::ExtraResult back = docs::extraFromJson(throughFile("extra", json));
    QVERIFY2(back.record, qPrintable(back.error));
    QCOMPARE(toBytes(*back.record), record);
}

void TestRecordDocuments::extraEdited_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<extra::Values>("values");

    const auto edit = [](auto change) {
        extra::Values v = baseExtraValues();
        change(v);
        return v;
    };
    QTest::newRow("theme") << "theme" << QByteArray("\"Green (Skoda)\"") << edit([](auto &v) { v.theme = 3; });
    QTest::newRow("no warnings") << "warnings" << QByteArray("[]") << edit([](auto &v) { v.warnings = 0; });
    // Items may come in any order. "Little red oiler" and "Warning Brake Pads" together give 0x81.
    QTest::newRow("warnings in another order") << "warnings" << QByteArray(R"(["Little red oiler", "Warning Brake Pads"])")
                                               << edit([](auto &v) { v.warnings = 0x81; });
    // The list item's trailing blank is not needed; this one switch gives 0x10.
    QTest::newRow("switch without its trailing blank")
        << "switches" << QByteArray(R"(["Full FIS Warning Oil Level algoritm"])")
        << edit([](auto &v) { v.switches = 0x10; });
    // 245 is no multiple of ten. The expectation is whatever encode makes of 245, the same as the
    // page's save.
    QTest::newRow("coffee time between steps") << "coffeeTime" << QByteArray("245")
                                               << edit([](auto &v) { v.coffeeTime = 245; });
    QTest::newRow("speed limit") << "speedLimit" << QByteArray("50") << edit([](auto &v) { v.speedLimit = 50; });
    QTest::newRow("gearbox") << "gearbox" << QByteArray(R"(["WITHOUT clutch SENSOR Manual gearbox"])")
                             << edit([](auto &v) { v.gearbox = 0x01; });
    // Removing "bytes" here changes nothing more; the unchanged words must give the encoded base
    // values.
    QTest::newRow("bytes left out") << "bytes" << QByteArray() << baseExtraValues();
}

// Built from the words: bytes 5 and 6 are the engine's to put in as the frame leaves (0 here), and
// bits 2 to 5 of byte 7 go, as the page's save sends them.
void TestRecordDocuments::extraEdited()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, value);
    QFETCH(extra::Values, values);
    const docs::ExtraResult got = docs::extraFromJson(edited(edited(docs::extraToJson(baseExtra()), "bytes", {}), key, value));
    QVERIFY2(got.record, qPrintable(got.error));
    // Bytes 5 and 6 are 0 on both sides, and the extra bits baseExtra set in byte 7 are not kept.
    QCOMPARE(toBytes(*got.record), toBytes(extra::encode(values, 0, 0)));
}

void TestRecordDocuments::extraBadField_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("error");

    // A single text is refused where a list of items is expected.
    QTest::newRow("warnings a text") << "warnings" << QByteArray("\"Warning HandBrake\"")
                                     << "warnings: 'Warning HandBrake' is not a list of items";
    // The index in brackets names the bad item: the first item is valid, the second is not.
    QTest::newRow("warning no item") << "warnings" << QByteArray(R"(["Warning HandBrake", "Fog"])")
                                     << "warnings[1]: 'Fog' is not an item of \"Warnings\"; see 'mfd help extra' for its 8 items";
    // Finding the nearest item ignores case.
    QTest::newRow("warning a slip away, case aside")
        << "warnings" << QByteArray(R"(["warning handbrak"])")
        << "warnings[0]: 'warning handbrak' is not an item of \"Warnings\"; the nearest is \"Warning HandBrake\"";
    QTest::newRow("switch of another list") << "switches" << QByteArray(R"(["Warning HandBrake"])")
                                            << "switches[0]: 'Warning HandBrake' is not an item of \"Switches\"; "
                                               "see 'mfd help extra' for its 8 items";
    QTest::newRow("gearbox missing") << "gearbox" << QByteArray() << "gearbox: missing";
    QTest::newRow("speed limit below") << "speedLimit" << QByteArray("49") << "speedLimit: 49 is outside 50..150";
    QTest::newRow("coffee distance above") << "coffeeDistance" << QByteArray("610")
                                           << "coffeeDistance: 610 is outside 0..600";
    QTest::newRow("coffee time a text") << "coffeeTime" << QByteArray("\"240\"")
                                        << "coffeeTime: '240' is not a whole number";
    const QString themes = "the entries are \"Navy (VW)\", \"Red (Audi)\", \"Yellow (Seat)\", \"Green (Skoda)\"";
    QTest::newRow("theme no entry") << "theme" << QByteArray("\"Blue\"")
                                    << "theme: 'Blue' is not an entry of \"Colour theme\"; " + themes;
    QTest::newRow("theme null") << "theme" << QByteArray("null")
                                << "theme: null is not an entry of \"Colour theme\"; " + themes;
    QTest::newRow("theme a word of an entry") << "theme" << QByteArray("\"red\"")
                                              << "theme: 'red' is not an entry of \"Colour theme\"; the nearest is \"Red (Audi)\"";
    QTest::newRow("theme a slip in an entry's word")
        << "theme" << QByteArray("\"Yelow\"") << "theme: 'Yelow' is not an entry of \"Colour theme\"; the nearest is \"Yellow (Seat)\"";
    // An unknown key is refused and the nearest known key is named, so a mistyped field is not
    // dropped without a word.
    QTest::newRow("a key mistyped: its value would go unsent")
        << "speedlimit" << QByteArray("90") << "speedlimit: not a field of the \"extra\" document; the nearest is \"speedLimit\"";
    QTest::newRow("speed limit edited beside the bytes")
        << "speedLimit" << QByteArray("90")
        << "\"bytes\" gives speedLimit 110 but \"speedLimit\" is 90; make them agree, or remove \"bytes\"";
    // Byte 3 holds 0x0C, which is 12, or 120 at ten per step. The changed last byte gives a
    // different theme. Both disagreements go into one message.
    QTest::newRow("bytes edited beside the words")
        << "bytes" << QByteArray("\"A5 6E 43 0C 1E 12 34 D6\"")
        << "\"bytes\" gives coffeeTime 120 but \"coffeeTime\" is 180, theme \"Green (Skoda)\" but \"theme\" is "
           "\"Yellow (Seat)\"; make them agree, or remove \"bytes\"";
    // 26 zero bytes, the length of a configuration, are refused for an 8-byte record.
    QTest::newRow("bytes of a configuration") << "bytes" << QByteArray('"' + hexOf(QByteArray(26, 0)) + '"')
                                              << QString("bytes: '%1' is not 8 bytes in hex")
                                                     .arg(QLatin1String(hexOf(QByteArray(26, 0))));
}

void TestRecordDocuments::extraBadField()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, value);
    QFETCH(QString, error);
    const docs::ExtraResult got = docs::extraFromJson(edited(docs::extraToJson(baseExtra()), key, value));
    QCOMPARE(got.error, error);
    QVERIFY(!got.record);
}

// ---- gearbox ----

void TestRecordDocuments::gearboxRoundTrip_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QJsonArray>("gears");
    // bytes builds a QByteArray from the listed values.
    QTest::newRow("factory numbers") << bytes({90, 60, 40, 33, 28, 24}) << QJsonArray{90, 60, 40, 33, 28, 24};
    // 0, 201 and 255 lie outside the 1..200 edit but still show as they are.
    QTest::newRow("numbers past the edits") << bytes({0, 201, 255, 1, 200, 100}) << QJsonArray{0, 201, 255, 1, 200, 100};
}

void TestRecordDocuments::gearboxRoundTrip()
{
    QFETCH(QByteArray, record);
    QFETCH(QJsonArray, gears);
    const QJsonObject json = docs::gearboxToJson(::record<6>(record));
    QCOMPARE(json.value("gears").toArray(), gears);
    QCOMPARE(json.value("bytes").toString(), QString::fromLatin1(hexOf(record)));

    const docs::GearboxResult back = docs::gearboxFromJson(throughFile("gearbox", json));
    QVERIFY2(back.values, qPrintable(back.error));
    std::vector<std::uint8_t> expected;
    // The payload sends each gear byte followed by 0x00: 12 bytes for 6 gears.
    for (char b : record)
        expected.insert(expected.end(), {std::uint8_t(b), 0x00});
    QCOMPARE(gearbox::savePayload(*back.values), expected);
}

void TestRecordDocuments::gearboxEdited()
{
    const QJsonObject o = docs::gearboxToJson(::record<6>(bytes({0, 201, 255, 1, 200, 100})));
    // Without "bytes" the words must be in range. 1 and 200 are the ends of the edit and are
    // accepted.
    const docs::GearboxResult got = docs::gearboxFromJson(edited(edited(o, "bytes", {}), "gears", "[1, 200, 200, 1, 200, 99]"));
    QVERIFY2(got.values, qPrintable(got.error));
    QCOMPARE(*got.values, (gearbox::Values{1, 200, 200, 1, 200, 99}));
}

void TestRecordDocuments::gearboxBadField_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("error");
    QTest::newRow("gear 0") << "gears" << QByteArray("[90, 60, 0, 33, 28, 24]") << "gears[2]: 0 is outside 1..200";
    QTest::newRow("gear above") << "gears" << QByteArray("[90, 60, 40, 33, 28, 201]")
                                << "gears[5]: 201 is outside 1..200";
    QTest::newRow("gear a text") << "gears" << QByteArray(R"(["90", 60, 40, 33, 28, 24])")
                                 << "gears[0]: '90' is not a whole number";
    // The list is quoted in compact form, without blanks.
    QTest::newRow("five gears") << "gears" << QByteArray("[90, 60, 40, 33, 28]")
                                << "gears: [90,60,40,33,28] is not a list of 6 numbers";
    QTest::newRow("gears missing") << "gears" << QByteArray() << "gears: missing";
    QTest::newRow("bytes a list") << "bytes" << QByteArray("[90, 60, 40, 33, 28, 24]")
                                  << "bytes: [90,60,40,33,28,24] is not 6 bytes in hex";
    // Here the lists are written with a blank after each comma, unlike the compact form above.
    QTest::newRow("gears edited beside the bytes")
        << "gears" << QByteArray("[100, 60, 40, 33, 28, 24]")
        << "\"bytes\" gives gears [90, 60, 40, 33, 28, 24] but \"gears\" is [100, 60, 40, 33, 28, 24]; make them agree, or "
           "remove \"bytes\"";
    // A number past the edits shows as it is, its byte named: the bytes still disagree with what is given.
    QTest::newRow("bytes edited past the edits") << "bytes" << QByteArray("\"00 3C 28 21 1C 18\"")
                                                 << "\"bytes\" gives gears [0, 60, 40, 33, 28, 24] (byte 0, outside 1..200) but "
                                                    "\"gears\" is [90, 60, 40, 33, 28, 24]; make them agree, or remove \"bytes\"";
}

void TestRecordDocuments::gearboxBadField()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, value);
    QFETCH(QString, error);
    // The factory numbers, with "bytes" kept; each row changes or removes one field.
    const QJsonObject o = docs::gearboxToJson(::record<6>(bytes({90, 60, 40, 33, 28, 24})));
    const docs::GearboxResult got = docs::gearboxFromJson(edited(o, key, value));
    QCOMPARE(got.error, error);
    QVERIFY(!got.values);
}

// ---- values the page cannot show ----

// A record may hold what its page cannot show: a number outside its edit's range, or a buttons
// byte between the entries' values. Its document shows that as it is, so a write sends what its
// preview (made from the words of the bytes it sends) says. The words brought into range beside
// such bytes say another value than the bytes send: refused, the bytes named. Without "bytes" the
// words must be in range, and the record is built from them.
void TestRecordDocuments::heldPastThePage_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("record");   // what the unit sent, which the document is written from
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("value");    // the field as the document then gives it; empty: as written
    QTest::addColumn<bool>("withBytes");
    QTest::addColumn<QByteArray>("sent");     // what the save carries; empty when refused
    QTest::addColumn<QStringList>("preview"); // what it changes on a unit holding the kind's base record
    QTest::addColumn<QString>("error");

    // The tail that every refusal of bytes against words ends with.
    const QString agree = QStringLiteral("; make them agree, or remove \"bytes\"");
    const QByteArray config = toBytes(baseConfig());
    // 4000 in bytes 0 to 3; the second number, 3600, in bytes 8 to 11, as the page's save builds it.
    const QByteArray config4000 = with(config, {{0, 0xA0}, {1, 0x0F}, {2, 0}, {3, 0}});
    // All four bytes 0xFF read as -1, outside 700..799900.
    const QByteArray erased = with(config, {{0, 0xFF}, {1, 0xFF}, {2, 0xFF}, {3, 0xFF}});
    // Byte 24, the second battery number, at 140 is past 130.
    const QByteArray battery140 = with(config, {{24, 140}});
    // 7 lies between the values of the two button entries.
    const QByteArray buttons7 = with(config, {{18, 7}});
    // With "bytes" kept, the record goes out exactly as the unit sent it.
    QTest::newRow("config, number in range, with bytes")
        << "config" << config4000 << "number" << QByteArray() << true << config4000
        << QStringList{"number: 123456 → 4000"} << QString();
    // Without "bytes" the save builds from the words. It writes the second number, 4000 − 400 =
    // 3600 = 0x0E10, into bytes 8 to 11 low byte first: 0x10, 0x0E, 0, 0.
    QTest::newRow("config, number in range, without bytes")
        << "config" << config4000 << "number" << QByteArray() << false
        << with(config4000, {{8, 0x10}, {9, 0x0E}, {10, 0}, {11, 0}}) << QStringList{"number: 123456 → 4000"} << QString();
    // A byte no word shows, changed beside a word, is named beside it.
    QTest::newRow("config, number and a byte no word shows, with bytes")
        << "config" << with(config4000, {{12, 0x99}}) << "number" << QByteArray() << true << with(config4000, {{12, 0x99}})
        << QStringList{"number: 123456 → 4000", "byte 12: " + hexOf(config.mid(12, 1)) + " → 99"} << QString();
    // The erased number with "bytes" is sent as it is, and the preview shows -1.
    QTest::newRow("config, number erased, as it is, with bytes")
        << "config" << erased << "number" << QByteArray() << true << erased << QStringList{"number: 123456 → -1"}
        << QString();
    // A value in range beside bytes that hold -1 disagrees with them, and the bytes' part of the
    // record is named.
    QTest::newRow("config, number erased, brought into range beside its bytes")
        << "config" << erased << "number" << QByteArray("700") << true << QByteArray() << QStringList()
        << "\"bytes\" gives number -1 (bytes 0 to 3, outside 700..799900) but \"number\" is 700" + agree;
    // The words alone give -1, which is out of range.
    QTest::newRow("config, number erased, without bytes")
        << "config" << erased << "number" << QByteArray() << false << QByteArray() << QStringList()
        << "number: -1 is outside 700..799900";
    // 700 = 0x02BC goes into bytes 0 to 3, and 700 − 400 = 300 = 0x012C into bytes 8 to 11.
    QTest::newRow("config, number erased, brought into range without bytes")
        << "config" << erased << "number" << QByteArray("700") << false
        << with(config, {{0, 0xBC}, {1, 0x02}, {2, 0}, {3, 0}, {8, 0x2C}, {9, 0x01}, {10, 0}, {11, 0}})
        << QStringList{"number: 123456 → 700"} << QString();
    QTest::newRow("config, battery past its edit, with bytes")
        << "config" << battery140 << "battery" << QByteArray() << true << battery140
        << QStringList{"battery: [118,121] → [118,140]"} << QString();
    QTest::newRow("config, battery brought into range beside its bytes")
        << "config" << battery140 << "battery" << QByteArray("[118, 130]") << true << QByteArray() << QStringList()
        << "\"bytes\" gives battery [118, 140] (byte 24, outside 100..130) but \"battery\" is [118, 130]" + agree;
    QTest::newRow("config, battery past its edit, without bytes")
        << "config" << battery140 << "battery" << QByteArray() << false << QByteArray() << QStringList()
        << "battery[1]: 140 is outside 100..130";
    // The preview shows the buttons word going from its entry to null.
    QTest::newRow("config, buttons between entries, with bytes")
        << "config" << buttons7 << "buttons" << QByteArray() << true << buttons7
        << QStringList{"buttons: '(16-20 pins of modul) GND on MFD board ' → null"} << QString();
    // The message quotes the entry with its leading blank, as the list holds it.
    QTest::newRow("config, buttons as the nearer entry beside its bytes")
        << "config" << buttons7 << "buttons" << QByteArray("\"(23-25 pins of modul) GND on dash board\"") << true
        << QByteArray() << QStringList()
        << "\"bytes\" gives buttons null (byte 18 matches no entry) but \"buttons\" is \" (23-25 pins of modul) GND on "
           "dash board\"" + agree;
    QTest::newRow("config, buttons between entries, without bytes")
        << "config" << buttons7 << "buttons" << QByteArray() << false << QByteArray() << QStringList()
        << "buttons: null is not an entry of \"7. Buttons\"";

    const QByteArray extra = toBytes(baseExtra());
    // Byte 1 holds the speed limit: 90 is in range, 0 is below 50.
    const QByteArray speed90 = with(extra, {{1, 90}});
    const QByteArray speed0 = with(extra, {{1, 0}});
    // Byte 3 at 200 reads 2000, at ten per step, which is past 600.
    const QByteArray coffee2000 = with(extra, {{3, 200}});
    QTest::newRow("extra, speed limit in range, with bytes")
        << "extra" << speed90 << "speedLimit" << QByteArray() << true << speed90 << QStringList{"speedLimit: 110 → 90"}
        << QString();
    // Built from the words: bits 2 to 5 of byte 7 go, and the preview says so; bytes 5 and 6 are
    // the unit's.
    QTest::newRow("extra, speed limit in range, without bytes")
        << "extra" << speed90 << "speedLimit" << QByteArray() << false << with(speed90, {{7, 0x82}})
        << QStringList{"speedLimit: 110 → 90", "byte 7: " + hexOf(extra.mid(7, 1)) + " → 82"} << QString();
    // XOR with 0x0C flips two bits of byte 7 that no word shows. With "bytes" kept they are sent
    // and named in the preview.
    QTest::newRow("extra, speed limit and bits no word shows, with bytes")
        << "extra" << with(speed90, {{7, std::uint8_t(extra[7]) ^ 0x0C}}) << "speedLimit" << QByteArray() << true
        << with(speed90, {{7, std::uint8_t(extra[7]) ^ 0x0C}})
        << QStringList{"speedLimit: 110 → 90", "byte 7: " + hexOf(extra.mid(7, 1)) + " → "
                                                   + hexOf(QByteArray(1, char(std::uint8_t(extra[7]) ^ 0x0C)))}
        << QString();
    QTest::newRow("extra, speed limit below its edit, with bytes")
        << "extra" << speed0 << "speedLimit" << QByteArray() << true << speed0 << QStringList{"speedLimit: 110 → 0"}
        << QString();
    QTest::newRow("extra, speed limit brought into range beside its bytes")
        << "extra" << speed0 << "speedLimit" << QByteArray("50") << true << QByteArray() << QStringList()
        << "\"bytes\" gives speedLimit 0 (byte 1, outside 50..150) but \"speedLimit\" is 50" + agree;
    QTest::newRow("extra, speed limit below its edit, without bytes")
        << "extra" << speed0 << "speedLimit" << QByteArray() << false << QByteArray() << QStringList()
        << "speedLimit: 0 is outside 50..150";
    QTest::newRow("extra, coffee time past its edit, with bytes")
        << "extra" << coffee2000 << "coffeeTime" << QByteArray() << true << coffee2000
        << QStringList{"coffeeTime: 180 → 2000"} << QString();
    QTest::newRow("extra, coffee time brought into range beside its bytes")
        << "extra" << coffee2000 << "coffeeTime" << QByteArray("600") << true << QByteArray() << QStringList()
        << "\"bytes\" gives coffeeTime 2000 (byte 3, outside 0..600) but \"coffeeTime\" is 600" + agree;
    // 255 in byte 4 reads 2550, past 600, and without "bytes" nothing keeps it.
    QTest::newRow("extra, coffee distance past its edit, without bytes")
        << "extra" << with(extra, {{4, 255}}) << "coffeeDistance" << QByteArray() << false << QByteArray() << QStringList()
        << "coffeeDistance: 2550 is outside 0..600";

    const QByteArray gears100 = bytes({100, 60, 40, 33, 28, 24});
    const QByteArray gearsPast = bytes({0, 60, 40, 33, 28, 255});
    // The base gearbox record is the factory numbers 90 60 40 33 28 24.
    QTest::newRow("gearbox, in range, with bytes")
        << "gearbox" << gears100 << "gears" << QByteArray() << true << gears100
        << QStringList{"gears: [90,60,40,33,28,24] → [100,60,40,33,28,24]"} << QString();
    // For the gearbox, the words alone rebuild the same six bytes, unlike config and extra.
    QTest::newRow("gearbox, in range, without bytes")
        << "gearbox" << gears100 << "gears" << QByteArray() << false << gears100
        << QStringList{"gears: [90,60,40,33,28,24] → [100,60,40,33,28,24]"} << QString();
    QTest::newRow("gearbox, gears 0 and 255 as they are, with bytes")
        << "gearbox" << gearsPast << "gears" << QByteArray() << true << gearsPast
        << QStringList{"gears: [90,60,40,33,28,24] → [0,60,40,33,28,255]"} << QString();
    QTest::newRow("gearbox, gears brought into range beside their bytes")
        << "gearbox" << gearsPast << "gears" << QByteArray("[1, 60, 40, 33, 28, 200]") << true << QByteArray()
        << QStringList()
        << "\"bytes\" gives gears [0, 60, 40, 33, 28, 255] (bytes 0 and 5, outside 1..200) but \"gears\" is "
           "[1, 60, 40, 33, 28, 200]" + agree;
    // A number outside the edit's range is taken only where the bytes hold that very number.
    QTest::newRow("gearbox, a gear past its edit the bytes do not hold")
        << "gearbox" << gearsPast << "gears" << QByteArray("[250, 60, 40, 33, 28, 255]") << true << QByteArray()
        << QStringList() << "gears[0]: 250 is outside 1..200";
    // Without "bytes" the first gear out of range is the one named.
    QTest::newRow("gearbox, gears 0 and 255 without bytes")
        << "gearbox" << gearsPast << "gears" << QByteArray() << false << QByteArray() << QStringList()
        << "gears[0]: 0 is outside 1..200";
}

void TestRecordDocuments::heldPastThePage()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, record);
    QFETCH(QString, key);
    QFETCH(QByteArray, value);
    QFETCH(bool, withBytes);
    QFETCH(QByteArray, sent);
    QFETCH(QStringList, preview);
    QFETCH(QString, error);

    // recordNamed is dereferenced directly, so the three kinds used here must be known.
    const RecordRow &row = *recordNamed(kind);
    const auto recordBytes = [](const QByteArray &b) { return RecordBytes(b.begin(), b.end()); };
    // held is what the unit holds before the write: the base record of the row's kind.
    const RecordBytes held = recordBytes(kind == "config"  ? toBytes(baseConfig())
                                         : kind == "extra" ? toBytes(baseExtra())
                                                           : bytes({90, 60, 40, 33, 28, 24}));
    // The document is written from the record the unit sent, not from held.
    QJsonObject o = row.toDocument(recordBytes(record));
    if (!value.isEmpty())
        o = edited(o, key, value);
    if (!withBytes)
        o.remove("bytes");
    // The document goes through document text, as a user's file on disk would.
    o = throughFile(kind, o);

    const RecordFromDocument got = row.fromDocument(o, held);
    QCOMPARE(got.error, error);
    // A record comes out exactly when the row expects something to be sent.
    QCOMPARE(got.bytes.has_value(), !sent.isEmpty());
    if (!got.bytes)
        return;
    // bytesToSave gives what the write carries. recordChanges compares it with held to make the
    // preview lines.
    const RecordBytes carried = bytesToSave(row, o, held);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(carried.data()), qsizetype(carried.size())), sent);
    QCOMPARE(recordChanges(row, held, carried), preview);
}

// ---- documents ----

void TestRecordDocuments::badDocument_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("error");

    // Only the prefix is fixed. The rest of a parse error is Qt's wording and is only checked to
    // be there.
    QTest::newRow("not JSON") << QByteArray("{\"format\": 1,") << "not JSON: ";
    // Told where an editor shows it: the comma missing at the end of line 3 is found on line 4,
    // just inside the next key.
    QTest::newRow("not JSON, by line and column")
        << QByteArray("{\n  \"format\": 1,\n  \"kind\": \"gearbox\"\n  \"gearbox\": {}\n}")
        << "not JSON: unterminated object at line 4, column 4";
    // The top level must be an object.
    QTest::newRow("a list") << QByteArray("[1]") << "not a document: the JSON is not an object";
    QTest::newRow("format missing") << QByteArray(R"({"kind": "config", "config": {}})") << "format: missing";
    QTest::newRow("format newer") << QByteArray(R"({"format": 2, "kind": "config", "config": {}})")
                                  << "format: 2 is newer than 1, the newest this program reads";
    QTest::newRow("format 0") << QByteArray(R"({"format": 0, "kind": "config", "config": {}})")
                              << "format: 0 is no document format";
    QTest::newRow("format a text") << QByteArray(R"({"format": "1", "kind": "config", "config": {}})")
                                   << "format: '1' is not a whole number";
    QTest::newRow("kind missing") << QByteArray(R"({"format": 1, "config": {}})") << "kind: missing";
    QTest::newRow("kind unknown") << QByteArray(R"({"format": 1, "kind": "firmware"})")
                                  << "kind: 'firmware' is not one of config, extra, gearbox, backup, gamma";
    QTest::newRow("kind not a text") << QByteArray(R"({"format": 1, "kind": 3})") << "kind: 3 is not a text";
    // A document of kind "extra" needs an "extra" member; a "config" member does not take its
    // place.
    QTest::newRow("record missing") << QByteArray(R"({"format": 1, "kind": "extra", "config": {}})")
                                    << "extra: missing";
    QTest::newRow("record not an object") << QByteArray(R"({"format": 1, "kind": "gearbox", "gearbox": [1]})")
                                          << "gearbox: [1] is not an object";
    // A backup needs all three records; here the missing one, gearbox, is named.
    QTest::newRow("backup without gearbox")
        << QByteArray(R"({"format": 1, "kind": "backup", "config": {}, "extra": {}})") << "gearbox: missing";
    // Qt keeps the last of a key given twice; the document is refused instead, wherever it is.
    QTest::newRow("key twice") << QByteArray(R"({"format": 1, "kind": "config", "format": 1, "config": {}})")
                               << "the key 'format' is given twice";
    QTest::newRow("key twice, nested")
        << QByteArray(R"({"format": 1, "kind": "backup", "config": {}, "extra": {"warnings": ["a", "b"], "theme": 1,)"
                      R"( "theme": 2}, "gearbox": {}})")
        << "extra: the key 'theme' is given twice";
    QTest::newRow("key twice, one escaped")
        << QByteArray(R"({"format": 1, "kind": "gearbox", "gearbox": {"gears": [], "ge\u0061rs": []}})")
        << "gearbox: the key 'gears' is given twice";
    // The first value's text contains a quoted "a\"b", but only real keys count, so the duplicate
    // is reported once for the key.
    QTest::newRow("a key with a quote, twice")
        << QByteArray(R"({"format": 1, "kind": "gearbox", "gearbox": {"a\"b": "x,\"a\\\"b\"", "a\"b": 2}})")
        << "gearbox: the key 'a\"b' is given twice";
}

void TestRecordDocuments::badDocument()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, error);
    const docs::Document d = docs::parseDocument(json);
    // A row whose error ends in ": " is checked as a prefix with some detail after it.
    if (error.endsWith(": "))
        QVERIFY2(d.error.startsWith(error) && d.error.size() > error.size(), qPrintable(d.error));
    else
        QCOMPARE(d.error, error);
    // A refused document carries neither a kind nor a root.
    QVERIFY(d.kind.isEmpty());
    QVERIFY(d.root.isEmpty());
}

void TestRecordDocuments::backupDocument()
{
    DiskSizes sizes;
    // Four disk sizes and an SD unit count; disksToJson turns them into disk0 to disk3 and sdMb.
    sizes.diskMb = {4, 8, 0, 16};
    sizes.sdUnits = 2;
    const QJsonObject body{{"config", docs::configToJson(baseConfig())},
                           {"extra", docs::extraToJson(baseExtra())},
                           {"gearbox", docs::gearboxToJson({90, 60, 40, 33, 28, 24})},
                           {"disks", docs::disksToJson(sizes)}};
    // The offset of +2 hours shows in the written date as +02:00.
    const QDateTime date(QDate(2024, 5, 1), QTime(12, 30, 5), QTimeZone(2 * 3600));
    const docs::Document d = docs::parseDocument(docs::writeDocument(docs::KindBackup, body, date));
    QVERIFY2(d.error.isEmpty(), qPrintable(d.error));
    QCOMPARE(d.kind, QStringLiteral("backup"));
    QCOMPARE(d.root.value("format").toInt(), 1);
    QCOMPARE(d.root.value("date").toString(), QStringLiteral("2024-05-01T12:30:05+02:00"));
    QCOMPARE(d.root.value("disks").toObject(),
             (QJsonObject{{"disk0", 4}, {"disk1", 8}, {"disk2", 0}, {"disk3", 16}, {"sdMb", 32}}));
    // Each record comes back unchanged from inside the backup.
    for (const char *kind : {"config", "extra", "gearbox"})
        QCOMPARE(d.root.value(kind).toObject(), body.value(kind).toObject());
}

// ---- gamma ----

// The payloads are those the first gamma page sends after its preset buttons, as a user sees
// them go out; each also equals the preset packed byte by byte.
void TestRecordDocuments::gammaPresets_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<int>("preset");

    QTest::newRow("hx8375b") << "hx8375b"
                             << bytes({0x00, 0x67, 0x04, 0x70, 0x00, 0x1E, 0x37, 0x01, 0x77, 0x07, 0x0F, 0x00}) << 0;
    QTest::newRow("ili9481") << "ili9481"
                             << bytes({0x00, 0x32, 0x36, 0x45, 0x06, 0x16, 0x37, 0x75, 0x77, 0x54, 0x0C, 0x00}) << 1;
    // Matching the preset name ignores case.
    QTest::newRow("ILI9481, case not counted")
        << "ILI9481" << bytes({0x00, 0x32, 0x36, 0x45, 0x06, 0x16, 0x37, 0x75, 0x77, 0x54, 0x0C, 0x00}) << 1;
}

void TestRecordDocuments::gammaPresets()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, sent);
    QFETCH(int, preset);
    const docs::GammaPayload send = docs::presetPayload(name);
    QVERIFY2(send.bytes, qPrintable(send.error));
    // Both presets go to the HX8375B gamma state.
    QCOMPARE(send.state, State::GammaHx8375b);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(send.bytes->data()), qsizetype(send.bytes->size())), sent);

    // A preset column of 0 picks the hx8375b preset; any other value picks ili9481.
    const gamma::Preset &p = preset == 0 ? gamma::PresetHx8375b : gamma::PresetIli9481;
    std::vector<std::uint8_t> packed;
    // Each table entry packs its high value, together with its low value only where the entry has
    // one.
    for (std::size_t i = 0; i < gamma::Hx8375bTable.size(); ++i)
        packed.push_back(gamma::pack(p[i][0], gamma::Hx8375bTable[i].low ? std::optional<int>(p[i][1]) : std::nullopt));
    QCOMPARE(*send.bytes, packed);
}

void TestRecordDocuments::gammaPresetUnknown()
{
    QCOMPARE(docs::presetNames(), (QStringList{"hx8375b", "ili9481"}));
    // A table's name that is no preset name is refused, and the preset names are listed.
    const docs::GammaPayload none = docs::presetPayload(QStringLiteral("hx8357c"));
    QVERIFY(!none.bytes);
    QCOMPARE(none.error, QStringLiteral("preset: 'hx8357c' is not one of hx8375b, ili9481"));
}

// The values a document gives follow the table's order: the start values must make the frame
// each page sends before anything is typed.
void TestRecordDocuments::gammaStartValuesArePagesStartFrames_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("count");
    QTest::addColumn<State>("state");
    QTest::addColumn<QByteArray>("sent");

    // count is the number of values the document gives, not the bytes sent: 20 values make 12
    // bytes for HX8375B.
    QTest::newRow("HX8375B") << "HX8375B" << 20 << State::GammaHx8375b
                             << bytes({0x77, 0x77, 0x00, 0x07, 0x0F, 0x00, 0x00, 0x42, 0x42, 0x74, 0x00, 0x1E});
    // HX8357C takes 34 values, which give 33 zero bytes then 0x01.
    QTest::newRow("HX8357C") << "HX8357C" << 34 << State::GammaHx8357c << QByteArray(33, 0) + bytes({0x01});
    QTest::newRow("ILI9486") << "ILI9486" << 30 << State::GammaIli9486
                             << bytes({0x0F, 0x24, 0x1C, 0x0A, 0x0F, 0x08, 0x44, 0x87, 0x32, 0x0F, 0x10, 0x06, 0x1A, 0x07, 0x00,
                                       0x0F, 0x38, 0x30, 0x09, 0x0F, 0x0F, 0x4E, 0x77, 0x3C, 0x07, 0x4C, 0x05, 0x23, 0x1B, 0x00});
}

void TestRecordDocuments::gammaStartValuesArePagesStartFrames()
{
    QFETCH(QString, table);
    QFETCH(int, count);
    QFETCH(State, state);
    QFETCH(QByteArray, sent);
    const gamma::Table *t = docs::findGammaTable(table);
    QVERIFY(t);
    QCOMPARE(t->setState, state);
    // The engine sends the table of the source its set state names: the one at the same place.
    QCOMPARE(gammaTableOf(state), std::optional<int>(int(t - gamma::Tables.data())));
    QCOMPARE(docs::valueCount(*t), count);
    QString error;
    // The start values run through gammaPayload must give the page's first frame.
    const auto payload = docs::gammaPayload(table, docs::startValues(*t), &error);
    QVERIFY2(payload, qPrintable(error));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(payload->data()), qsizetype(payload->size())), sent);
}

void TestRecordDocuments::gammaDocument()
{
    const gamma::Table &t = *docs::findGammaTable("HX8375B");
    std::vector<int> values = docs::startValues(t);
    values[0] = 0; // byte 1's high nibble
    values[9] = 31; // byte 6
    const docs::Document d = docs::parseDocument(docs::writeDocument(docs::KindGamma, docs::gammaToJson(t, values)));
    QVERIFY2(d.error.isEmpty(), qPrintable(d.error));
    QCOMPARE(d.kind, docs::KindGamma);
    const docs::GammaPayload got = docs::gammaPayload(d.root);
    QVERIFY2(got.bytes, qPrintable(got.error));
    QCOMPARE(got.state, State::GammaHx8375b);
    // Value 0 clears the high nibble of the first byte, turning 0x77 into 0x07. Value 9 at 31,
    // which is 0x1F, replaces the 0x00 in byte 5.
    const QByteArray start = bytes({0x77, 0x77, 0x00, 0x07, 0x0F, 0x00, 0x00, 0x42, 0x42, 0x74, 0x00, 0x1E});
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(got.bytes->data()), qsizetype(got.bytes->size())),
             with(start, {{0, 0x07}, {5, 0x1F}}));
}

void TestRecordDocuments::gammaBadDocument_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");

    // Builds a JSON list of count zeros, with the item at index at replaced by v. An at of −1
    // leaves every item 0.
    const auto values = [](int count, int at, const QByteArray &v) {
        QByteArrayList l(count, "0");
        if (at >= 0)
            l[at] = v;
        return '[' + l.join(',') + ']';
    };
    QTest::newRow("table unknown") << QByteArray(R"({"table": "ST7789", "values": []})")
                                   << "table: 'ST7789' is not one of HX8375B, HX8357C, ILI9486";
    QTest::newRow("table missing") << QByteArray(R"({"values": []})") << "table: missing";
    // 19 values for a table that needs 20.
    QTest::newRow("values too few") << QByteArray(R"({"table": "HX8375B", "values": )" + values(19, -1, "") + "}")
                                    << "values: " + QString::fromLatin1(values(19, -1, "")) + " is not a list of 20 numbers";
    // Ranges differ by index: index 8 takes 0..15, index 9 takes 0..31, index 1 takes 0..7.
    QTest::newRow("4-bit value above") << QByteArray(R"({"table": "HX8375B", "values": )" + values(20, 8, "16") + "}")
                                       << "values[8]: 16 is outside 0..15";
    QTest::newRow("5-bit value above") << QByteArray(R"({"table": "HX8375B", "values": )" + values(20, 9, "32") + "}")
                                       << "values[9]: 32 is outside 0..31";
    // The lower-case table name is accepted; the error is about the value.
    QTest::newRow("nibble below") << QByteArray(R"({"table": "hx8375b", "values": )" + values(20, 1, "-1") + "}")
                                  << "values[1]: -1 is outside 0..7";
    // ILI9486 index 7 allows up to 135.
    QTest::newRow("ILI9486 wider edit above") << QByteArray(R"({"table": "ILI9486", "values": )" + values(30, 7, "136") + "}")
                                              << "values[7]: 136 is outside 0..135";
    QTest::newRow("HX8357C value a text") << QByteArray(R"({"table": "HX8357C", "values": )" + values(34, 33, "\"1\"") + "}")
                                          << "values[33]: '1' is not a whole number";
}

void TestRecordDocuments::gammaBadDocument()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    // The body is the gamma object itself, not a whole document.
    const docs::GammaPayload got = docs::gammaPayload(QJsonDocument::fromJson(body).object());
    QCOMPARE(got.error, error);
    QVERIFY(!got.bytes);
}

QTEST_GUILESS_MAIN(TestRecordDocuments)
#include "test_record_documents.moc"
