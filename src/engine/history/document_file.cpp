/*
 * Reads a named file through readRegularFile, turns each problem into a DocumentProblem with a
 * message that names the path, and parses what was read.
 */
#include "engine/history/document_file.h"
#include "engine/session/local_files.h"

#include <QFile>

namespace mfd {

DocumentFile readDocumentFile(const QString &path, Links links, qint64 limit)
{
    const FileContent content = readRegularFile(QFile::encodeName(path), links, limit);
    switch (content.problem) {
    case FileProblem::None:
        break;
    case FileProblem::Missing:
        return {DocumentProblem::Missing, {}, QStringLiteral("cannot read %1: %2").arg(path, content.reason)};
    case FileProblem::Unreadable:
        return {DocumentProblem::Unreadable, {}, QStringLiteral("cannot read %1: %2").arg(path, content.reason)};
    case FileProblem::NotRegular:
        return {DocumentProblem::NotRegular, {}, QStringLiteral("%1 is %2").arg(path, content.reason)};
    // The size is the one that was found, and the limit is the one passed in: docs::DocumentMax
    // unless the caller gave another.
    case FileProblem::TooLarge:
        return {DocumentProblem::TooLarge, {},
                QStringLiteral("%1 is %2 bytes, larger than a document may be (%3 bytes)")
                    .arg(path, QString::number(content.size), QString::number(limit))};
    }
    docs::Document d = docs::parseDocument(content.data);
    // A parse error carries its own detail from docs, and the path goes before it.
    if (!d.error.isEmpty())
        return {DocumentProblem::NotDocument, {}, QStringLiteral("%1: %2").arg(path, d.error)};
    return {DocumentProblem::None, d, QString()};
}

} // namespace mfd
