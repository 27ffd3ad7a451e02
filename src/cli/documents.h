#pragma once
// Documents on the user's disk: read as an upload's files are, saved whole or not at all, or
// printed.

#include "cli/options.h"
#include "engine/unit/record_documents.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace mfd::cli {

using docs::DocumentMax;

// The document at path, or nothing with status set (the reason told).
std::optional<docs::Document> loadDocument(const QString &path, int *status);

// The file a document will be saved to, checked before the unit is asked for anything.
bool outputAcceptable(const QString &file);

// A document of kind with body: saved to -o FILE, printed as JSON (--json, -o -, a backup), or
// in words, one field a line.
int saveOrPrint(const Options &o, const QString &kind, const QJsonObject &body);

} // namespace mfd::cli
