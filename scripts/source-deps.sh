# Sourced by the cross-builds (build-windows.sh, build-web.sh): their common
# options, the translator they run on this machine, and libraries built from
# Debian's own source packages for another target, once per version, and kept
# outside the clone. Expects $top (the checkout), $me (the script's name for
# its messages) and, for the libraries, $sudo ("" or "sudo").

# cross_options ARGS...: [--exe ZYNTAR.EXE [--translator TRANSLATE]] [BUILD_DIR]
# into exe, translator and build_dir (each "" when not given).
cross_options() {
  exe="" translator="" build_dir=""
  while [ $# -gt 1 ]; do
    case $1 in
    --exe) exe=$(realpath "$2") ;;
    --translator) translator=$(realpath "$2") ;;
    *) break ;;
    esac
    shift 2
  done
  build_dir=${1:-}
}

# The package lists the cross-build needs beyond its own LIST: with --exe and
# no --translator, this machine's build (it makes the translator).
cross_packages() {
  lists=("$1")
  [ -n "$exe" ] && [ -z "$translator" ] && lists+=("$top/scripts/packages.txt")
  return 0
}

# host_translation OUT: the CMake options for the static translation of $exe
# into translate (empty ones without --exe); without --translator, the
# translator is first built for this machine in OUT/host.
host_translation() {
  translate=(-DZYNTAR_EXE= -DZYNTAR_HOST_TRANSLATE=)
  [ -n "$exe" ] || return 0
  if [ -z "$translator" ]; then
    cmake -S "$top" -B "$1/host" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
    cmake --build "$1/host" -j "$(nproc)" --target translate
    translator=$1/host/tools/translate/translate
  fi
  translate=(-DZYNTAR_EXE="$exe" -DZYNTAR_HOST_TRANSLATE="$translator")
}

# The version apt would install of a package.
candidate() { apt-cache policy "$1" | awk '/Candidate:/ { print $2 }'; }

# ensure_deb_src PACKAGE: apt-get source needs deb-src entries; the machine's
# Debian entries, mirrored, unless PACKAGE's source is already known.
ensure_deb_src() {
  apt-cache showsrc "$1" 2> /dev/null | grep -q '^Package:' && return
  local list=/etc/apt/sources.list.d/zyntar94-src
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $sudo tee "$list.sources" > /dev/null
  else
    sed -n 's/^deb \(.*debian.*\)/deb-src \1/p' /etc/apt/sources.list | $sudo tee "$list.list" > /dev/null
  fi
  echo "$me: added deb-src entries; updating the package lists"
  $sudo apt-get update -qq
}

# cached_deps CACHE KEY WHAT SOURCE BUILD: sets deps to CACHE/KEY, where
# BUILD PREFIX WORK (a function) has installed WHAT, built from Debian's
# source packages (SOURCE is one of them) in a work folder of the cache; when
# a complete build is there already, it is used as it is.
cached_deps() {
  local cache=$1 key=${2//[^A-Za-z0-9._+-]/_} what=$3 source=$4 build=$5 work start
  deps=$cache/$key
  if [ -f "$deps/.complete" ]; then
    echo "$me: $what from the cache $deps"
    return
  fi
  echo "$me: building $what into $deps"
  ensure_deb_src "$source"
  mkdir -p "$cache"
  work=$(mktemp -d "$cache/work.XXXXXX")
  rm -rf "$deps"
  start=$SECONDS
  ("$build" "$deps" "$work") || { echo "$me: $what failed; logs in $work" >&2; exit 1; }
  touch "$deps/.complete"
  echo "$me: $what took $((SECONDS - start)) s"
  rm -rf "$work"
}
