#!/usr/bin/env bash
# The player's options in a real window on an X server (Xvfb), with a test
# picture whose every source row and column has its own colour
# (scale_pattern.asm) as ZYNTAR.EXE:
#  - the --scale modes: at three window sizes each, x_scale_check reads the
#    window back and measures every row and column. Without the option rows
#    are nearest-pixel and may differ by a pixel; sharp makes them equal,
#    smoothed only at their edges; integer makes them equal whole pixels. An
#    unknown mode is refused.
#  - keys.ini in the per-user directory: a key typed on the X server reaches
#    the program (as its recording shows) with the code the file gives it, and
#    a line it cannot use is reported.
#
#   player_options.sh ZYNTAR94 PATTERN.EXE X_SCALE_CHECK X_CLOSE
set -uo pipefail
zyntar94=$1 pattern=$2 check=$3 x_close=$4
work=$(mktemp -d /tmp/zyntar_scale_XXXXXX)
fail() { echo "FAIL: $*"; exit 1; }
source "$(dirname "$0")/x_session.sh"
x_game_session "$zyntar94" "$pattern"

# 4:3 (the first window), wider (bars left and right), taller (bars above and
# below, and less than twice the picture's size).
sizes=("960 720" "1100 600" "500 900")
# Each picture read is kept as work/MODE-W-H.ppm (MODE "default" without the
# option).
for mode in "" sharp integer; do
    name=${mode:-nearest}
    start ${mode:+--scale=$mode}
    for size in "${sizes[@]}"; do
        read -r w h <<< "$size"
        xdotool windowsize "$window" "$w" "$h"
        expect_size "$w" "$h" "$name at $w x $h"
        X_SCALE_SAVE="$work/${mode:-default}-$w-$h.ppm" "$check" "$window" "$name" || fail "$name at $w x $h"
    done
    "$x_close" "$window"
    expect_end 0
done

# --scale=nearest is the default itself.
start --scale=nearest
expect_size 960 720 "--scale=nearest"
X_SCALE_SAVE="$work/nearest-960-720.ppm" "$check" "$window" nearest || fail "--scale=nearest"
"$x_close" "$window"
expect_end 0
cmp -s "$work/nearest-960-720.ppm" "$work/default-960-720.ppm" || fail "--scale=nearest differs from the default"
echo "ok: --scale=nearest shows the same pixels as no option"

./zyntar94 --scale=smooth > "$work/out.txt" 2> "$work/err.txt"
status=$?
[ "$status" -eq 2 ] || fail "--scale=smooth: exit status $status, expected 2"
[ "$(cat "$work/err.txt")" = 'zyntar94: unknown scale mode "smooth" (nearest, sharp or integer)' ] ||
    fail "--scale=smooth: $(cat "$work/err.txt")"
echo "ok: --scale=smooth is refused with status 2"

mkdir -p "$XDG_DATA_HOME/VEXA/Zyntar94"
printf '# mine\nkey X = 39\n\nkey Foo = 1c\nbutton a = 1c\n' > "$XDG_DATA_HOME/VEXA/Zyntar94/keys.ini"
ZYNTAR_RECORD=rec.txt start
focus
xdotool key x z
for _ in $(seq 1200); do [ "$(wc -l < rec.txt)" -ge 4 ] && break; sleep 0.1; done  # both keys pressed and released
"$x_close" "$window"
expect_end 0
grep -q '^[0-9]*:39+$' rec.txt || fail "X did not send Space: $(cat rec.txt)"
grep -q '^[0-9]*:2d' rec.txt && fail "X still sent its own code: $(cat rec.txt)"
grep -q '^[0-9]*:2c+$' rec.txt || fail "Z did not send its own code: $(cat rec.txt)"
[ "$(cat "$work/err.txt")" = 'zyntar94: keys.ini line 4: unknown key name "Foo"' ] ||
    fail "keys.ini: standard error is $(cat "$work/err.txt")"
echo "ok: keys.ini makes X send Space and reports its line 4"
