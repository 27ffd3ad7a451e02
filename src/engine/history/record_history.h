#pragma once
// The records kept before a session overwrote them, one document a record, in the user's own data
// folder: $XDG_DATA_HOME/mfd-shell/history, else ~/.local/share/mfd-shell/history. The folder is
// the user's alone (0700) and so is each file (0600), written whole or not at all. A document is
// what `mfd read -o` writes for its record, with the unit's number and disk sizes where the
// session knew them, so `mfd write`, `mfd restore` and the window's restore all take it back.
// Each unit keeps its newest HistoryPerUnit documents; older ones are removed as new ones come.

#include "engine/session/record_keeper.h"
#include "engine/unit/record_documents.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace mfd {

constexpr int HistoryPerUnit = 100;

// The folder the records are kept in, from the environment.
QString historyFolder();

// A unit whose number the session did not know: its records are kept apart, under this word.
inline const QString UnknownUnit = QStringLiteral("unknown");

struct HistoryEntry {
    QDateTime date;      // when the record was kept
    QString unit;        // the unit's number, or UnknownUnit
    QStringList records; // the kinds the document holds: "config"
    QString file;        // its path
};

// A document of one record, as the history keeps them, read from file: a regular file, no link,
// no larger than such a document may be. row is null, with the reason in error, when it is none.
struct KeptDocument {
    const RecordRow *row = nullptr;
    QJsonObject record; // the record's object ("gears", "bytes", ...)
    QJsonObject root;   // the whole document ("date", "unit", ...)
    QString error;
};
KeptDocument readKeptDocument(const QString &file);

class RecordHistory : public RecordKeeper {
public:
    explicit RecordHistory(const QString &folder = historyFolder());
    const QString &folder() const { return folder_; }

    KeepResult keep(const KeptRecord &record) override;

    // Every document kept, newest first; a file there that is no document of ours is left out.
    QList<HistoryEntry> entries() const;

private:
    QString folder_;
};

} // namespace mfd
