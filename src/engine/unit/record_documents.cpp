#include "engine/unit/record_documents.h"
#include "engine/unit/document_fields.h"
#include "engine/base/plain_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <algorithm>
#include <limits>

namespace mfd::docs {

namespace {

// The selected entry's text, or null for a value the list has no entry for.
QJsonValue entryText(const QStringList &entries, int index)
{
    if (index < 0 || index >= entries.size())
        return QJsonValue::Null;
    return entries.at(index);
}

QJsonArray checkedItems(const QStringList &items, std::uint8_t mask)
{
    QJsonArray a;
    for (int i = 0; i < items.size(); ++i)
        if ((mask >> i) & 1)
            a.append(items.at(i));
    return a;
}

template <std::size_t N>
std::array<std::uint8_t, N> toRecord(const std::vector<std::uint8_t> &bytes)
{
    std::array<std::uint8_t, N> r{};
    std::copy_n(bytes.begin(), N, r.begin());
    return r;
}

// ---- configuration ----

const QString CanModeCaption = QStringLiteral("3. 46-CCSM");
const QString DisplayCaption = QStringLiteral("4. Type of Display");
const QString ModelCaption = QStringLiteral("5. Mark and Model");
const QString LanguageCaption = QStringLiteral("6. Language");
const QString ButtonsCaption = QStringLiteral("7. Buttons");
const QString BoostCaption = QStringLiteral("8. Turbo Boost");
const QString RemapCaption = QStringLiteral("10. Remap Buttons");

// The model list's last entry is empty and has no code: a document cannot choose it.
QStringList modelEntries() { return config::CarModelEntries.mid(0, qsizetype(config::CarModelCodes.size())); }

// What the "Config" page shows of a record: list entries by index, -1 for none.
struct ConfigWords {
    int version = 0;
    int number = config::NumberMin;
    int canMode = -1;
    int display = -1;
    int model = -1;
    int language = -1;
    int buttons = -1;
    int boost = -1;
    std::array<int, 2> battery{};
    int remap = -1;
    bool operator==(const ConfigWords &) const = default;
};

ConfigWords wordsOf(const config::Record &r)
{
    const config::Shown s = config::decode(r);
    const auto entry = [](int index, const QStringList &entries) {
        return index >= 0 && index < entries.size() ? index : -1;
    };
    const auto battery = [](int v) { return std::clamp(v, config::BatteryMin, config::BatteryMax); };
    ConfigWords w;
    w.version = r[4];
    w.number = std::clamp<std::int32_t>(s.number, config::NumberMin, config::NumberMax);
    w.canMode = entry(s.canMode, config::CanModeEntries);
    w.display = entry(s.display, config::DisplayEntries);
    w.model = entry(s.model, modelEntries());
    w.language = entry(s.language, config::LanguageEntries);
    w.buttons = entry(s.buttons, config::ButtonEntries);
    w.boost = entry(s.boost, config::BoostEntries);
    w.battery = {battery(s.battery[0]), battery(s.battery[1])};
    w.remap = entry(s.remap, config::RemapEntries);
    return w;
}

// ---- extra coding ----

const QString WarningsCaption = QStringLiteral("Warnings");
const QString SwitchesCaption = QStringLiteral("Switches");
const QString GearboxCaption = QStringLiteral("Gearbox and consumption");
const QString ThemeCaption = QStringLiteral("Colour theme");

// What the "Extra Coding" page shows of a record: its edits bring the numbers into range.
extra::Values shownExtra(const extra::Record &r)
{
    extra::Values v = extra::decode(r);
    v.speedLimit = std::clamp(v.speedLimit, extra::SpeedLimitMin, extra::SpeedLimitMax);
    v.coffeeTime = std::clamp(v.coffeeTime, extra::CoffeeMin, extra::CoffeeMax);
    v.coffeeDistance = std::clamp(v.coffeeDistance, extra::CoffeeMin, extra::CoffeeMax);
    return v;
}

bool sameWords(const extra::Values &a, const extra::Values &b)
{
    return a.warnings == b.warnings && a.speedLimit == b.speedLimit && a.switches == b.switches &&
           a.coffeeTime == b.coffeeTime && a.coffeeDistance == b.coffeeDistance && a.gearbox == b.gearbox &&
           a.theme == b.theme;
}

// ---- gearbox ----

gearbox::Values shownGears(const gearbox::Record &r)
{
    gearbox::Values v{};
    for (int g = 0; g < gearbox::Gears; ++g)
        v[g] = std::clamp<int>(r[g], gearbox::CoupledMin, gearbox::CoupledMax);
    return v;
}

} // namespace

QJsonObject configToJson(const config::Record &r)
{
    const ConfigWords w = wordsOf(r);
    return QJsonObject{
        {QStringLiteral("version"), w.version},
        {QStringLiteral("number"), w.number},
        {QStringLiteral("canMode"), entryText(config::CanModeEntries, w.canMode)},
        {QStringLiteral("display"), entryText(config::DisplayEntries, w.display)},
        {QStringLiteral("model"), entryText(config::CarModelEntries, w.model)},
        {QStringLiteral("language"), entryText(config::LanguageEntries, w.language)},
        {QStringLiteral("buttons"), entryText(config::ButtonEntries, w.buttons)},
        {QStringLiteral("boost"), entryText(config::BoostEntries, w.boost)},
        {QStringLiteral("battery"), QJsonArray{w.battery[0], w.battery[1]}},
        {QStringLiteral("remap"), entryText(config::RemapEntries, w.remap)},
        {QStringLiteral("bytes"), hexBytes(r.data(), r.size())},
    };
}

ConfigResult configFromJson(const QJsonObject &o, const config::Record &previous)
{
    Fields f(o);
    ConfigWords w;
    w.version = f.number(QStringLiteral("version"), 0, 255);
    w.number = f.number(QStringLiteral("number"), config::NumberMin, config::NumberMax);
    w.canMode = f.entry(QStringLiteral("canMode"), CanModeCaption, config::CanModeEntries, true);
    w.display = f.entry(QStringLiteral("display"), DisplayCaption, config::DisplayEntries, true);
    w.model = f.entry(QStringLiteral("model"), ModelCaption, modelEntries(), true);
    w.language = f.entry(QStringLiteral("language"), LanguageCaption, config::LanguageEntries, true);
    w.buttons = f.entry(QStringLiteral("buttons"), ButtonsCaption, config::ButtonEntries, true);
    w.boost = f.entry(QStringLiteral("boost"), BoostCaption, config::BoostEntries, true);
    const std::vector<int> battery =
        f.numbers(QStringLiteral("battery"), 2, config::BatteryMin, config::BatteryMax);
    w.remap = f.entry(QStringLiteral("remap"), RemapCaption, config::RemapEntries, true);
    const auto bytes = f.bytes(QStringLiteral("bytes"), ConfigRecordSize);
    if (!f.ok())
        return {std::nullopt, f.error()};
    w.battery = {battery[0], battery[1]};

    if (bytes) {
        const auto record = toRecord<ConfigRecordSize>(*bytes);
        if (wordsOf(record) == w)
            return {record, QString()};
    }

    // Built from the words: a list that shows no entry has nothing to send, as on the page.
    const struct {
        const char *key;
        int index;
        const QString &caption;
    } lists[] = {
        {"canMode", w.canMode, CanModeCaption}, {"display", w.display, DisplayCaption},
        {"model", w.model, ModelCaption},       {"language", w.language, LanguageCaption},
        {"buttons", w.buttons, ButtonsCaption}, {"boost", w.boost, BoostCaption},
        {"remap", w.remap, RemapCaption},
    };
    for (const auto &l : lists)
        if (l.index < 0)
            return {std::nullopt, QStringLiteral("%1: null is not an entry of \"%2\"")
                                      .arg(QLatin1String(l.key), l.caption)};

    const auto list = [](int index, const QStringList &entries) {
        return config::ListState{index, entries.at(index)};
    };
    config::PageValues page;
    page.number = w.number;
    page.version = QString::number(w.version);
    page.display = config::DisplayEntries.at(w.display);
    page.canMode = list(w.canMode, config::CanModeEntries);
    page.buttons = list(w.buttons, config::ButtonEntries);
    page.language = list(w.language, config::LanguageEntries);
    page.battery = w.battery;
    page.model = config::CarModelEntries.at(w.model);
    page.boost = list(w.boost, config::BoostEntries);
    page.remap = list(w.remap, config::RemapEntries);
    const config::SaveResult built = config::encode(page, previous);
    return {built.record, built.error};
}

QJsonObject extraToJson(const extra::Record &r)
{
    const extra::Values v = shownExtra(r);
    return QJsonObject{
        {QStringLiteral("warnings"), checkedItems(extra::WarningItems, v.warnings)},
        {QStringLiteral("speedLimit"), v.speedLimit},
        {QStringLiteral("coffeeTime"), v.coffeeTime},
        {QStringLiteral("coffeeDistance"), v.coffeeDistance},
        {QStringLiteral("switches"), checkedItems(extra::SwitchItems, v.switches)},
        {QStringLiteral("gearbox"), checkedItems(extra::GearboxItems, v.gearbox)},
        {QStringLiteral("theme"), extra::ThemeItems.at(v.theme)},
        {QStringLiteral("bytes"), hexBytes(r.data(), r.size())},
    };
}

ExtraResult extraFromJson(const QJsonObject &o)
{
    Fields f(o);
    extra::Values v;
    v.warnings = f.items(QStringLiteral("warnings"), WarningsCaption, extra::WarningItems);
    v.speedLimit = f.number(QStringLiteral("speedLimit"), extra::SpeedLimitMin, extra::SpeedLimitMax);
    v.coffeeTime = f.number(QStringLiteral("coffeeTime"), extra::CoffeeMin, extra::CoffeeMax);
    v.coffeeDistance = f.number(QStringLiteral("coffeeDistance"), extra::CoffeeMin, extra::CoffeeMax);
    v.switches = f.items(QStringLiteral("switches"), SwitchesCaption, extra::SwitchItems);
    v.gearbox = f.items(QStringLiteral("gearbox"), GearboxCaption, extra::GearboxItems);
    v.theme = f.entry(QStringLiteral("theme"), ThemeCaption, extra::ThemeItems, false);
    const auto bytes = f.bytes(QStringLiteral("bytes"), ExtraCodingSize);
    if (!f.ok())
        return {std::nullopt, f.error()};

    if (!bytes)
        return {extra::encode(v, 0, 0), QString()};
    const auto record = toRecord<ExtraCodingSize>(*bytes);
    if (sameWords(shownExtra(record), v))
        return {record, QString()};
    return {extra::encode(v, record[5], record[6]), QString()};
}

QJsonObject gearboxToJson(const gearbox::Record &r)
{
    QJsonArray gears;
    for (int g : shownGears(r))
        gears.append(g);
    return QJsonObject{
        {QStringLiteral("gears"), gears},
        {QStringLiteral("bytes"), hexBytes(r.data(), r.size())},
    };
}

GearboxResult gearboxFromJson(const QJsonObject &o)
{
    Fields f(o);
    const std::vector<int> gears =
        f.numbers(QStringLiteral("gears"), gearbox::Gears, gearbox::CoupledMin, gearbox::CoupledMax);
    const auto bytes = f.bytes(QStringLiteral("bytes"), gearbox::Gears);
    if (!f.ok())
        return {std::nullopt, f.error()};

    gearbox::Values values{};
    std::copy_n(gears.begin(), gearbox::Gears, values.begin());
    if (bytes) {
        const auto record = toRecord<gearbox::Gears>(*bytes);
        if (shownGears(record) == values)
            std::copy(record.begin(), record.end(), values.begin());
    }
    return {values, QString()};
}

QJsonObject disksToJson(const DiskSizes &sizes)
{
    QJsonObject disks;
    for (std::size_t i = 0; i < sizes.diskMb.size(); ++i)
        disks.insert(QStringLiteral("disk%1").arg(i), int(sizes.diskMb[i]));
    disks.insert(QStringLiteral("sdMb"), sizes.sdMb());
    return disks;
}

namespace {

const QStringList Kinds{KindConfig, KindExtra, KindGearbox, KindBackup, KindGamma};

Document refused(const QString &why) { return {QString(), QJsonObject(), why}; }

} // namespace

namespace {
// Where a byte offset falls in a text, as an editor shows it: "line 3, column 14", counting the
// characters of the line (a UTF-8 sequence is one), from 1.
QString placeOf(const QByteArray &text, qsizetype offset)
{
    offset = std::clamp<qsizetype>(offset, 0, text.size());
    const QByteArrayView before(text.constData(), offset);
    const qsizetype lineStart = before.lastIndexOf('\n') + 1;
    const qsizetype line = before.count('\n') + 1;
    const qsizetype column = QString::fromUtf8(before.sliced(lineStart)).size() + 1;
    return QStringLiteral("line %1, column %2").arg(line).arg(column);
}
} // namespace

Document parseDocument(const QByteArray &json)
{
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return refused(QStringLiteral("not JSON: %1 at %2").arg(parseError.errorString(), placeOf(json, parseError.offset)));
    if (!doc.isObject())
        return refused(QStringLiteral("not a document: the JSON is not an object"));
    if (const auto repeated = repeatedKey(json))
        return refused(*repeated);
    const QJsonObject root = doc.object();

    Fields f(root);
    const int format =
        f.number(QStringLiteral("format"), std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    if (f.ok() && format > FormatVersion)
        f.fail(QStringLiteral("format"),
               QStringLiteral("%1 is newer than %2, the newest this program reads").arg(format).arg(FormatVersion));
    if (f.ok() && format < 1)
        f.fail(QStringLiteral("format"), QStringLiteral("%1 is no document format").arg(format));
    const QString kind = f.text(QStringLiteral("kind"));
    if (f.ok() && !Kinds.contains(kind))
        f.fail(QStringLiteral("kind"),
               QStringLiteral("%1 is not one of %2").arg(quotedValue(kind), Kinds.join(QStringLiteral(", "))));
    if (!f.ok())
        return refused(f.error());

    // The records the kind holds must be there; their fields are checked as they are read.
    const QStringList records = kind == KindBackup ? QStringList{KindConfig, KindExtra, KindGearbox}
                                : kind == KindGamma ? QStringList{}
                                                    : QStringList{kind};
    for (const QString &name : records) {
        const QJsonValue v = root.value(name);
        if (v.isUndefined())
            return refused(name + QStringLiteral(": missing"));
        if (!v.isObject())
            return refused(name + QStringLiteral(": ") + holding(v) + QStringLiteral(" is not an object"));
    }
    return {kind, root, QString()};
}

QByteArray writeDocument(const QString &kind, const QJsonObject &body, const QDateTime &date)
{
    QJsonObject root = body;
    root.insert(QStringLiteral("format"), FormatVersion);
    root.insert(QStringLiteral("kind"), kind);
    // With its offset, so the time reads the same wherever the file is opened.
    root.insert(QStringLiteral("date"), date.toOffsetFromUtc(date.offsetFromUtc()).toString(Qt::ISODate));
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

} // namespace mfd::docs
