#!/usr/bin/env bash
# Builds everything and runs every test: the Release build runs the whole suite,
# the Windows build (cross-built with it) under Wine, the browser build in node
# and headless Chromium, the fuzz targets run for a bounded time each, and a
# build with AddressSanitizer and UndefinedBehaviorSanitizer runs the unit
# tests, the DOS test programs and the stand-in's unattended run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
# Each stage's time, printed as it ends, and all of them together before the
# last stage, whose time its ctest gives last (so that ctest's summary closes
# the output).
stages=() stage_name="" stage_start=$SECONDS
stage() {
    if [ -n "$stage_name" ]; then
        stages+=("$(printf '%5d s  %s' $((SECONDS - stage_start)) "$stage_name")")
        echo "test.sh: $stage_name took $((SECONDS - stage_start)) s"
    fi
    stage_name=$1 stage_start=$SECONDS
}
stage "installing packages"
# Every package the run needs, the Windows cross-build's, Wine's and the
# browser build's included, before anything is configured: the Release
# build's Windows tests find MinGW at configure time.
bash "$top/scripts/bootstrap.sh" "$top/scripts/packages.txt" "$top/scripts/packages-windows.txt" \
  "$top/scripts/packages-web.txt" "$top/scripts/packages-web-browser.txt"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
# The sources' layout is settled by .clang-format: a difference fails at once.
stage "format check"
bash "$top/scripts/format-check.sh"
jobs=$(nproc)
stage "Release build"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZYNTAR_WINDOWS_BUILD="$top/build-win" \
  -DZYNTAR_WEB_BUILD="$top/build-web" -DZYNTAR_WEB_STANDIN_BUILD="$top/build-web-standin" >/dev/null
cmake --build "$top/build" -j "$jobs"
# The Windows program, built as the README shows it, from the top of the
# checkout: first without a game (configured afresh, as in a clean checkout),
# then with the stand-in translated in (the two share their objects).
stage "Windows builds (with the MinGW libraries when not cached)"
rm -f "$top/build-win/CMakeCache.txt"
(cd "$top" && bash scripts/build-windows.sh)
(cd "$top" && bash scripts/build-windows.sh --exe build/tools/standin/data/ZYNTAR.EXE)
# The browser's build as the README shows it (the executor), and one with the
# stand-in translated in, by the translator just built.
stage "browser builds (with Capstone for WebAssembly when not cached)"
(cd "$top" && bash scripts/build-web.sh)
(cd "$top" && bash scripts/build-web.sh --exe build/tools/standin/data/ZYNTAR.EXE \
  --translator build/tools/translate/translate build-web-standin)
stage "Release tests"
ctest --test-dir "$top/build" --output-on-failure -j "$jobs"
# The fuzz targets (libFuzzer, so clang): a project of its own,
# run for a bounded time (FUZZ_SECONDS in fuzz/CMakeLists.txt).
stage "fuzz build and run"
cmake -S "$top/fuzz" -B "$top/build-fuzz" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$top/build-fuzz" -j "$jobs"
ctest --test-dir "$top/build-fuzz" --output-on-failure -j "$jobs"
stage "sanitizer build"
cmake -S "$top" -B "$top/build-san" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZYNTAR_SANITIZE=ON >/dev/null
cmake --build "$top/build-san" -j "$jobs"
# The sanitizers also watch whole programs: the DOS test programs on both back
# ends and the stand-in run through the automation variables.
stage "sanitizer tests"
echo "test.sh: stages so far ($SECONDS s):"
printf '  %s\n' "${stages[@]}"
ctest --test-dir "$top/build-san" --output-on-failure -j "$jobs" -L "unit|dos|automation"
