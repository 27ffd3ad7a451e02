#pragma once
// The SD file under way is held by the platform layer's file handle.

#include "platform/file_handle.h"
