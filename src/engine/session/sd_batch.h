#pragma once
// The SD folder upload, states 30 to 47: every file of the file list, one after the other, as a
// start frame with the unit-side path, data frames of at most 250 bytes each acknowledged with
// its checksum, and an end frame.

#include "engine/session/transfer_steps.h"

namespace mfd {

// Status panel 1 after the last file of a batch.
QString sdBatchOutcome(int failed, int total);

// The files come from the front end's SD batch source as the batch starts (each with its full
// path, so that a folder opened during the batch changes nothing).
void registerSdSteps(SessionDriver &driver);

} // namespace mfd
