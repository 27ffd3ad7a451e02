#pragma once
// How far an upload has got, as the engine tells it when the upload is stopped (a click that
// would abandon it, a signal, a port that went away) or asked about before it is: one account,
// in one wording, for the window and the command line alike.

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace mfd {

struct UploadProgress {
    enum Kind { SdBatch, Image };
    Kind kind = Image;
    // The file under way, by the name its status text gives it; empty between two files of a
    // batch (the last one ended, the next not begun).
    QString file;
    qint64 acknowledged = 0; // bytes of it the unit acknowledged with the right checksum
    qint64 size = 0;
    int disk = 0; // an image's flash disk
    // A batch's files by their path on the card.
    QStringList written, notWritten, notStarted;
    int batchFiles = 0;
};

// What was done and what not, a line each: "big.bin: the unit acknowledged 4096 of 400000 bytes;
// it is not written whole", "written: /a.bin", "not written: ...", "not started: ...",
// "disk 1 holds part of the image".
QStringList stoppedLines(const UploadProgress &progress);

// The upload in a few words, for a question about stopping it: "the image upload of sys.imz to
// disk 0 (4096 of 400000 bytes acknowledged)".
QString uploadUnderWayText(const UploadProgress &progress);

// What a front end says before an action that would stop the upload under way.
QString stopUploadText(const UploadProgress &progress, const QString &action);

// What a front end says before an action that overwrites something the unit keeps: "this
// overwrites the service records on the unit at /dev/ttyUSB0".
QString overwriteText(const QString &what, const QString &port);

// What an image upload to a flash disk overwrites.
QString imageOverwrites(int disk);

// Asked before a record's save when the session has not read that record from the unit.
QString notReadQuestion();

} // namespace mfd
