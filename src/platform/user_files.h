#pragma once
// Files from the user's disk, opened so that a hostile folder gets nothing: only regular files, a
// link in a folder is not taken for a file of that folder, a special file that never ends (a
// FIFO, a device, /proc) is never waited on or read past its size. Documents the tools save
// replace their file whole, never writing through a name planted in its place.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <cstddef>

#include "platform/file_handle.h"

namespace mfd {

enum class FileProblem { None, Missing, NotRegular, TooLarge, Unreadable };

enum class Links { Follow, Refuse };

// path opened without waiting and checked on the open file to be a regular one, kept open to be
// read a piece at a time no further than size, its size when it was opened.
struct OpenedFile {
    FileProblem problem = FileProblem::None;
    FileHandle handle;
    qint64 size = 0;
    QString reason; // what went wrong, for the user
};
OpenedFile openRegularFile(const QByteArray &path, Links links);

// Up to n bytes from pos on into out, fewer only where the file ends now.
struct PieceRead {
    std::size_t bytes = 0;
    QString error; // a read that failed, for the user
};
PieceRead readPiece(const FileHandle &file, qint64 pos, char *out, std::size_t n);

// The names, in the file system's own bytes, of the folder's own regular files: no links, no
// hidden files, no folders or special files. In the order the folder gives them.
QList<QByteArray> ownRegularFiles(const QString &folder);

// Who may read a file the tools write: whoever the user's umask lets, or the user alone (0600,
// whatever the umask), for what keeps a unit's records.
enum class FileAccess { ByUmask, Private };

// Replaces the file at path with content whole (a fresh file beside it, renamed over the name),
// refusing a name that is a link, a folder or a special file. False, with the reason in error,
// when nothing was written.
bool replaceUserFile(const QString &path, QByteArrayView content, QString *error = nullptr,
                     FileAccess access = FileAccess::ByUmask);
// Makes path a folder of the user's alone (0700), with the folders missing on the way; one
// already there must be the user's own folder, not a link. Empty, or why not.
QString makePrivateFolder(const QString &path);
// Why replaceUserFile would refuse path as it is now, or empty: for a check before the work whose
// result it will hold.
QString whyNotReplaceable(const QString &path);

} // namespace mfd
