#include "engine/unit/record_documents.h"
#include "engine/unit/document_fields.h"
#include "engine/unit/record_table.h"
#include "engine/base/nearness.h"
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

// The record a document's "bytes" give, read before its words so that a word outside its edit's
// range can be taken where the bytes hold it; nothing when they are not there or not well formed,
// which the document's reader tells in its place among the fields.
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> givenRecord(const QJsonObject &o, const DocumentField &bytesField)
{
    Fields quiet(o);
    const auto bytes = quiet.bytes(bytesField);
    if (!bytes)
        return std::nullopt;
    return toRecord<N>(*bytes);
}

using Type = DocumentField::Type;

// Where a user finds the fields of a kind's document, and its lists' entries.
QString helpOf(const QString &kind) { return QStringLiteral("mfd help ") + kind; }

// What the page could not show of a value the bytes hold, naming the bytes: a number outside its
// edit's range, " (bytes 0 to 3, outside 700..799900)", or a value between a list's entries,
// " (byte 18 matches no entry)". Empty when the page shows it as it is.
QString unshownNote(const DocumentField &f, const QJsonValue &fromBytes)
{
    if (f.type == Type::Number || f.type == Type::Numbers) {
        const QJsonArray values = fromBytes.isArray() ? fromBytes.toArray() : QJsonArray{fromBytes};
        QList<int> outside;
        for (qsizetype i = 0; i < values.size(); ++i)
            if (const int v = values.at(i).toInt(); v < f.min || v > f.max)
                outside << int(i);
        if (outside.isEmpty())
            return {};
        return QStringLiteral(" (%1, outside %2..%3)").arg(bytesOf(f, outside)).arg(f.min).arg(f.max);
    }
    if (f.type == Type::Entry && fromBytes.isNull())
        return QStringLiteral(" (%1 matches no entry)").arg(bytesOf(f, {0}));
    return {};
}

// When "bytes" shows other words than the document's fields, one or the other was edited and
// the other left as it was: sending either would drop an edit. The message names each field
// that differs with both values, in the page's order, and the bytes of a value the page could
// not show; empty when they agree.
QString disagreement(const QList<DocumentField> &fields, const QJsonObject &shownByBytes, const QJsonObject &given)
{
    QStringList differ;
    for (const DocumentField &f : fields) {
        const QJsonValue fromBytes = shownByBytes.value(f.key);
        const QJsonValue fromField = given.value(f.key);
        if (f.type != Type::Bytes && fromBytes != fromField)
            differ << f.key + QLatin1Char(' ') + shownValue(fromBytes) + unshownNote(f, fromBytes) + QStringLiteral(" but \"") +
                          f.key + QStringLiteral("\" is ") + shownValue(fromField);
    }
    if (differ.isEmpty())
        return {};
    return QStringLiteral("\"bytes\" gives %1; make them agree, or remove \"bytes\"").arg(differ.join(QStringLiteral(", ")));
}

// A key no field has is a field mistyped, whose value would go unsent without a word.
void failOnUnknownKey(Fields &f, const QJsonObject &o, const QList<DocumentField> &fields, const QString &kind)
{
    QStringList keys;
    for (const DocumentField &field : fields)
        keys << field.key;
    for (const QString &key : o.keys())
        if (!keys.contains(key)) {
            const QString nearest = nearestOf(key, keys);
            f.fail(plainText(key), QStringLiteral("not a field of the \"%1\" document%2")
                                       .arg(kind, nearest.isEmpty() ? QString()
                                                                    : QStringLiteral("; the nearest is \"%1\"").arg(nearest)));
        }
}

// ---- configuration ----

// The model list's last entry is empty and has no code: a document cannot choose it.
QStringList modelEntries() { return config::CarModelEntries.mid(0, qsizetype(config::CarModelCodes.size())); }

enum ConfigField { CfgVersion, CfgNumber, CfgCanMode, CfgDisplay, CfgModel, CfgLanguage, CfgButtons, CfgBoost,
                   CfgBattery, CfgRemap, CfgBytes };

} // namespace

