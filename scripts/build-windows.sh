#!/usr/bin/env bash
# Cross-builds the Windows program on Debian: zyntar94.exe, the libretro core
# zyntar94_libretro.dll, setup.exe, dosrun.exe and the stand-in demo, and the
# .zip for players, with MinGW-w64 (x86_64, posix threads) and static SDL2,
# SDL2_image and Capstone built from Debian's own source packages.
#
#   build-windows.sh [--exe ZYNTAR.EXE [--translator TRANSLATE]] [BUILD_DIR]
#                                                     (default BUILD_DIR: build-win)
#
# --exe builds the static translation of that ZYNTAR.EXE into zyntar94.exe; the
# translator then runs on this machine: TRANSLATE (tools/translate/translate
# of a Linux build), or one built in BUILD_DIR/host.
#
# The Windows libraries are built once per version and kept outside the clone,
# in ZYNTAR_WIN_CACHE (default ~/.cache/zyntar94-mingw), under a key made of
# the source versions, the compiler version and this script's recipe for them.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
me=build-windows
source "$top/scripts/source-deps.sh"
cross_options "$@"
out=$(realpath -m "${build_dir:-$top/build-win}")
jobs=$(nproc)
toolchain=$top/cmake/mingw-w64.cmake
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

cross_packages "$top/scripts/packages-windows.txt"
bash "$top/scripts/bootstrap.sh" "${lists[@]}"

# cmake_lib SRC_DIR PREFIX [OPTIONS...]: a static Release build of one library
# for Windows, installed into PREFIX.
cmake_lib() {
  local src=$1 prefix=$2
  shift 2
  cmake -S "$src" -B "$src/build-win" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DZYNTAR_WIN_DEPS="$prefix" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" > "$src/configure.log" 2>&1
  cmake --build "$src/build-win" -j "$jobs" > "$src/build.log"
  cmake --install "$src/build-win" > /dev/null
}

# Only what zyntar94 uses: no tests, tools or samples; SDL2 without OpenGL,
# Vulkan, haptics, HIDAPI, sensors, power and locale (Direct3D and the software
# renderer draw the window; XInput and DirectInput serve controllers);
# Capstone with x86 alone; SDL2_image loading and saving PNG only, with its
# built-in stb_image and miniz rather than libpng and zlib ("vendored", so that
# its CMake package does not ask for a libpng it never links).
build_deps() {
  local prefix=$1 work=$2
  cd "$work"
  apt-get source -qq libsdl2 capstone libsdl2-image > apt-source.log 2>&1
  cmake_lib "$(ls -d "$work"/libsdl2-2.*/)" "$prefix" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
    -DSDL2_DISABLE_SDL2MAIN=ON -DSDL_OPENGL=OFF -DSDL_OPENGLES=OFF -DSDL_VULKAN=OFF -DSDL_HAPTIC=OFF \
    -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF -DSDL_POWER=OFF -DSDL_LOCALE=OFF -DSDL_DISKAUDIO=OFF \
    -DSDL_CCACHE=OFF
  cmake_lib "$(ls -d "$work"/capstone-*/)" "$prefix" -DCAPSTONE_BUILD_SHARED=OFF \
    -DCAPSTONE_BUILD_TESTS=OFF -DCAPSTONE_BUILD_CSTOOL=OFF -DCAPSTONE_ARCHITECTURE_DEFAULT=OFF \
    -DCAPSTONE_X86_SUPPORT=ON
  cmake_lib "$(ls -d "$work"/libsdl2-image-*/)" "$prefix" -DSDL2_DIR="$prefix/lib/cmake/SDL2" \
    -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_VENDORED=ON -DSDL2IMAGE_DEPS_SHARED=OFF \
    -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_PNG_SAVE=ON -DSDL2IMAGE_JPG=OFF \
    -DSDL2IMAGE_BMP=OFF -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF \
    -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_TGA=OFF \
    -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF -DSDL2IMAGE_XV=OFF
}

cache=${ZYNTAR_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zyntar94-mingw}
recipe=$({ declare -f cmake_lib build_deps; cat "$toolchain"; } | sha256sum | cut -c1-12)
key="sdl2-$(candidate libsdl2-dev)_capstone-$(candidate libcapstone-dev)_image-$(candidate libsdl2-image-dev)"
key="${key}_gcc-$(x86_64-w64-mingw32-gcc-posix -dumpversion)_$recipe"
cached_deps "$cache" "$key" "SDL2, SDL2_image and Capstone for Windows" libsdl2 build_deps

host_translation "$out"
# Libraries found in another cache folder would stay in CMake's cache.
if [ -f "$out/CMakeCache.txt" ] && ! grep -q "^ZYNTAR_WIN_DEPS:[A-Z]*=$deps\$" "$out/CMakeCache.txt"; then
  rm -rf "$out/CMakeCache.txt" "$out/CMakeFiles"
fi
cmake -S "$top" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DZYNTAR_WIN_DEPS="$deps" "${translate[@]}" > /dev/null
cmake --build "$out" -j "$jobs" --target zyntar94 zyntar94_libretro dosrun standin setup setup_dos
echo "build-windows: $out/zyntar94.exe ($(stat -c %s "$out/zyntar94.exe") bytes)"
echo "build-windows: $out/zyntar94_libretro.dll ($(stat -c %s "$out/zyntar94_libretro.dll") bytes)"
# The .zip for players: zyntar94.exe, setup.exe, dos\SETUP.EXE, README.txt
# and the licence texts (cmake/packaging.cmake).
(cd "$out" && cpack -G ZIP -B "$out/packages" > "$out/cpack.log" 2>&1) ||
  { echo "build-windows: cpack failed; see $out/cpack.log" >&2; exit 1; }
rm -rf "$out/packages/_CPack_Packages"
echo "build-windows: $(ls "$out"/packages/zyntar94-*.zip)"
