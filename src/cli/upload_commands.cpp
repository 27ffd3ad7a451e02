// `mfd upload-sd` and `upload-image`: files to the card and images to the flash disks, each
// summed up when it ends however it ends.
#include "cli/help.h"
#include "cli/job.h"
#include "cli/output.h"
#include "cli/tool_commands.h"
#include "engine/base/plain_text.h"
#include "engine/session/image_upload.h"
#include "engine/session/local_files.h"
#include "engine/unit/card_paths.h"
#include "platform/user_files.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

namespace mfd::cli {

namespace {

// What an upload did, said when it ends however it ends: files, bytes, time and rate on
// standard output, and with --json each file with its outcome.
int summarizeUpload(const CliView &v, int batchFiles, const QStringList &notStarted, int status)
{
    if (v.files.isEmpty() && notStarted.isEmpty())
        return status;
    // Why a file was not written, unless the session has said it already as an error.
    for (const CliView::FileOutcome &f : v.files)
        if (f.written && !*f.written && !f.reason.isEmpty() && !v.errors.contains(f.reason))
            printErr(f.name + QStringLiteral(": ") + f.reason);
    const qint64 ms = v.transferMs();
    const qint64 bytes = v.bytesAcknowledged();
    const qint64 rate = ms > 0 ? bytes * 1000 / ms : 0;
    QJsonArray files;
    for (const CliView::FileOutcome &f : v.files) {
        QJsonObject file{{QStringLiteral("name"), f.name},
                         {QStringLiteral("size"), f.size},
                         {QStringLiteral("acknowledged"), f.acknowledged},
                         {QStringLiteral("outcome"), !f.written ? QStringLiteral("interrupted")
                                                     : *f.written ? QStringLiteral("written")
                                                                  : QStringLiteral("failed")}};
        if (f.written && !*f.written)
            file[QStringLiteral("reason")] = f.reason;
        files.append(file);
    }
    for (const QString &name : notStarted)
        files.append(QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("outcome"), QStringLiteral("not started")}});
    jsonReport()[QStringLiteral("files")] = files;
    jsonReport()[QStringLiteral("bytes")] = bytes;
    jsonReport()[QStringLiteral("seconds")] = double(ms) / 1000.0;
    jsonReport()[QStringLiteral("bytesPerSecond")] = rate;
    textResult(QStringLiteral("%1 of %2 files written, %3 bytes in %4 s, %5 B/s\n")
                     .arg(v.written.size())
                     .arg(batchFiles)
                     .arg(bytes)
                     .arg(double(ms) / 1000.0, 0, 'f', 1)
                     .arg(rate));
    return status;
}

} // namespace

int uploadSdCommand(const Options &o, const QStringList &words)
{
    const QString &folder = words[0];
    if (!QFileInfo(folder).isDir())
        return badCommandLine(QStringLiteral("%1 is not a folder").arg(folder));
    if (const auto bad = sdFolderRefusal(o.to))
        return badCommandLine(QStringLiteral("--to %1: %2; nothing was sent").arg(quotedValue(o.to), *bad));
    const QList<BatchFile> files = listRegularFiles(folder);
    if (files.isEmpty())
        return badCommandLine(QStringLiteral("%1 holds no regular file to upload").arg(folder));
    Job job(o);
    qint64 batchBytes = 0;
    for (const BatchFile &f : files)
        batchBytes += QFileInfo(QFile::decodeName(f.localPath)).size();
    job.view().setBatch(int(files.size()), batchBytes);
    const auto notStarted = [&] {
        QStringList names;
        const CliView &v = job.view();
        for (const BatchFile &f : files) {
            const QString name = sdTarget(o.to, f.shownName, f.rawName, f.utf8Name).devicePath;
            // The file under way goes by the name its status text starts with, the others by their path on the card.
            const CliView::FileOutcome *now = v.underWay();
            const bool underWay = now && (now->name == f.shownName || now->name == name);
            if (!v.written.contains(name) && !v.failed.contains(name) && !underWay)
                names << name;
        }
        return names;
    };
    const int status = job.run([&](PortSession &u) {
        const int status = u.run([&](UnitSession &unit) { unit.uploadSd(o.to, files); });
        if (status != Ok)
            return status;
        return job.view().failed.isEmpty() ? int(Ok) : int(TransferFailed);
    });
    return summarizeUpload(job.view(), int(files.size()), notStarted(), status);
}

int uploadImageCommand(const Options &o, const QStringList &words)
{
    const QString &file = words[0];
    if (!o.disk || *o.disk < 0 || *o.disk > 3)
        return badCommandLine(QStringLiteral("upload-image needs --disk 0..3"));
    // A missing image is told as any missing file is; a folder or a device is no image at all.
    const OpenedFile image = openRegularFile(QFile::encodeName(file), Links::Follow);
    if (image.problem == FileProblem::Missing || image.problem == FileProblem::Unreadable) {
        printErr(QStringLiteral("cannot read %1: %2").arg(file, image.reason));
        return Failed;
    }
    if (image.problem != FileProblem::None)
        return badCommandLine(QStringLiteral("%1 is not a regular file").arg(file));
    Job job(o);
    job.overwrites = imageOverwrites(*o.disk);
    job.view().setBatch(1, QFileInfo(file).size());
    jsonReport()[QStringLiteral("disk")] = *o.disk;
    const int status = job.run([&](PortSession &u) {
        const int status = u.run([&](UnitSession &unit) { unit.uploadImage(file, *o.disk); });
        if (status != Ok)
            return status;
        return job.view().failed.isEmpty() && job.view().errors.isEmpty() ? int(Ok) : int(TransferFailed);
    });
    return summarizeUpload(job.view(), 1, {}, status);
}

} // namespace mfd::cli
