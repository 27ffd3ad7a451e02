#pragma once
// The SD folder upload, states 30 to 47: every file of the file list, one after the other, as a
// start frame with the unit-side path, data frames of at most 250 bytes each acknowledged with
// its checksum, and an end frame.

#include "engine/session/transfer_steps.h"

namespace mfd {

// Status panel 1 after the last file of a batch.
QString sdBatchOutcome(int failed, int total);

// The unit path of a file (the folder field's text and the file's name) and its start frame's
// path bytes, or why the card cannot take the file under that name.
struct SdTarget {
    QString devicePath; // as the user reads it
    std::optional<QByteArray> pathBytes;
    QString refusal;
};
SdTarget sdTarget(const QString &sdFolder, const BatchFile &file);

// Why the card's folder cannot take files (characters the card or its code page cannot hold, a
// "." or ".." part), if it cannot.
std::optional<QString> sdFolderRefusal(const QString &sdFolder);

// The files come from the front end's SD batch source as the batch starts (each with its full
// path, so that a folder opened during the batch changes nothing).
void registerSdSteps(SessionDriver &driver);

} // namespace mfd
