#!/usr/bin/env bash
# zyntar94 run unattended on the stand-in with the virtual clock: a key script,
# screenshots asked for out of time order, the timed quit, and Esc from the
# script ending the program through the stand-in game's own keyboard handler.
#
#   standin_hooks.sh ZYNTAR94 STANDIN.EXE   (the game's voice files lie beside it)
set -uo pipefail
. "$(dirname "$0")/standin_work.sh" "$1" "$2" zyntar_hooks
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ZYNTAR_CLOCK=virtual XDG_DATA_HOME="$work/xdg"
unset ZYNTAR_INPUT ZYNTAR_SHOT ZYNTAR_QUIT_MS ZYNTAR_RECORD ZYNTAR_ENGINE

# Two screenshots out of order are both taken at the later time; a third at
# another time shows another picture; the timed quit ends with status 0.
ZYNTAR_INPUT=500:39,700:1e ZYNTAR_SHOT=1200:b.bmp,800:a.bmp,1300:c.bmp ZYNTAR_QUIT_MS=1400 \
    ./zyntar94 > out.txt 2> err.txt
status=$?
[ "$status" -eq 0 ] || fail "exit status $status: $(cat err.txt)"
[ -s err.txt ] && fail "unexpected messages: $(cat err.txt)"
grep -q "stand-in game ended" out.txt && fail "the stand-in ended by itself before the timed quit"
for f in a b c; do
    [ "$(stat -c %s $f.bmp 2>/dev/null)" -gt 256000 ] || fail "$f.bmp is missing or too small"
done
[ "$(head -c 2 a.bmp)" = "BM" ] || fail "a.bmp is no BMP"
cmp -s a.bmp b.bmp || fail "a.bmp and b.bmp, both taken at 1200 ms, differ"
cmp -s b.bmp c.bmp && fail "b.bmp and c.bmp are the same although the stars move"
echo "ok: screenshots out of order, timed quit"

# The same run again gives the same pictures to the bit.
mkdir again && cd again
ZYNTAR_INPUT=500:39,700:1e ZYNTAR_SHOT=1200:b.bmp,800:a.bmp,1300:c.bmp ZYNTAR_QUIT_MS=1400 \
    ../zyntar94 > /dev/null 2>&1 || fail "the second run failed"
for f in a b c; do cmp -s $f.bmp ../$f.bmp || fail "$f.bmp differs between two identical runs"; done
cd ..
echo "ok: two runs give identical pictures"

# Esc from the script: the stand-in's handler sees it and the program ends
# through DOS with status 0, before a later screenshot or the timed quit.
ZYNTAR_INPUT=600:1 ZYNTAR_SHOT=5000:late.bmp ZYNTAR_QUIT_MS=9000 ./zyntar94 > out.txt 2> err.txt
status=$?
[ "$status" -eq 0 ] || fail "exit status $status after Esc: $(cat err.txt)"
grep -q "stand-in game ended" out.txt || fail "the stand-in did not end through Esc: $(cat out.txt)"
[ -e late.bmp ] && fail "a screenshot due after the end was written"
echo "ok: Esc from the script ends the stand-in"
