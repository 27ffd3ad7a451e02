#pragma once
// Every record the unit keeps and hands over whole, once: the configuration, the extra coding and
// the gearbox. A row holds the record's words, the frames that read and save it and the states
// they go through, the reply's shape, the bytes the unit keeps for itself, and its document's
// codec. The driver's steps, the trace, the waits' words and every `mfd` command that reads or
// writes records loop over this table; a new record is a row, its codec and its page.

#include "engine/unit/document_fields.h"
#include "engine/unit/protocol.h"
#include "engine/unit/records.h"
#include "engine/unit/states.h"

#include <QJsonObject>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

namespace mfd {

// A record's bytes as the unit holds them (the reply without its leading bytes).
using RecordBytes = std::vector<std::uint8_t>;

// The largest record, which the request's transfer buffer holds.
constexpr std::size_t RecordMax = ConfigRecordSize;

// How the bytes the unit keeps for itself reach a save.
enum class KeptBy {
    Nothing, // the record is the user's whole
    // The front end builds the record on the one last received or saved; a save before any read
    // of the session reads first and takes the kept bytes from the unit.
    FrontEnd,
    // The engine puts in the unit's bytes as the frame leaves, read first when the session has
    // not read them yet: whatever the front end gave there never goes out.
    Engine,
};

// A document's record turned back into the bytes to save, or why it cannot be.
struct RecordFromDocument {
    std::optional<RecordBytes> bytes;
    QString error;
};

struct RecordRow {
    Record record;
    const char *kind;      // the document's kind and `mfd`'s word for it: "config"
    const char *words;     // what a wait for it awaits: "the configuration record"
    const char *traceName; // the wire trace's name for its reply: "config record"
    const char *unsent;    // the window's "The unit did not send its ...": "configuration"
    std::uint8_t readCode;
    State readState;   // the request's state; its frame goes out and replyState follows
    State replyState;  // waits for the reply, then raises recordReceived
    std::uint8_t saveCode;
    State saveState;
    // Waits for the save's own read: made when the session has not read the record and needs
    // the unit's kept bytes, or the record itself to keep before it is overwritten.
    State readBeforeSave;
    ReplyShape reply;
    std::size_t size; // bytes of the record: the reply's, less those dropped
    KeptBy keptBy;
    std::size_t keptFirst; // the bytes the unit keeps: keptCount from keptFirst
    std::size_t keptCount;
    // The save frame's payload for the record's bytes.
    std::vector<std::uint8_t> (*savePayload)(std::span<const std::uint8_t> bytes);
    // The document's record object ("gears", "bytes", ...), and back: previous is the record a
    // KeptBy::FrontEnd record builds on.
    QJsonObject (*toDocument)(std::span<const std::uint8_t> bytes);
    RecordFromDocument (*fromDocument)(const QJsonObject &o, std::span<const std::uint8_t> previous);
    // The fields of its document, in the page's order, "bytes" last.
    const QList<docs::DocumentField> &(*documentFields)();
};

namespace records {
std::vector<std::uint8_t> asIs(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> gearsThenZero(std::span<const std::uint8_t> bytes);
QJsonObject configToDocument(std::span<const std::uint8_t> bytes);
QJsonObject extraToDocument(std::span<const std::uint8_t> bytes);
QJsonObject gearboxToDocument(std::span<const std::uint8_t> bytes);
RecordFromDocument configFromDocument(const QJsonObject &o, std::span<const std::uint8_t> previous);
RecordFromDocument extraFromDocument(const QJsonObject &o, std::span<const std::uint8_t> previous);
RecordFromDocument gearboxFromDocument(const QJsonObject &o, std::span<const std::uint8_t> previous);
const QList<docs::DocumentField> &configFields();
const QList<docs::DocumentField> &extraFields();
const QList<docs::DocumentField> &gearboxFields();
} // namespace records

// In the order a backup holds them and `mfd` writes them.
inline constexpr RecordRow RecordRows[] = {
    {Record::Config, "config", "the configuration record", "config record", "configuration", code::ReadConfig,
     // Read Config shares its state with the commands the configuration record answers.
     State::ConfigCommand, State::ConfigReply, code::SaveConfig, State::SaveConfig, State::ConfigBeforeSave,
     reply::Config, ConfigRecordSize, KeptBy::FrontEnd, 19, 1, records::asIs, records::configToDocument,
     records::configFromDocument, records::configFields},
    {Record::ExtraCoding, "extra", "the extra coding record", "extra coding record", "extra coding",
     code::ReadExtraCoding, State::ReadExtraCoding, State::ExtraCodingReply, code::SaveExtraCoding,
     State::SaveExtraCoding, State::ExtraCodingBeforeSave, reply::ExtraCoding, ExtraCodingSize, KeptBy::Engine, 5, 2,
     records::asIs, records::extraToDocument, records::extraFromDocument, records::extraFields},
    {Record::Gearbox, "gearbox", "the gearbox record", "gearbox record", "gearbox record", code::ReadGearbox,
     State::ReadGearbox, State::GearboxReply, code::SaveGearbox, State::SaveGearbox, State::GearboxBeforeSave, reply::Gearbox,
     6, KeptBy::Nothing, 0, 0, records::gearsThenZero, records::gearboxToDocument, records::gearboxFromDocument,
     records::gearboxFields},
};
constexpr std::size_t RecordCount = std::size(RecordRows);

constexpr const RecordRow &recordRow(Record record)
{
    for (const RecordRow &row : RecordRows)
        if (row.record == record)
            return row;
    throw std::invalid_argument("no row for this record");
}
// The row a state waits for the reply of (a read's, or a save's own read), or nullptr.
const RecordRow *recordAwaitedIn(State state);
// The row of `mfd`'s word ("gearbox"), or nullptr.
const RecordRow *recordNamed(QStringView kind);
// The records' words, in the table's order: "config", "extra", "gearbox".
QStringList recordKinds();

// A record's bytes as its fixed-size array (config::Record, extra::Record, gearbox::Record).
template <class Array>
Array asRecord(std::span<const std::uint8_t> bytes)
{
    Array a{};
    for (std::size_t i = 0; i < a.size() && i < bytes.size(); ++i)
        a[i] = bytes[i];
    return a;
}

// A row's index in the table, for arrays kept per record.
constexpr std::size_t recordIndex(Record record)
{
    for (std::size_t i = 0; i < RecordCount; ++i)
        if (RecordRows[i].record == record)
            return i;
    throw std::invalid_argument("no row for this record");
}

} // namespace mfd
