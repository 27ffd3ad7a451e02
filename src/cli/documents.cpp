/*
 * Loads a document from the user's disk for a command, checks an output file before the unit is
 * asked for anything, and saves or shows a finished document. loadDocument turns each problem
 * readDocumentFile reports into a message and an exit status. outputAcceptable and saveOrPrint
 * share one rule: an empty output or "-" means standard output, so only other names are checked or
 * written. saveOrPrint replaces the file whole through replaceUserFile, prints the document as
 * JSON, or prints the record's fields as "key: value" lines.
 */
#include "cli/documents.h"
#include "cli/output.h"
#include "cli/port_session.h"
#include "engine/history/document_file.h"
#include "platform/user_files.h"

#include <QFile>
#include <QJsonArray>

namespace mfd::cli {

// A file mfd cannot read fails (1); one that is no document it may take is a bad command line (2).
std::optional<docs::Document> loadDocument(const QString &path, int *status)
{
    const DocumentFile read = readDocumentFile(path);
    // Each problem but None prints the reader's error and sets *status, then falls through to the
    // nullopt return below.
    switch (read.problem) {
    case DocumentProblem::None:
        return read.document;
    case DocumentProblem::Missing:
    case DocumentProblem::Unreadable:
        printErr(read.error);
        *status = Failed;
        break;
    case DocumentProblem::NotRegular:
    case DocumentProblem::TooLarge:
        // These two add "; nothing was sent" so the user knows the unit was not touched.
        printErr(read.error + QStringLiteral("; nothing was sent"));
        *status = BadCommandLine;
        break;
    case DocumentProblem::NotDocument:
        printErr(read.error);
        *status = BadCommandLine;
        break;
    }
    return std::nullopt;
}

bool outputAcceptable(const QString &file)
{
    // Standard output needs no check.
    if (file.isEmpty() || file == QLatin1String("-"))
        return true;
    const QString why = whyNotReplaceable(file);
    if (!why.isEmpty())
        printErr(QStringLiteral("cannot write %1: %2").arg(file, why));
    // The reason is printed once, and the file is accepted only when whyNotReplaceable gave none.
    return why.isEmpty();
}

int saveOrPrint(const Options &o, const QString &kind, const QJsonObject &body)
{
    if (o.dryRun)
        return Ok; // no unit was read: there is nothing to save or show
    const QByteArray doc = docs::writeDocument(kind, body);
    if (!o.output.isEmpty() && o.output != QLatin1String("-")) {
        QString why;
        if (!replaceUserFile(o.output, doc, &why)) {
            printErr(QStringLiteral("cannot write %1: %2").arg(o.output, why));
            return Failed;
        }
        return Ok;
    }
    // "-" ends here too, so it prints the same JSON as --json; a backup is always JSON, never
    // words.
    if (o.json || kind == QLatin1String("backup") || o.output == QLatin1String("-")) {
        printJson(doc);
        return Ok;
    }
    // In words, one field a line.
    const QJsonObject record = body[kind].toObject();
    for (auto it = record.begin(); it != record.end(); ++it) {
        if (it.key() == QLatin1String("bytes"))
            continue;
        const QJsonValue v = it.value();
        QString shown;
        if (v.isArray()) {
            QStringList items;
            for (const QJsonValue &x : v.toArray())
                items << (x.isString() ? x.toString() : QString::number(x.toDouble()));
            shown = items.join(QStringLiteral(", "));
        } else {
            shown = v.isString() ? v.toString() : QString::number(v.toDouble());
        }
        printOut(QStringLiteral("%1: %2\n").arg(it.key(), shown));
    }
    return Ok;
}

} // namespace mfd::cli
