#pragma once
// Paths on the unit's SD card: which names and folders a FAT card in the unit's code page can hold,
// and the bytes a file's path goes out as in its start frame. Both the upload's steps and a front
// end checking its folder before a session use them.

#include <QByteArray>
#include <QString>
#include <optional>

namespace mfd {

// The unit path of a file (the folder field's text and the file's name) and its start frame's
// path bytes, or why the card cannot take the file under that name. name is the file's name as the
// user reads it, nameBytes its bytes on the PC: UTF-8 when utf8Name, else Windows-1251 bytes from
// an archive, which go as they are.
struct SdTarget {
    QString devicePath; // as the user reads it
    std::optional<QByteArray> pathBytes;
    QString refusal;
};
SdTarget sdTarget(const QString &sdFolder, const QString &name, const QByteArray &nameBytes, bool utf8Name);

// Why the card's folder cannot take files (characters the card or its code page cannot hold, a
// "." or ".." part), if it cannot.
std::optional<QString> sdFolderRefusal(const QString &sdFolder);

} // namespace mfd
