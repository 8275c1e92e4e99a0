#!/usr/bin/env bash
# The .deb and .tar.gz of a build, made by cpack and checked as a player and
# a distribution would: the validators of the desktop entry, the AppStream
# metadata, the manual pages and the package (lintian), the package's files
# and dependencies, and the programs installed into a scratch folder (dpkg -x,
# tar) and run from another folder, finding the game in the per-user folder.
#
#   packages.sh BUILD OUT STANDIN_DATA
set -uo pipefail
build=$1 out=$2 standin=$3
fail() { echo "FAIL: $*"; exit 1; }
work=$(mktemp -d /tmp/zyntar_packages_XXXXXX)
trap 'rm -rf "$work"' EXIT

rm -rf "$out"
(cd "$build" && cpack -B "$out" > "$work/cpack.txt" 2>&1) || fail "cpack failed: $(cat "$work/cpack.txt")"
rm -rf "$out/_CPack_Packages"
deb=$(ls "$out"/zyntar94_*.deb 2> /dev/null)
tgz=$(ls "$out"/zyntar94-*.tar.gz 2> /dev/null)
[ -f "$deb" ] && [ -f "$tgz" ] || fail "cpack made no .deb and .tar.gz: $(ls "$out")"
version=$(dpkg-deb -f "$deb" Version)
echo "ok: $(basename "$deb") and $(basename "$tgz")"

