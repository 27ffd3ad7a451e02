#include "cli/documents.h"
#include "cli/output.h"
#include "cli/port_session.h"
#include "platform/user_files.h"

#include <QFile>
#include <QJsonArray>

namespace mfd::cli {

// A regular file only, opened without waiting (a FIFO would hang the tool, /dev/zero would fill
// its memory), and no larger than DocumentMax.
std::optional<docs::Document> loadDocument(const QString &path, int *status)
{
    const FileContent content = readRegularFile(QFile::encodeName(path), Links::Follow, DocumentMax);
    switch (content.problem) {
    case FileProblem::None:
        break;
    case FileProblem::Missing:
    case FileProblem::Unreadable:
        printErr(QStringLiteral("cannot read %1: %2").arg(path, content.reason));
        *status = Failed;
        return std::nullopt;
    case FileProblem::NotRegular:
        printErr(QStringLiteral("%1 is %2; nothing was sent").arg(path, content.reason));
        *status = BadCommandLine;
        return std::nullopt;
    case FileProblem::TooLarge:
        printErr(QStringLiteral("%1 is %2 bytes, larger than a document may be (%3 bytes); nothing was sent")
                     .arg(path)
                     .arg(content.size)
                     .arg(DocumentMax));
        *status = BadCommandLine;
        return std::nullopt;
    }
    docs::Document d = docs::parseDocument(content.data);
    if (!d.error.isEmpty()) {
        printErr(QStringLiteral("%1: %2").arg(path, d.error));
        *status = BadCommandLine;
        return std::nullopt;
    }
    return d;
}

bool outputAcceptable(const QString &file)
{
    if (file.isEmpty() || file == QLatin1String("-"))
        return true;
    const QString why = whyNotReplaceable(file);
    if (!why.isEmpty())
        printErr(QStringLiteral("cannot write %1: %2").arg(file, why));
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
