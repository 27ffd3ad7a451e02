/*
 * Reads typed fields out of a JSON object and words the messages about them. Fields records only
 * its first failure, and once ok() reports one, each reader returns a default (min, -1, 0 or
 * empty) without looking at the object. A caller can therefore read every field in turn and check
 * once at the end. holding and shownValue render JSON values for messages, repeatedKey scans the
 * raw text for a key given twice within one object, and bytesOf names the record bytes that items
 * of a field occupy.
 */
#include "engine/unit/document_fields.h"
#include "engine/base/nearness.h"
#include "engine/base/plain_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QSet>
#include <cmath>
#include <limits>

namespace mfd::docs {

namespace {
// An array or object quoted in a message is cut after this many characters.
constexpr qsizetype HeldShownMax = 40;
} // namespace

// Strings are quoted; any other value is written as compact JSON and cut to HeldShownMax
// characters plus an ellipsis.
QString holding(const QJsonValue &v)
{
    if (v.isString())
        return quotedValue(v.toString());
    // Qt writes a value only inside an array or an object; the brackets go.
    const QByteArray json = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    // Strips the one-character brackets around the single element: "[3.5]" becomes "3.5".
    const QString shown = QString::fromUtf8(json.mid(1, json.size() - 2));
    return shown.size() > HeldShownMax ? shown.left(HeldShownMax) + QStringLiteral("…") : shown;
}

// A plain byte scan that keeps a stack of the open objects and arrays. Each level records whether
// it is an object, whether the next string is a key, the key it is the value of, and the keys seen
// so far. On a repeat it returns a message with the path of named levels, so {"a":{"b":1,"b":2}}
// gives a: the key "b" is given twice. It returns nothing when no key repeats.
std::optional<QString> repeatedKey(const QByteArray &json)
{
    struct Level {
        bool object = false;
        bool expectKey = false;
        QString name; // the key this object or array is the value of
        QSet<QString> keys;
    };
    QList<Level> levels;
    QString lastKey;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '{' || c == '[') {
            // A new level takes the key just read as its name; that key is then cleared, so an
            // object directly inside an array has no name in the path.
            levels.append(Level{c == '{', c == '{', lastKey, {}});
            lastKey.clear();
        } else if (c == '}' || c == ']') {
            // A closing bracket with no open level is ignored instead of underflowing the stack.
            if (!levels.isEmpty())
                levels.removeLast();
        } else if (c == ',') {
            // In an object, a comma means a key comes next; in an array it does not, so strings
            // inside arrays are never taken as keys.
            if (!levels.isEmpty() && levels.last().object)
                levels.last().expectKey = true;
        } else if (c == '"') {
            const qsizetype start = i;
            // Skips to the closing quote, jumping over the character after each backslash, so an
            // escaped quote does not end the string and brackets inside strings are never counted.
            for (++i; i < json.size() && json[i] != '"'; ++i)
                if (json[i] == '\\')
                    ++i;
            // Value strings are skipped because a key clears expectKey until the next comma.
            if (levels.isEmpty() || !levels.last().expectKey)
                continue;
            // The key as Qt reads it, escapes and all: "a" and "\u0061" are one key.
            const QByteArray token = '[' + json.mid(start, i - start + 1) + ']';
            const QString key = QJsonDocument::fromJson(token).array().at(0).toString();
            Level &level = levels.last();
            level.expectKey = false;
            if (level.keys.contains(key)) {
                QStringList where;
                for (const Level &l : levels)
                    if (!l.name.isEmpty())
                        where << l.name;
                const QString what = QStringLiteral("the key %1 is given twice").arg(quotedValue(key));
                return where.isEmpty() ? what : where.join(QLatin1Char('.')) + QStringLiteral(": ") + what;
            }
            level.keys.insert(key);
            lastKey = key;
        }
    }
    return std::nullopt;
}

// Upper-case pairs separated by spaces: bytes 0x0a and 0xff give "0A FF".
QString hexBytes(const std::uint8_t *bytes, std::size_t count)
{
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(bytes), qsizetype(count)).toHex(' ').toUpper());
}