const QList<DocumentField> &configFields()
{
    const auto list = [](const char *key, const QString &caption, const QStringList &entries, int byte) {
        return DocumentField{.key = QLatin1String(key), .type = Type::Entry, .caption = caption, .entries = entries,
                             .noneAllowed = true, .firstByte = byte};
    };
    static const QList<DocumentField> fields{
        {.key = "version", .type = Type::Number, .min = 0, .max = 255, .firstByte = 4},
        {.key = "number", .type = Type::Number, .min = config::NumberMin, .max = config::NumberMax, .firstByte = 0,
         .byteWidth = 4},
        list("canMode", config::CanModeCaption, config::CanModeEntries, 5),
        list("display", config::DisplayCaption, config::DisplayEntries, 5),
        list("model", config::ModelCaption, modelEntries(), 25),
        list("language", config::LanguageCaption, config::LanguageEntries, 22),
        list("buttons", config::ButtonsCaption, config::ButtonEntries, 18),
        list("boost", config::BoostCaption, config::BoostEntries, 20),
        {.key = "battery", .type = Type::Numbers, .min = config::BatteryMin, .max = config::BatteryMax, .count = 2,
         .firstByte = 23},
        list("remap", config::RemapCaption, config::RemapEntries, 21),
        {.key = "bytes", .type = Type::Bytes, .caption = QStringLiteral("byte %1").arg(config::KeptByte),
         .count = int(ConfigRecordSize)},
    };
    return fields;
}

namespace {

// A configuration record in its document's words: list entries by index, -1 for none, numbers as
// the record holds them.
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
};

ConfigWords wordsOf(const config::Record &r)
{
    const config::Shown s = config::decode(r);
    const auto entry = [](int index, const QStringList &entries) {
        return index >= 0 && index < entries.size() ? index : -1;
    };
    ConfigWords w;
    w.version = r[4];
    w.number = s.number;
    w.canMode = entry(s.canMode, config::CanModeEntries);
    w.display = entry(s.display, config::DisplayEntries);
    w.model = entry(s.model, modelEntries());
    w.language = entry(s.language, config::LanguageEntries);
    // The page takes a value between two entries for the nearer one, whose value a save would
    // send instead; here it is none.
    w.buttons = r[18] % config::ButtonsStep == 0 ? entry(r[18] / config::ButtonsStep, config::ButtonEntries) : -1;
    w.boost = entry(s.boost, config::BoostEntries);
    w.battery = s.battery;
    w.remap = entry(s.remap, config::RemapEntries);
    return w;
}

// The words as the document writes them, "bytes" aside.
QJsonObject configWordsJson(const ConfigWords &w)
{
    const QList<DocumentField> &d = configFields();
    const auto entry = [&d](ConfigField f, int index) { return std::pair(d[f].key, entryText(d[f].entries, index)); };
    return QJsonObject{
        {d[CfgVersion].key, w.version},
        {d[CfgNumber].key, w.number},
        entry(CfgCanMode, w.canMode),
        entry(CfgDisplay, w.display),
        entry(CfgModel, w.model),
        entry(CfgLanguage, w.language),
        entry(CfgButtons, w.buttons),
        entry(CfgBoost, w.boost),
        {d[CfgBattery].key, QJsonArray{w.battery[0], w.battery[1]}},
        entry(CfgRemap, w.remap),
    };
}

// ---- extra coding ----

enum ExtraField { ExWarnings, ExSpeedLimit, ExCoffeeTime, ExCoffeeDistance, ExSwitches, ExGearbox, ExTheme, ExBytes };

} // namespace

const QList<DocumentField> &extraFields()
{
    const auto items = [](const char *key, const QString &caption, const QStringList &entries, int byte) {
        return DocumentField{.key = QLatin1String(key), .type = Type::Items, .caption = caption, .entries = entries,
                             .firstByte = byte};
    };
    static const QList<DocumentField> fields{
        items("warnings", extra::WarningsCaption, extra::WarningItems, 0),
        {.key = "speedLimit", .type = Type::Number, .min = extra::SpeedLimitMin, .max = extra::SpeedLimitMax,
         .firstByte = 1},
        {.key = "coffeeTime", .type = Type::Number, .min = extra::CoffeeMin, .max = extra::CoffeeMax, .firstByte = 3},
        {.key = "coffeeDistance", .type = Type::Number, .min = extra::CoffeeMin, .max = extra::CoffeeMax,
         .firstByte = 4},
        items("switches", extra::SwitchesCaption, extra::SwitchItems, 2),
        items("gearbox", extra::GearboxCaption, extra::GearboxItems, 7),
        {.key = "theme", .type = Type::Entry, .caption = extra::ThemeCaption, .entries = extra::ThemeItems,
         .firstByte = 7},
        {.key = "bytes", .type = Type::Bytes,
         .caption = QStringLiteral("bytes 5 and 6, and bits 2 to 5 of byte 7"),
         .count = int(ExtraCodingSize)},
    };
    return fields;
}

