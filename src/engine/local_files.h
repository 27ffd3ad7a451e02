#pragma once
// Files from the user's disk, read so that a hostile folder gets nothing: only regular files, a
// link in a folder is not taken for a file of that folder, a special file that never ends (a
// FIFO, a device, /proc) is never waited on or read past its size.

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstddef>
#include <limits>

#include "engine/file_handle.h"
#include "engine/session.h"

namespace mfd {

// The name as the user reads it: UTF-8 where the bytes are valid UTF-8, otherwise Windows-1251,
// the code page of the archives the unit's users make.
QString readableName(const QByteArray &name, bool *utf8 = nullptr);

// The folder's own regular files (no links, no hidden files, no folders or special files), by
// name with letter case ignored, each with its full path in the file system's own bytes.
QList<BatchFile> listRegularFiles(const QString &folder);

enum class FileProblem { None, Missing, NotRegular, TooLarge, Unreadable };

struct FileContent {
    FileProblem problem = FileProblem::None;
    QByteArray data;
    qint64 size = 0; // the file's size, also when it was too large to read
    QString reason;  // what went wrong, for the user
};

enum class Links { Follow, Refuse };

// Opens path without waiting (O_NONBLOCK), checks on the open file that it is a regular one, and
// reads no more than its size. A file larger than limit is not read.
FileContent readRegularFile(const QByteArray &path, Links links,
                            qint64 limit = std::numeric_limits<qint64>::max());

// The same file opened the same way and kept open, to be read a piece at a time no further than
// size, its size when it was opened.
struct OpenedFile {
    FileProblem problem = FileProblem::None;
    FileHandle handle;
    qint64 size = 0;
    QString reason;
};
OpenedFile openRegularFile(const QByteArray &path, Links links);

// Up to n bytes from pos on into out, fewer only where the file ends now.
struct PieceRead {
    std::size_t bytes = 0;
    QString error; // a read that failed, for the user
};
PieceRead readPiece(const FileHandle &file, qint64 pos, char *out, std::size_t n);

} // namespace mfd
