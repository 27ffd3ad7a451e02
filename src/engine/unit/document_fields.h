#pragma once
// Reading a document's fields for the record and gamma documents: each reader checks one field
// and keeps the first fault, so a document is checked whole before anything is built from it.

#include <QJsonObject>
#include <QList>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace mfd::docs {

// What a field holds, as a message quotes it: a text in single quotes, anything else as JSON.
QString holding(const QJsonValue &v);

// A key that an object of json (valid JSON) holds more than once, named with the keys of the
// objects around it ("gearbox: the key 'gears' is given twice"), which Qt would silently take
// the last of.
std::optional<QString> repeatedKey(const QByteArray &json);

// The bytes as a document writes them: two hex digits each, one blank between.
QString hexBytes(const std::uint8_t *bytes, std::size_t count);

// One field of a record's document: what its reader checks, and what `mfd help KIND` lists.
struct DocumentField {
    enum class Type {
        Number,  // a whole number in min..max
        Numbers, // count whole numbers, each in min..max
        Entry,   // the text of one of entries
        Items,   // a list of the checked ones of entries
        Bytes,   // the record's count bytes in hex
    };
    QString key{};
    Type type = Type::Number;
    QString caption{}; // the page's caption of a list, which messages name; for bytes, what only they hold
    int min = 0;
    int max = 0;
    int count = 0;
    QStringList entries{};
    bool noneAllowed = false; // an entry: null reads as none, as the page shows a value no entry has
    // Where the record keeps it, for messages: byteWidth bytes from firstByte (each of a list of
    // numbers in turn); -1 for "bytes" itself.
    int firstByte = -1;
    int byteWidth = 1;
};

// The bytes of a record that hold the items at (indexes into a field's list of numbers, or {0}
// for one value): "byte 18", "bytes 0 to 3", "bytes 0 and 5".
QString bytesOf(const DocumentField &f, const QList<int> &at);

// A value of a document as a message shows it: texts in double quotes as JSON writes them,
// lists in brackets.
QString shownValue(const QJsonValue &v);

class Fields {
public:
    // whereListed: where a user finds a list's entries ("mfd help extra"), for a wrong one.
    explicit Fields(const QJsonObject &o, const QString &whereListed = QString()) : o_(o), whereListed_(whereListed) {}

    bool ok() const { return error_.isEmpty(); }
    const QString &error() const { return error_; }
    // Keeps the first fault only.
    void fail(const QString &field, const QString &what);

    // After a fault every reader returns its default and checks nothing more.
    // A number outside min..max is taken only where it is held: what the record's "bytes" beside
    // it hold, the unit's own value shown as it is.
    int number(const QString &key, int min, int max, std::optional<int> held = std::nullopt);
    // Exactly count whole numbers (any count when count is negative), each in min..max or the one
    // held at its place.
    std::vector<int> numbers(const QString &key, int count, int min, int max, const std::vector<int> &held = {});
    QString text(const QString &key);
    // An entry of a list by its text, blanks around it not counted. With noneAllowed, null reads
    // as -1: the page shows no entry.
    int entry(const QString &key, const QString &caption, const QStringList &entries, bool noneAllowed);
    // The checked items of a check list, as its bit mask (item i is bit i).
    std::uint8_t items(const QString &key, const QString &caption, const QStringList &entries);
    // count bytes in hex when the field is there; nothing, and no fault, when it is not.
    std::optional<std::vector<std::uint8_t>> bytes(const QString &key, int count);

    // The same, by a field's description.
    int number(const DocumentField &f, std::optional<int> held = std::nullopt)
    {
        return number(f.key, f.min, f.max, held);
    }
    std::vector<int> numbers(const DocumentField &f, const std::vector<int> &held = {})
    {
        return numbers(f.key, f.count, f.min, f.max, held);
    }
    int entry(const DocumentField &f) { return entry(f.key, f.caption, f.entries, f.noneAllowed); }
    std::uint8_t items(const DocumentField &f) { return items(f.key, f.caption, f.entries); }
    std::optional<std::vector<std::uint8_t>> bytes(const DocumentField &f) { return bytes(f.key, f.count); }

private:
    std::optional<int> wholeNumber(const QString &field, const QJsonValue &v, int min, int max, std::optional<int> held);

    const QJsonObject &o_;
    QString whereListed_;
    QString error_;
};

} // namespace mfd::docs
