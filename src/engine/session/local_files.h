#pragma once
// Files from the user's disk, read so that a hostile folder gets nothing: only regular files, a
// link in a folder is not taken for a file of that folder, a special file that never ends (a
// FIFO, a device, /proc) is never waited on or read past its size. The platform layer opens them;
// openRegularFile and readPiece come from there.

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstddef>
#include <limits>

#include "platform/user_files.h"

namespace mfd {

// A file of an SD batch, fixed when the batch starts: later folder changes do not move it.
struct BatchFile {
    QByteArray localPath; // as the file system spells it, any encoding
    QString shownName;    // the name as the user reads it
    QByteArray rawName;   // the name's bytes on the PC
    bool utf8Name = true; // false: a name from another system, taken as Windows-1251 bytes
};

// The name as the user reads it: UTF-8 where the bytes are valid UTF-8, otherwise Windows-1251,
// the code page of the archives the unit's users make.
QString readableName(const QByteArray &name, bool *utf8 = nullptr);

// The folder's own regular files (no links, no hidden files, no folders or special files), by
// name with letter case ignored, each with its full path in the file system's own bytes.
QList<BatchFile> listRegularFiles(const QString &folder);

struct FileContent {
    FileProblem problem = FileProblem::None;
    QByteArray data;
    qint64 size = 0; // the file's size, also when it was too large to read
    QString reason;  // what went wrong, for the user
};

// Opens path without waiting (O_NONBLOCK), checks on the open file that it is a regular one, and
// reads no more than its size. A file larger than limit is not read.
FileContent readRegularFile(const QByteArray &path, Links links,
                            qint64 limit = std::numeric_limits<qint64>::max());

} // namespace mfd