# The package's control fields: a game, its libraries found by dpkg-shlibdeps.
[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "section $(dpkg-deb -f "$deb" Section)"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libsdl2-2.0-0 libsdl2-image-2.0-0 libcapstone4 libc6; do
    grep -q "\b$lib (>=" <<< "$depends" || fail "$lib is missing from Depends: $depends"
done
echo "ok: version $version, depends on $depends"

# lintian: no error and no warning.
lintian --fail-on error,warning "$deb" > "$work/lintian.txt" 2>&1 || fail "lintian: $(grep -v 'root privileges' "$work/lintian.txt")"
echo "ok: lintian finds no error and no warning"

# The .deb's files in a scratch root: programs in /usr/games (Debian's place
# for a game), the rest under /usr/share.
root=$work/root
dpkg -x "$deb" "$root" || fail "dpkg -x failed"
id=$(basename "$(ls "$root"/usr/share/metainfo/*.metainfo.xml)" .metainfo.xml)
for f in usr/games/zyntar94 usr/games/zyntar94-setup usr/share/zyntar94/SETUP.EXE \
    "usr/share/applications/$id.desktop" usr/share/icons/hicolor/scalable/apps/zyntar94.svg \
    usr/share/icons/hicolor/48x48/apps/zyntar94.png usr/share/man/man6/zyntar94.6.gz \
    usr/share/man/man6/zyntar94-setup.6.gz usr/share/doc/zyntar94/copyright usr/share/doc/zyntar94/changelog.gz \
    "usr/lib/$(gcc -print-multiarch)/libretro/zyntar94_libretro.so" usr/share/libretro/info/zyntar94_libretro.info; do
    [ -s "$root/$f" ] || fail "the .deb has no $f"
done
# The core where Debian's RetroArch looks for cores and their info files.
ra_dir() { sed -n "s|^$1 = \"/\(.*\)/\"\$|\1|p" /etc/retroarch.cfg; }
if [ -f /etc/retroarch.cfg ]; then
    [ -s "$root/$(ra_dir libretro_directory)/zyntar94_libretro.so" ] || fail "the core is not where RetroArch looks"
    [ -s "$root/$(ra_dir libretro_info_path)/zyntar94_libretro.info" ] || fail "the info file is not where RetroArch looks"
fi
symbols=$(nm -D --defined-only "$root/usr/lib/$(gcc -print-multiarch)/libretro/zyntar94_libretro.so") ||
    fail "nm cannot read the packaged core"
grep -q ' T retro_run$' <<< "$symbols" || fail "the packaged core exports no retro_run"
[ "$(head -c 2 "$root/usr/share/zyntar94/SETUP.EXE")" = MZ ] || fail "SETUP.EXE is no DOS program"
echo "ok: programs, SETUP.EXE, the libretro core, desktop entry $id.desktop, icons, manual pages and documents in place"

# The validators, on the files as installed.
desktop=$root/usr/share/applications/$id.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate"
grep -qx 'Categories=Game;ArcadeGame;' "$desktop" || fail "the desktop entry is not in the Game category"
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[ -x "$root/usr/games/$exec_name" ] || fail "the desktop entry starts $exec_name, which the package does not hold"
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no icon $icon"
metainfo=$root/usr/share/metainfo/$id.metainfo.xml
appstreamcli validate --no-net "$metainfo" > "$work/appstream.txt" 2>&1 || fail "appstreamcli: $(cat "$work/appstream.txt")"
grep -q "<id>$id</id>" "$metainfo" || fail "the metadata's id is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "the metadata launches no $id.desktop"
grep -q '<screenshot type="default">' "$metainfo" || fail "the metadata shows no screenshot"
# Its newest release is this version, and the changelog was written from it.
newest=$(grep -o '<release version="[^"]*"' "$metainfo" | head -n1 | cut -d'"' -f2)
[ "$newest" = "$version" ] || fail "the newest release in the metadata is $newest, the package is $version"
zcat "$root/usr/share/doc/zyntar94/changelog.gz" | head -n1 | grep -qF "zyntar94 ($version) " ||
    fail "the changelog starts $(zcat "$root/usr/share/doc/zyntar94/changelog.gz" | head -n1)"
# The pages are linted on their own, whatever manual pages this machine has:
# their cross references looked up in a manual tree that holds only these two
# (-M), and mandoc's word on the machine's own database left out (it names an
# installed page of the same name that makewhatis has not indexed yet).
mkdir -p "$work/man/man6"
(cd "$work/man/man6" && zcat "$root"/usr/share/man/man6/zyntar94.6.gz > zyntar94.6 &&
    zcat "$root"/usr/share/man/man6/zyntar94-setup.6.gz > zyntar94-setup.6 &&
    mandoc -T lint -M "$work/man" zyntar94.6 zyntar94-setup.6 2>&1 |
        grep -v '^mandoc: outdated mandoc.db lacks .* entry, run makewhatis ' > "$work/mandoc.txt")
[ -s "$work/mandoc.txt" ] && fail "mandoc -T lint: $(cat "$work/mandoc.txt")"
for section in NAME SYNOPSIS OPTIONS KEYS FILES ENVIRONMENT; do
    grep -q "^\.Sh $section" "$work/man/man6/zyntar94.6" || fail "the manual page has no $section section"
done
echo "ok: desktop-file-validate, appstreamcli validate --no-net (release $newest), mandoc -T lint"

# The installed program, started from another folder with a home of its own:
# without the game it names the per-user data folder first; with the stand-in
# put there it plays and ends at the timed quit.
run_installed() {
    local program=$1 status
    shift
    mkdir -p "$work/elsewhere"
    (cd "$work/elsewhere" && env -u XDG_DATA_HOME -u DISPLAY HOME="$work/home" SDL_VIDEODRIVER=dummy \
        SDL_AUDIODRIVER=dummy "$@" timeout 300 "$program" > "$work/out.txt" 2> "$work/err.txt")
}
user_data=$work/home/.local/share/VEXA/Zyntar94/data
# The installed program starts from the scratch folder: it tells its version,
# and without the game it names where to put it.
starts() {
    (cd "$work" && "$1" --version) | grep -q "^zyntar94 $version" || return 1
    run_installed "$1"
    [ $? -eq 1 ] && grep -qF "ZYNTAR.EXE not found: put the game in $user_data/ (also" "$work/err.txt"
}
try_program() {
    local program=$1 what=$2
    rm -rf "$work/home"
    starts "$program" || fail "$what does not start from the scratch folder: $(cat "$work/out.txt" "$work/err.txt")"
    mkdir -p "$user_data"
    cp "$standin"/* "$user_data/"
    run_installed "$program" ZYNTAR_CLOCK=virtual ZYNTAR_QUIT_MS=1500 ZYNTAR_SHOT=1000:title.bmp
    status=$?
    [ "$status" -eq 0 ] || fail "$what with the game in $user_data: status $status: $(cat "$work/err.txt")"
    [ "$(head -c 2 "$work/elsewhere/title.bmp" 2> /dev/null)" = BM ] || fail "$what took no picture"
    rm -f "$work/elsewhere/title.bmp"
    echo "ok: $what runs from another folder, names $user_data/ first without the game and plays it from there"
}
try_program "$root/usr/games/zyntar94" "the .deb's zyntar94"

# The .tar.gz: the same files with the programs in bin/.
mkdir -p "$work/tgz"
tar -xzf "$tgz" -C "$work/tgz" || fail "tar cannot unpack $(basename "$tgz")"
top=$work/tgz/$(basename "$tgz" .tar.gz)
for f in bin/zyntar94 bin/zyntar94-setup share/zyntar94/SETUP.EXE "share/applications/$id.desktop" \
    "share/metainfo/$id.metainfo.xml" share/man/man6/zyntar94.6.gz; do
    [ -s "$top/$f" ] || fail "the .tar.gz has no $f"
done
try_program "$top/bin/zyntar94" "the .tar.gz's zyntar94"
