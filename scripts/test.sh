#!/usr/bin/env bash
# Builds everything and runs every test: the Release build runs the whole suite,
# with the Windows build (cross-built with it) under Wine; a second build with
# AddressSanitizer and UndefinedBehaviorSanitizer runs the unit tests.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/bootstrap.sh"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
jobs=$(nproc)
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZYNTAR_WINDOWS_BUILD="$top/build-win" >/dev/null
cmake --build "$top/build" -j "$jobs"
# The Windows program with the stand-in translated by this build's translator.
bash "$top/scripts/build-windows.sh" --exe "$top/build/tools/standin/standin.exe" \
  --translator "$top/build/tools/translate/translate" "$top/build-win"
ctest --test-dir "$top/build" --output-on-failure -j "$jobs"
cmake -S "$top" -B "$top/build-san" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZYNTAR_SANITIZE=ON >/dev/null
cmake --build "$top/build-san" -j "$jobs"
ctest --test-dir "$top/build-san" --output-on-failure -j "$jobs" -L unit
