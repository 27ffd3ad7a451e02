#pragma once
// The flash disk image upload, states 240 to 247: a start frame naming the disk, then the file
// in blocks of exactly 1024 bytes, each acknowledged with its checksum before the next.

#include "engine/session/transfer_steps.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace mfd {

void registerImageSteps(SessionDriver &driver);

// Why an image would be refused before anything is sent (not a regular file, unreadable, larger
// than its disk as the unit gave it, empty), in the words the upload uses; nothing for a file
// that may be sent, or that does not exist yet (the upload waits for it).
std::optional<QString> imageRefusal(const QString &path, int disk, const std::optional<std::array<std::uint8_t, 4>> &diskMb);

} // namespace mfd
