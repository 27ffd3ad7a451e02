#!/usr/bin/env bash
# Builds the portable platform variant (src/platform on Qt alone, -DMFD_PORTABLE_PLATFORM=ON) into
# build-portable/ and runs the whole suite there; a test of what only the Linux implementation
# does skips, naming what the portable build lacks. Without debug information, to keep the
# second build short.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
cd "$root"
if [ ! -f build-portable/CMakeCache.txt ]; then
  cmake -S . -B build-portable -G Ninja -DCMAKE_BUILD_TYPE=Release -DMFD_PORTABLE_PLATFORM=ON
fi
cmake --build build-portable -j"$(nproc)"
cd build-portable
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2 "$@"
