/*
 * Words an upload's progress three ways: as a stop report, as a question before stopping it, and
 * as overwrite and not-read questions.
 */
#include "engine/session/upload_progress.h"

namespace mfd {

QStringList stoppedLines(const UploadProgress &p)
{
    QStringList lines;
    // A line appears only when it has something to say, so a batch stopped between files gives no
    // line for a file under way.
    if (!p.file.isEmpty())
        lines << QStringLiteral("%1: the unit acknowledged %2 of %3 bytes; it is not written whole")
                     .arg(p.file)
                     .arg(p.acknowledged)
                     .arg(p.size);
    if (!p.written.isEmpty())
        lines << QStringLiteral("written: %1").arg(p.written.join(QStringLiteral(", ")));
    if (!p.notWritten.isEmpty())
        lines << QStringLiteral("not written: %1").arg(p.notWritten.join(QStringLiteral(", ")));
    if (!p.notStarted.isEmpty())
        lines << QStringLiteral("not started: %1").arg(p.notStarted.join(QStringLiteral(", ")));
    if (p.kind == UploadProgress::Image && !p.file.isEmpty())
        lines << QStringLiteral("disk %1 holds part of the image").arg(p.disk);
    return lines;
}

QString uploadUnderWayText(const UploadProgress &p)
{
    const QString bytes = QStringLiteral("%1 of %2 bytes acknowledged").arg(p.acknowledged).arg(p.size);
    if (p.kind == UploadProgress::Image)
        return QStringLiteral("the image upload of %1 to disk %2 (%3)").arg(p.file).arg(p.disk).arg(bytes);
    // Files that have already ended count as done, and the file under way is the next one: 2
    // written and 1 not written in a batch of 5 gives "file 4 of 5".
    const int done = int(p.written.size() + p.notWritten.size());
    if (p.file.isEmpty())
        return QStringLiteral("the SD upload (%1 of %2 files done)").arg(done).arg(p.batchFiles);
    return QStringLiteral("the SD upload, file %1 of %2, %3 (%4)").arg(done + 1).arg(p.batchFiles).arg(p.file, bytes);
}

QString stopUploadText(const UploadProgress &p, const QString &action)
{
    QString under = uploadUnderWayText(p);
    // uploadUnderWayText always begins with "the", so the first character exists and becomes "T".
    under[0] = under[0].toUpper();
    return QStringLiteral("%1 is under way.\n\"%2\" would stop it once the unit has answered the frame under way.")
        .arg(under, action);
}

QString overwriteText(const QString &what, const QString &port)
{
    return QStringLiteral("this overwrites %1 on the unit at %2").arg(what, port);
}

QString imageOverwrites(int disk) { return QStringLiteral("flash disk %1").arg(disk); }

QString notReadQuestion() { return QStringLiteral("The page shows values not read from this unit: write them?"); }

} // namespace mfd