namespace {

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Both sides are trimmed, so " GND " matches "GND"; the first match wins, and -1 means none.
int indexOfEntry(const QStringList &entries, const QString &text)
{
    const QString wanted = text.trimmed();
    for (int i = 0; i < entries.size(); ++i)
        if (entries.at(i).trimmed() == wanted)
            return i;
    return -1;
}

} // namespace

// Strings are JSON-quoted and arrays are rendered element by element with ", ": [1,"a"] shows as
// [1, "a"]. Other values go through holding.
QString shownValue(const QJsonValue &v)
{
    if (v.isString())
        return jsonQuoted(v.toString());
    if (v.isArray()) {
        QStringList items;
        for (const QJsonValue &item : v.toArray())
            items << shownValue(item);
        return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    return holding(v);
}

// Each index i covers byteWidth bytes starting at firstByte + i * byteWidth. With firstByte 10 and
// width 2, indices 0 and 2 give "bytes 10 to 11 and 14 to 15"; with width 1, index 3 alone gives
// "byte 13".
QString bytesOf(const DocumentField &f, const QList<int> &at)
{
    QStringList places;
    for (int i : at) {
        const int first = f.firstByte + i * f.byteWidth;
        places << (f.byteWidth == 1 ? QString::number(first) : QStringLiteral("%1 to %2").arg(first).arg(first + f.byteWidth - 1));
    }
    const bool one = places.size() == 1 && f.byteWidth == 1;
    const QString last = places.isEmpty() ? QString() : places.takeLast();
    return (one ? QStringLiteral("byte ") : QStringLiteral("bytes "))
           + (places.isEmpty() ? last : places.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last);
}

// Keeps only the first message, so later reads cannot hide the cause that stopped the document.
void Fields::fail(const QString &field, const QString &what)
{
    if (error_.isEmpty())
        error_ = field + QStringLiteral(": ") + what;
}

// Accepts only a finite integral JSON number within min..max. A value equal to held passes even
// outside that range: with 0..100 and held 120, 120 is accepted. field names the value in the
// message.
std::optional<int> Fields::wholeNumber(const QString &field, const QJsonValue &v, int min, int max,
                                       std::optional<int> held)
{
    const double d = v.toDouble();
    if (!v.isDouble() || !std::isfinite(d) || d != std::trunc(d)) {
        fail(field, holding(v) + QStringLiteral(" is not a whole number"));
        return std::nullopt;
    }
    if ((d < min || d > max) && !(held && d == *held)) {
        fail(field, QStringLiteral("%1 is outside %2..%3").arg(holding(v)).arg(min).arg(max));
        return std::nullopt;
    }
    return static_cast<int>(d);
}

// A missing key or an invalid value records a failure and gives min.
int Fields::number(const QString &key, int min, int max, std::optional<int> held)
{
    if (!ok())
        return min;
    if (!o_.contains(key)) {
        fail(key, QStringLiteral("missing"));
        return min;
    }
    return wholeNumber(key, o_.value(key), min, max, held).value_or(min);
}

// With a count of -1 the list may have any length. held applies to each index separately, and the
// message names the element as key[i]. The first bad element records a failure and empties the
// result.
std::vector<int> Fields::numbers(const QString &key, int count, int min, int max, const std::vector<int> &held)
{
    std::vector<int> out;
    if (!ok())
        return out;
    const QJsonValue v = o_.value(key);
    if (v.isUndefined()) {
        fail(key, QStringLiteral("missing"));
        return out;
    }
    if (!v.isArray() || (count >= 0 && v.toArray().size() != count)) {
        fail(key, count >= 0 ? QStringLiteral("%1 is not a list of %2 numbers").arg(holding(v)).arg(count)
                             : holding(v) + QStringLiteral(" is not a list of numbers"));
        return out;
    }
    const QJsonArray a = v.toArray();
    for (qsizetype i = 0; i < a.size(); ++i) {
        const auto n = wholeNumber(QStringLiteral("%1[%2]").arg(key).arg(i), a.at(i), min, max,
                                   std::size_t(i) < held.size() ? std::optional(held[std::size_t(i)]) : std::nullopt);
        if (!n)
            return {};
        out.push_back(*n);
    }
    return out;
}

// A missing key or a non-string value records a failure; the value's toString is returned either
// way.
QString Fields::text(const QString &key)
{
    if (!ok())
        return {};
    const QJsonValue v = o_.value(key);
    if (v.isUndefined())
        fail(key, QStringLiteral("missing"));
    else if (!v.isString())
        fail(key, holding(v) + QStringLiteral(" is not a text"));
    return v.toString();
}

// Returns the index of the entry the string names, matched with trimmed text. null gives -1
// without a failure only when noneAllowed. A non-string value or an unknown text records a failure
// with the nearest entries as a hint.
int Fields::entry(const QString &key, const QString &caption, const QStringList &entries, bool noneAllowed)
{
    if (!ok())
        return -1;
    const QJsonValue v = o_.value(key);
    if (v.isUndefined()) {
        fail(key, QStringLiteral("missing"));
        return -1;
    }
    if (v.isNull() && noneAllowed)
        return -1;
    const int at = v.isString() ? indexOfEntry(entries, v.toString()) : -1;
    if (at < 0)
        fail(key, QStringLiteral("%1 is not an entry of \"%2\"%3")
                      .arg(holding(v), caption,
                           nearEntriesHint(v.isString() ? v.toString() : QString(), entries, QStringLiteral("entries"),
                                           whereListed_)));
    return at;
}

// Sets bit i for each named entry i: ["b","a"] over entries a, b, c gives 3. A name given twice
// sets its bit once, and an empty list gives 0 without a failure.
std::uint8_t Fields::items(const QString &key, const QString &caption, const QStringList &entries)
{
    if (!ok())
        return 0;
    const QJsonValue v = o_.value(key);
    if (v.isUndefined()) {
        fail(key, QStringLiteral("missing"));
        return 0;
    }
    if (!v.isArray()) {
        fail(key, holding(v) + QStringLiteral(" is not a list of items"));
        return 0;
    }
    const QJsonArray a = v.toArray();
    unsigned mask = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const int at = a.at(i).isString() ? indexOfEntry(entries, a.at(i).toString()) : -1;
        if (at < 0) {
            fail(QStringLiteral("%1[%2]").arg(key).arg(i),
                 QStringLiteral("%1 is not an item of \"%2\"%3")
                     .arg(holding(a.at(i)), caption,
                          nearEntriesHint(a.at(i).toString(), entries, QStringLiteral("items"), whereListed_)));
            return 0;
        }
        mask |= 1u << at;
    }
    return static_cast<std::uint8_t>(mask);
}

// An absent key is not a failure: it yields nullopt, so the field is optional. A present value
// must be a string of exactly count two-digit hex pairs, case-insensitive; extra spaces are
// allowed, so "0A  ff" with a count of 2 gives 0x0A and 0xFF.
std::optional<std::vector<std::uint8_t>> Fields::bytes(const QString &key, int count)
{
    if (!ok() || !o_.contains(key))
        return std::nullopt;
    const QJsonValue v = o_.value(key);
    std::vector<std::uint8_t> out;
    const QStringList pairs = v.toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool good = v.isString() && pairs.size() == count;
    // The loop stops at the first malformed pair; the byte pushed for that pair is discarded along
    // with the rest.
    for (qsizetype i = 0; good && i < pairs.size(); ++i) {
        const QString &pair = pairs.at(i);
        good = pair.size() == 2 && isHexDigit(pair[0]) && isHexDigit(pair[1]);
        out.push_back(static_cast<std::uint8_t>(pair.toUInt(nullptr, 16)));
    }
    if (!good) {
        fail(key, QStringLiteral("%1 is not %2 bytes in hex").arg(holding(v)).arg(count));
        return std::nullopt;
    }
    return out;
}

} // namespace mfd::docs
