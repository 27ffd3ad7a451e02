/*
 * Turns the "Config" page's values into the unit's 26-byte configuration record, and a received
 * record back into what the page selects. encode parses the three number texts first and then
 * resolves the five lists, and it returns the first message that stops the save. Only when all of
 * them are valid does it copy the previous record and write every byte except 19. decode reverses
 * the same mappings and leaves the number and the battery values to the page's edits, which bring
 * them into range.
 */
#include "engine/unit/config_record.h"
#include "engine/base/arith.h"
#include "engine/base/nearness.h"
#include "engine/base/whole_number.h"

namespace mfd::config {

// encode sends the number the version text reads, so "75" goes out as byte 75.
const QStringList VersionEntries{"7", "75", "72", "76", "77"};

// The entry's index is the units digit of byte 5, beneath the display code in the tens; for
// example, index 3 with display 12 gives 123.
const QStringList CanModeEntries{
    "CAN 100kbit filter (1C0)",
    "CAN 100kbit not filter (1C0)",
    "CAN 62.5kbit filter (1J0)",
    "CAN disable",
};

// Only the two digits each text starts with are sent; decode turns a code back into an entry by
// subtracting FirstDisplayCode, so 12 becomes entry 2.
const QStringList DisplayEntries{
    "10 - Display 3.2\" ILI9481",
    "11 - Display 3.2\" HX8357C",
    "12 - Display 3.2\" HX8357B",
    "13 - Display 3.2\" ILI9486",
    "14 - Display 3.2\" ILI9481 (SPI)",
};

// encode sends the two leading digits of the shown text as byte 25, so "05 VW Polo 4" goes out as
// 5; the last, empty entry has no code in CarModelCodes.
const QStringList CarModelEntries{
    QStringLiteral("05 VW Polo 4 (immo3)"),
    QStringLiteral("23 VW Golf 4 (immo2)"),
    QStringLiteral("03 VW Golf 4 (immo2) with Dashboard (immo3)"),
    QStringLiteral("01 VW Golf 4 (immo3)"),
    QStringLiteral("50 VW Passat 3B (not CAN bus)"),
    QStringLiteral("22 VW Passat 3B2 (5) (immo2)"),
    QStringLiteral("04 VW Passat 3B2(5) (immo2) with Dashboard (immo3)"),
    QStringLiteral("02 VW Passat 3B3 (6)(immo3)"),
    QStringLiteral("72 VW T4 (not CAN bus)"),
    QStringLiteral("74 VW T4 (CAN bus)"),
    QStringLiteral("71 VW T5 (immo3)"),
    QStringLiteral("73 VW Sharan"),
    QStringLiteral("31 Skoda Oсtavia I(immo3)"), // the "с" is Cyrillic, as the unit's users know it
    QStringLiteral("32 Skoda Supeb I (immo3)"),
    QStringLiteral("41 Seat Leon 1M (immo3)"),
    QStringLiteral("42 Seat Toledo 1M (immo3)"),
    QStringLiteral("13 Audi TT 8N"),
    QStringLiteral("12 Audi A3 8L"),
    QStringLiteral("14 Audi A4 B5"),
    QStringLiteral("15 Audi A4 B6/B7"),
    QStringLiteral("11 Audi A6 C5 (immo3)"),
    QString(),
};

// Index-aligned with CarModelEntries; decode searches it for byte 25 and leaves the model
// unselected when no code matches.
const std::array<int, 21> CarModelCodes{5, 23, 3, 1, 50, 22, 4, 2, 72, 74, 71, 73, 31, 32, 41, 42, 13, 12, 14, 15, 11};

// Byte 22 holds index + 1, so entry 0 goes out as 1, and a received 0 decodes to -1, which selects
// nothing.
const QStringList LanguageEntries{
    "RU (km, litr, C, bar, l/100km)",
    "ENG (km, litr, C, bar, l/100km)",
    "LAT (km, litr, C, bar, l/100km)",
    "USA(miles, gallons, F, bar, MPG)",
    "France (km, litr, C, bar, l/100km)",
    "PL (km, litr, C, bar, l/100km)",
    "GB (miles, British gallons, F, bar,British MPG)",
    "CH (km, litr, C, bar, l/100km)",
    "Slovak (km, litr, C, bar, l/100km)",
    "GER (km, litr, C, bar, l/100km)",
    "ESP (km, litr, C, bar, l/100km)",
    "BGR (km, litr, C, bar, l/100km)",
    "ROU (km, litr, C, bar, l/100km)",
    "PRT (km, litr, C, bar, l/100km)",
    "ITA (km, litr, C, bar, l/100km)",
    "HUN(km, litr, C, bar, l/100km)",
    "LAT_SP(km, litr, C, bar, l/100km)",
    "ENG (miles, litr, C, bar, l/100ml)",
    "CAN (km, litr, C, psi, l/100km)",
};

// Byte 18 holds index * ButtonsStep, so it is 0 or 15.
const QStringList ButtonEntries{
    " (23-25 pins of modul) GND on dash board",
    "(16-20 pins of modul) GND on MFD board ",
};

const QStringList BoostEntries{
    "no boost sensor",
    "boost sensor 3 bar",
    "boost sensor 4 bar",
    "boost sensor 2 bar",
    "boost from diagnostics bus",
};

const QStringList RemapEntries{"No remap", "Remap Down button om 8 input"};

QString notAnIntegerMessage(const QString &text)
{
    return QStringLiteral("'%1' is not a valid integer value").arg(text);
}

namespace {

// Stores v's two's-complement bits least significant byte first: 0x12345678 at offset 8 fills
// bytes 8 to 11 with 78 56 34 12.
void putLe32(Record &r, std::size_t at, std::int32_t v)
{
    const auto u = static_cast<std::uint32_t>(v);
    for (std::size_t i = 0; i < 4; ++i)
        r[at + i] = static_cast<std::uint8_t>(u >> (8 * i));
}

// The inverse of putLe32: bytes FF FF FF FF read back as -1.
std::int32_t getLe32(const Record &r, std::size_t at)
{
    std::uint32_t u = 0;
    for (std::size_t i = 0; i < 4; ++i)
        u |= std::uint32_t(r[at + i]) << (8 * i);
    return static_cast<std::int32_t>(u);
}

// A list without a selection counts as the entry whose text it shows, so the unit gets what the
// user sees; a text that is no entry has no value to send.
std::optional<int> entryOf(const ListState &list, const QStringList &entries)
{
    // A selection within the entries wins over the shown text.
    if (list.selected >= 0 && list.selected < entries.size())
        return list.selected;
    // The text must equal an entry exactly; for example, the text "CAN disable" with no selection
    // counts as index 3.
    const int at = entries.indexOf(list.text);
    if (at < 0)
        return std::nullopt;
    return at;
}

// The page's list holds every entry; the nearest are named for a text typed into it.
QString notAnEntryMessage(const QString &caption, const QString &text, const QStringList &entries)
{
    return QStringLiteral("'%1' is not an entry of \"%2\"%3")
        .arg(text, caption, nearEntriesHint(text, entries, QStringLiteral("entries")));
}

} // namespace

SaveResult encode(const PageValues &page, const Record &previous)
{
    // The three texts read as numbers come first, in this order, so a page with a bad number
    // shows that message whatever else is wrong with it.
    const auto version = parseWholeNumber(page.version);
    if (!version)
        return {std::nullopt, notAnIntegerMessage(page.version)};
    // Only the two leading characters are parsed: "12 - Display 3.2\" HX8357B" gives 12.
    const QString displayCode = page.display.left(2);
    const auto display = parseWholeNumber(displayCode);
    if (!display)
        return {std::nullopt, notAnIntegerMessage(displayCode)};
    const QString modelCode = page.model.left(2);
    const auto model = parseWholeNumber(modelCode);
    if (!model)
        return {std::nullopt, notAnIntegerMessage(modelCode)};

    // The lists are resolved in this fixed order, so with several bad lists the message names the
    // CAN mode first.
    const auto canMode = entryOf(page.canMode, CanModeEntries);
    if (!canMode)
        return {std::nullopt, notAnEntryMessage(CanModeCaption, page.canMode.text, CanModeEntries)};
    const auto buttons = entryOf(page.buttons, ButtonEntries);
    if (!buttons)
        return {std::nullopt, notAnEntryMessage(ButtonsCaption, page.buttons.text, ButtonEntries)};
    const auto language = entryOf(page.language, LanguageEntries);
    if (!language)
        return {std::nullopt, notAnEntryMessage(LanguageCaption, page.language.text, LanguageEntries)};
    const auto boost = entryOf(page.boost, BoostEntries);
    if (!boost)
        return {std::nullopt, notAnEntryMessage(BoostCaption, page.boost.text, BoostEntries)};
    const auto remap = entryOf(page.remap, RemapEntries);
    if (!remap)
        return {std::nullopt, notAnEntryMessage(RemapCaption, page.remap.text, RemapEntries)};

    // Starting from the previous record keeps byte 19, which the page does not show; every other
    // byte is overwritten below.
    Record r = previous;
    putLe32(r, 0, page.number);
    r[4] = std::uint8_t(*version);
    // The display code and the CAN mode share this byte as tens and units, computed in long long
    // before the cast to a byte: 12 and 3 give 123.
    r[5] = std::uint8_t(static_cast<long long>(*display) * 10 + *canMode);
    r[6] = 1;
    r[7] = 1;
    // The second copy of the number, stored less NumberOffset: 1500 is written at byte 8 as 1100.
    putLe32(r, 8, page.number - NumberOffset);
    // Bytes 12 to 15 always hold the 32-bit value 1, that is 01 00 00 00, and bytes 6, 7, 16 and
    // 17 always hold 1.
    putLe32(r, 12, 1);
    r[16] = 1;
    r[17] = 1;
    r[18] = std::uint8_t(*buttons * ButtonsStep);
    r[22] = std::uint8_t(*language + 1);
    r[23] = std::uint8_t(page.battery[0]);
    r[24] = std::uint8_t(page.battery[1]);
    r[25] = std::uint8_t(*model);
    r[20] = std::uint8_t(*boost);
    r[21] = std::uint8_t(*remap);
    return {r, QString()};
}

Shown decode(const Record &r)
{
    Shown s;
    s.number = getLe32(r, 0);
    s.version = QString::number(r[4]);
    // The tens digit is the display code: 123 gives 12, which is entry 2; a code outside 10 to 14
    // leaves the display at -1.
    const int displayCode = r[5] / 10;
    if (displayCode >= FirstDisplayCode && displayCode < FirstDisplayCode + DisplayEntries.size())
        s.display = displayCode - FirstDisplayCode;
    s.canMode = r[5] % 10;
    // Rounds to the nearest step: 15 gives 1, 8 gives 1 (0.53), and 7 gives 0.
    s.buttons = static_cast<int>(roundHalfEven(r[18] / double(ButtonsStep)));
    s.language = r[22] - 1;
    s.battery = {r[23], r[24]};
    s.remap = r[21];
    for (std::size_t i = 0; i < CarModelCodes.size(); ++i)
        if (CarModelCodes[i] == r[25]) {
            s.model = static_cast<int>(i);
            break;
        }
    s.boost = r[20];
    return s;
}

} // namespace mfd::config
