#!/usr/bin/env bash
# The golden game of tests/golden through the libretro core, frame by frame:
# the test front end types the golden key script on the core's keyboard
# callback (each key at the first frame whose keys reach the machine at or
# after its time) and keeps the pictures of the frames at the golden picture
# times and all the sound. zyntar94 then plays the same game from the key
# times the core used (the front end writes them) and takes its screenshots at
# the ends of those frames: every picture and the sound must be the same.
#
#   golden_core.sh FRONTEND CORE ZYNTAR94_STANDIN STANDIN.EXE GOLDEN_TOOL WORK ENGINE
set -uo pipefail
frontend=$1 core=$2 zyntar94=$3 standin=$4 tool=$5 work=$6 engine=$7
fail() { echo "FAIL: $*"; exit 1; }

# The golden game (keys, shots, names), as zyntar94 plays it.
source "$(dirname "$0")/../golden/golden_script.sh"

rm -rf "$work"
mkdir -p "$work/data" "$work/sdl/data"
cp "$(dirname "$standin")"/*.voc "$standin" "$work/data/"
printf '\002\000\005\000\040\002\001\000\000\000\000\000' > "$work/data/zyntar.cfg"   # digital sound
cp "$work/data/"* "$work/sdl/data/"

"$frontend" play "$core" "$work/data/ZYNTAR.EXE" "$engine" "$keys" "$shots" "$work/core" ||
    fail "the core's run"

(cd "$work/sdl" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ZYNTAR_CLOCK=virtual ZYNTAR_ENGINE=$engine \
    XDG_DATA_HOME="$work/sdl/home" ZYNTAR_INPUT="@$work/core/keys.txt" ZYNTAR_SHOT="$(cat "$work/core/shots.txt")" \
    ZYNTAR_WAV="$work/sdl/sound.wav" ZYNTAR_QUIT_MS=60000 "$zyntar94" > out.txt 2> err.txt)
status=$?
[ "$status" -eq 0 ] || fail "zyntar94: exit status $status: $(cat "$work/sdl/err.txt")"
grep -q "the stand-in game ended" "$work/sdl/out.txt" || fail "zyntar94's game did not end through Esc"

for s in $names; do
    "$tool" same "$work/core/$s.bmp" "$work/sdl/$s.bmp" || fail "$s: the core's picture differs from zyntar94's"
done
distinct=$(for s in $names; do md5sum < "$work/core/$s.bmp"; done | sort -u | wc -l)
[ "$distinct" -ge 5 ] || fail "the pictures hardly differ from each other ($distinct distinct)"
echo "ok: the core's $(echo $names | wc -w) pictures equal zyntar94's"

# The recordings as far as both go (zyntar94's ends when the program does, the
# core's with its last whole frame).
a=$(($(stat -c %s "$work/core/sound.wav") - 44)) b=$(($(stat -c %s "$work/sdl/sound.wav") - 44))
n=$((a < b ? a : b))
[ "$n" -gt $((44100 * 2 * 20)) ] || fail "only $n bytes of sound to compare"
cmp -i 44:44 -n "$n" "$work/core/sound.wav" "$work/sdl/sound.wav" || fail "the core's sound differs from zyntar94's"
[ "$("$tool" peak "$work/core/sound.wav")" -gt 1000 ] || fail "the sound is silent"
echo "ok: the core's sound equals zyntar94's over $((n / 2)) samples"