namespace {

QJsonObject extraWordsJson(const extra::Values &v)
{
    const QList<DocumentField> &d = extraFields();
    const auto items = [&d](ExtraField f, std::uint8_t mask) { return std::pair(d[f].key, checkedItems(d[f].entries, mask)); };
    return QJsonObject{
        items(ExWarnings, v.warnings),
        {d[ExSpeedLimit].key, v.speedLimit},
        {d[ExCoffeeTime].key, v.coffeeTime},
        {d[ExCoffeeDistance].key, v.coffeeDistance},
        items(ExSwitches, v.switches),
        items(ExGearbox, v.gearbox),
        {d[ExTheme].key, entryText(d[ExTheme].entries, v.theme)},
    };
}

// ---- gearbox ----

enum GearboxField { GbGears, GbBytes };

} // namespace

const QList<DocumentField> &gearboxFields()
{
    static const QList<DocumentField> fields{
        {.key = "gears", .type = Type::Numbers, .min = gearbox::CoupledMin, .max = gearbox::CoupledMax,
         .count = gearbox::Gears, .firstByte = 0},
        {.key = "bytes", .type = Type::Bytes, .caption = QStringLiteral("nothing, for \"gears\" shows every byte"),
         .count = gearbox::Gears},
    };
    return fields;
}

namespace {

gearbox::Values gearsOf(const gearbox::Record &r)
{
    gearbox::Values v{};
    std::copy(r.begin(), r.end(), v.begin());
    return v;
}

QJsonObject gearsWordsJson(const gearbox::Values &v)
{
    QJsonArray gears;
    for (int g : v)
        gears.append(g);
    return QJsonObject{{gearboxFields()[GbGears].key, gears}};
}

QJsonObject withBytes(QJsonObject words, const std::uint8_t *bytes, std::size_t count)
{
    words.insert(QStringLiteral("bytes"), hexBytes(bytes, count));
    return words;
}

} // namespace

const QList<DocumentField> *recordFields(QStringView kind)
{
    const RecordRow *row = recordNamed(kind);
    return row ? &row->documentFields() : nullptr;
}

QJsonObject configToJson(const config::Record &r)
{
    return withBytes(configWordsJson(wordsOf(r)), r.data(), r.size());
}

ConfigResult configFromJson(const QJsonObject &o, const config::Record &previous)
{
    const QList<DocumentField> &d = configFields();
    // What the bytes hold, which a number outside its edit's range must be.
    std::optional<int> heldNumber;
    std::vector<int> heldBattery;
    if (const auto given = givenRecord<ConfigRecordSize>(o, d[CfgBytes])) {
        const ConfigWords held = wordsOf(*given);
        heldNumber = held.number;
        heldBattery.assign(held.battery.begin(), held.battery.end());
    }
    Fields f(o, helpOf(KindConfig));
    ConfigWords w;
    w.version = f.number(d[CfgVersion]);
    w.number = f.number(d[CfgNumber], heldNumber);
    w.canMode = f.entry(d[CfgCanMode]);
    w.display = f.entry(d[CfgDisplay]);
    w.model = f.entry(d[CfgModel]);
    w.language = f.entry(d[CfgLanguage]);
    w.buttons = f.entry(d[CfgButtons]);
    w.boost = f.entry(d[CfgBoost]);
    const std::vector<int> battery = f.numbers(d[CfgBattery], heldBattery);
    w.remap = f.entry(d[CfgRemap]);
    const auto bytes = f.bytes(d[CfgBytes]);
    failOnUnknownKey(f, o, d, KindConfig);
    if (!f.ok())
        return {std::nullopt, f.error()};
    w.battery = {battery[0], battery[1]};

    if (bytes) {
        const auto record = toRecord<ConfigRecordSize>(*bytes);
        const QString differ = disagreement(d, configWordsJson(wordsOf(record)), configWordsJson(w));
        if (!differ.isEmpty())
            return {std::nullopt, differ};
        return {record, QString()};
    }

    // Built from the words: a list that shows no entry has nothing to send, as on the page.
    for (const auto &[field, index] : {std::pair(CfgCanMode, w.canMode), std::pair(CfgDisplay, w.display),
                                       std::pair(CfgModel, w.model), std::pair(CfgLanguage, w.language),
                                       std::pair(CfgButtons, w.buttons), std::pair(CfgBoost, w.boost),
                                       std::pair(CfgRemap, w.remap)})
        if (index < 0)
            return {std::nullopt, QStringLiteral("%1: null is not an entry of \"%2\"").arg(d[field].key, d[field].caption)};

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
    return withBytes(extraWordsJson(extra::decode(r)), r.data(), r.size());
}

