/*
 * Closes the owned descriptor and leaves -1, so a repeated reset does nothing.
 */
#include "engine/file_handle.h"

#include <unistd.h>

namespace mfd {

void FileHandle::reset()
{
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
}

} // namespace mfd
