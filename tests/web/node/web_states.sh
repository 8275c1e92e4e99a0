#!/usr/bin/env bash
# States between the native libretro core and the WebAssembly module: a state
# the native core takes in play loads in the module, and one the module takes
# loads in the native core, and both go on exactly as the native core goes on
# from its own (every picture and sample of 150 frames); a state file of the
# zyntar94 program (the state without the core's part) loads in the module and
# goes on with the same pictures. With "first", the module loads the native
# state right after loading the game, before its first frame.
#
# The module's state also loads in the zyntar94 program as its state file
# (its leading part): a screenshot a second later equals the module's frame.
#
#   web_states.sh NODE WEB_TOOL NATIVE_STATES CORE MODULE STANDIN.EXE WORK ENGINE both|first [ZYNTAR94 GOLDEN_TOOL]
set -uo pipefail
node=$1 tool=$2 native=$3 core=$4 module=$5 standin=$6 work=$7 engine=$8 what=$9 zyntar94=${10:-} golden=${11:-}
fail() { echo "FAIL: $*"; exit 1; }
# Saved after 306 frames: a game in play, with no key held then.
frames=306 after=150

rm -rf "$work"
mkdir -p "$work/data"
cp "$(dirname "$standin")"/*.voc "$standin" "$work/data/"
exe=$work/data/ZYNTAR.EXE

"$native" save "$core" "$exe" "$engine" $frames "$work/native.state" || fail "the native core's state"
"$native" continue "$core" "$exe" "$engine" "$work/native.state" $after "$work/native" ||
    fail "the native core going on from its state"
distinct=$(od -An -tx4 -w4 -v "$work/native.pictures" | sort -u | wc -l)
[ "$distinct" -ge 20 ] || fail "the game hardly moves after the state ($distinct distinct pictures)"

same() {  # same RUN WHAT: RUN's pictures (and sound, unless WHAT is pictures) equal the native core's
    cmp "$work/native.pictures" "$work/$1.pictures" || fail "$1: the pictures differ from the native core's"
    [ "$2" = pictures ] || cmp "$work/native.sound" "$work/$1.sound" || fail "$1: the sound differs from the native core's"
}

if [ "$what" = first ]; then
    "$node" "$tool" continue "$module" "$exe" "$engine" "$work/native.state" $after "$work/web-first" first ||
        fail "the module refused the state before its first frame"
    same web-first all
    echo "ok: a native state loaded before the first frame goes on as in the native core"
    exit 0
fi

"$node" "$tool" continue "$module" "$exe" "$engine" "$work/native.state" $after "$work/web" ||
    fail "the module going on from the native state"
same web all
echo "ok: the native core's state goes on in the module as in the native core"

"$node" "$tool" save "$module" "$exe" "$engine" $frames "$work/web.state" || fail "the module's state"
"$native" continue "$core" "$exe" "$engine" "$work/web.state" $after "$work/native-from-web" ||
    fail "the native core refused the module's state"
same native-from-web all
echo "ok: the module's state goes on in the native core as the native core's own"

# The zyntar94 program's state file: the state image alone (its header gives its length).
image=$((40 + $(od -An -tu8 -j24 -N8 "$work/native.state")))
head -c "$image" "$work/native.state" > "$work/program.state"
"$node" "$tool" continue "$module" "$exe" "$engine" "$work/program.state" $after "$work/web-program" ||
    fail "the module refused the program's state file"
same web-program pictures
echo "ok: the zyntar94 program's state file goes on in the module with the same pictures"

# The module's state in the zyntar94 program (executor), loaded at 100 ms of a
# fresh run: its screenshot at the end of a frame a second on equals the
# module's picture of that frame, both run on without keys.
image=$((40 + $(od -An -tu8 -j24 -N8 "$work/web.state")))
slot=$work/home/VEXA/Zyntar94/states/slot0.state
mkdir -p "$(dirname "$slot")"
head -c "$image" "$work/web.state" > "$slot"
at=$("$node" "$tool" shoot "$module" "$exe" "$engine" "$work/web.state" 5500 "$work/web-shot.bmp") ||
    fail "the module's run on from its state: $at"
(cd "$work" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ZYNTAR_CLOCK=virtual ZYNTAR_ENGINE=exec \
    XDG_DATA_HOME="$work/home" ZYNTAR_STATE_LOAD_MS=100 ZYNTAR_SHOT="$at:program-shot.bmp" \
    ZYNTAR_QUIT_MS=$((at + 500)) "$zyntar94" "$exe" > program.out 2> program.err) ||
    fail "zyntar94 with the module's state: $(cat "$work/program.err")"
grep -q "state loaded from" "$work/program.out" || fail "zyntar94 loaded no state: $(cat "$work/program.out" "$work/program.err")"
"$golden" same "$work/web-shot.bmp" "$work/program-shot.bmp" ||
    fail "zyntar94's picture at $at ms after the module's state differs from the module's"
echo "ok: the module's state goes on in the zyntar94 program with the same picture at $at ms"