ExtraResult extraFromJson(const QJsonObject &o)
{
    const QList<DocumentField> &d = extraFields();
    // What the bytes hold, which a number outside its edit's range must be.
    std::optional<int> heldSpeedLimit, heldCoffeeTime, heldCoffeeDistance;
    if (const auto given = givenRecord<ExtraCodingSize>(o, d[ExBytes])) {
        const extra::Values held = extra::decode(*given);
        heldSpeedLimit = held.speedLimit;
        heldCoffeeTime = held.coffeeTime;
        heldCoffeeDistance = held.coffeeDistance;
    }
    Fields f(o, helpOf(KindExtra));
    extra::Values v;
    v.warnings = f.items(d[ExWarnings]);
    v.speedLimit = f.number(d[ExSpeedLimit], heldSpeedLimit);
    v.coffeeTime = f.number(d[ExCoffeeTime], heldCoffeeTime);
    v.coffeeDistance = f.number(d[ExCoffeeDistance], heldCoffeeDistance);
    v.switches = f.items(d[ExSwitches]);
    v.gearbox = f.items(d[ExGearbox]);
    v.theme = f.entry(d[ExTheme]);
    const auto bytes = f.bytes(d[ExBytes]);
    failOnUnknownKey(f, o, d, KindExtra);
    if (!f.ok())
        return {std::nullopt, f.error()};

    if (!bytes)
        return {extra::encode(v, 0, 0), QString()};
    const auto record = toRecord<ExtraCodingSize>(*bytes);
    const QString differ = disagreement(d, extraWordsJson(extra::decode(record)), extraWordsJson(v));
    if (!differ.isEmpty())
        return {std::nullopt, differ};
    return {record, QString()};
}

QJsonObject gearboxToJson(const gearbox::Record &r)
{
    return withBytes(gearsWordsJson(gearsOf(r)), r.data(), r.size());
}

GearboxResult gearboxFromJson(const QJsonObject &o)
{
    const QList<DocumentField> &d = gearboxFields();
    // What the bytes hold, which a gear outside its edit's range must be.
    std::vector<int> held;
    if (const auto given = givenRecord<gearbox::Gears>(o, d[GbBytes]))
        held.assign(given->begin(), given->end());
    Fields f(o, helpOf(KindGearbox));
    const std::vector<int> gears = f.numbers(d[GbGears], held);
    const auto bytes = f.bytes(d[GbBytes]);
    failOnUnknownKey(f, o, d, KindGearbox);
    if (!f.ok())
        return {std::nullopt, f.error()};

    gearbox::Values values{};
    std::copy_n(gears.begin(), gearbox::Gears, values.begin());
    if (bytes) {
        const auto record = toRecord<gearbox::Gears>(*bytes);
        const QString differ = disagreement(d, gearsWordsJson(gearsOf(record)), gearsWordsJson(values));
        if (!differ.isEmpty())
            return {std::nullopt, differ};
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

std::optional<DiskSizes> disksFromJson(const QJsonObject &o)
{
    DiskSizes sizes;
    Fields f(o);
    for (std::size_t i = 0; i < sizes.diskMb.size(); ++i)
        sizes.diskMb[i] = std::uint8_t(f.number(QStringLiteral("disk%1").arg(i), 0, 255));
    const int sdMb = f.number(QStringLiteral("sdMb"), 0, 16 * 255);
    if (!f.ok() || sdMb % 16 != 0)
        return std::nullopt;
    sizes.sdUnits = std::uint8_t(sdMb / 16);
    return sizes;
}

namespace {

// Every kind of document: each record's own, in the table's order, then the backup of them all
// and the gamma table.
const QStringList &documentKinds()
{
    static const QStringList kinds = recordKinds() + QStringList{KindBackup, KindGamma};
    return kinds;
}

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
    if (f.ok() && !documentKinds().contains(kind))
        f.fail(QStringLiteral("kind"),
               QStringLiteral("%1 is not one of %2").arg(quotedValue(kind), documentKinds().join(QStringLiteral(", "))));
    if (!f.ok())
        return refused(f.error());

    // The records the kind holds must be there; their fields are checked as they are read.
    const QStringList records = kind == KindBackup ? recordKinds()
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
