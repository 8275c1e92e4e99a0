#!/usr/bin/env bash
# Builds zyntar94 for the browser: BUILD_DIR/site/, a folder of static files
# that any web server serves (the page of web/site/, zyntar94.js and
# zyntar94.wasm), with Debian's emscripten and Capstone built for WebAssembly
# from Debian's source package. Nothing is downloaded but Debian packages.
#
#   build-web.sh [--exe ZYNTAR.EXE [--translator TRANSLATE]] [BUILD_DIR]
#                                                     (default BUILD_DIR: build-web)
#
# --exe builds the static translation of that ZYNTAR.EXE in; the translator
# then runs on this machine: TRANSLATE (tools/translate/translate of a Linux
# build), or one built in BUILD_DIR/host. Without it the module runs whatever
# program the player picks on the executor.
#
# Capstone is built once per version and kept outside the clone, in
# ZYNTAR_WEB_CACHE (default ~/.cache/zyntar94-wasm), under a key made of its
# source version, emscripten's version and this script's recipe for it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
me=build-web
source "$top/scripts/source-deps.sh"
cross_options "$@"
out=$(realpath -m "${build_dir:-$top/build-web}")
jobs=$(nproc)
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

cross_packages "$top/scripts/packages-web.txt"
bash "$top/scripts/bootstrap.sh" "${lists[@]}"
# emscripten's tools run on node and need Debian's acorn, which a node of
# another origin (NodeSource's) does not look for.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# Capstone with x86 alone, static, for WebAssembly.
build_capstone() {
  local prefix=$1 work=$2
  cd "$work"
  apt-get source -qq capstone > apt-source.log 2>&1
  local src
  src=$(ls -d "$work"/capstone-*/)
  emcmake cmake -S "$src" -B "$src/build-web" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCAPSTONE_BUILD_SHARED=OFF -DCAPSTONE_BUILD_STATIC=ON \
    -DCAPSTONE_BUILD_TESTS=OFF -DCAPSTONE_BUILD_CSTOOL=OFF -DCAPSTONE_ARCHITECTURE_DEFAULT=OFF \
    -DCAPSTONE_X86_SUPPORT=ON > "$src/configure.log" 2>&1
  cmake --build "$src/build-web" -j "$jobs" > "$src/build.log"
  cmake --install "$src/build-web" > /dev/null
}

cache=${ZYNTAR_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zyntar94-wasm}
recipe=$(declare -f build_capstone | sha256sum | cut -c1-12)
key="capstone-$(candidate libcapstone-dev)_emscripten-$(dpkg-query -W -f='${Version}' emscripten)_$recipe"
cached_deps "$cache" "$key" "Capstone for WebAssembly" capstone build_capstone

host_translation "$out"
mkdir -p "$out"
# emcmake names node with a flag for its own tests that node 20 refuses;
# nothing here runs a program at configure time.
emcmake cmake -S "$top/web" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CROSSCOMPILING_EMULATOR= \
  -DCAPSTONE_INCLUDE_DIR="$deps/include" -DCAPSTONE_LIBRARY="$deps/lib/libcapstone.a" "${translate[@]}" \
  > "$out/configure-web.log" 2>&1 || { cat "$out/configure-web.log" >&2; exit 1; }
cmake --build "$out" -j "$jobs" --target zyntar94_web
# The page and its files beside the module (not its icon maker, which writes
# the icons there); nothing left of an earlier page.
find "$out/site" -type f ! -name zyntar94.js ! -name zyntar94.wasm -delete
if [ -d "$top/web/site" ]; then
  (cd "$top/web/site" && find . -type f ! -name make-icons.sh) |
    while read -r f; do install -D -m 644 "$top/web/site/$f" "$out/site/$f"; done
  [ ! -f "$top/web/site/make-icons.sh" ] || bash "$top/web/site/make-icons.sh" "$out/site"
  # The service worker names every file of this build and their digest.
  bash "$top/scripts/web-service-worker.sh" "$top/web/site/sw.js" "$out/site"
fi
for f in "$out"/site/zyntar94.js "$out"/site/zyntar94.wasm; do
  echo "build-web: $f ($(stat -c %s "$f") bytes, $(gzip -9 -c "$f" | wc -c) gzipped)"
done
echo "build-web: $out/site"
