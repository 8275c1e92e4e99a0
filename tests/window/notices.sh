#!/usr/bin/env bash
# Notices in a real window on an X server (Xvfb), read back from the window
# (x_notice_check): a refused state load with its reason, a saved and a loaded
# state, Print Screen (and no notice in the pictures it saves), Alt+M, the
# scale mode and the volume, a missing audio device, and a notice that goes after its two seconds.
# Each is also printed as before. The game is the still test picture of
# scale_pattern.asm.
#
#   notices.sh ZYNTAR94 PATTERN.EXE X_NOTICE_CHECK X_CLOSE
set -uo pipefail
zyntar94=$1 pattern=$2 check=$3 x_close=$4
work=$(mktemp -d /tmp/zyntar_notices_XXXXXX)
fail() { echo "FAIL: $*"; exit 1; }
source "$(dirname "$0")/x_session.sh"
x_game_session "$zyntar94" "$pattern"
user=$XDG_DATA_HOME/VEXA/Zyntar94

# The program in the background, its window found through its process.
start_game() {
    ./zyntar94 "$@" > "$work/out.txt" 2> "$work/err.txt" &
    game=$!
    window=$(game_window "$game")
    [ -n "$window" ] || fail "no window appeared: $(cat "$work/err.txt")"
}
# notice TEXT: the window shows TEXT as its notice (within 120 s).
notice() { "$check" "$window" "$1" || fail "the notice does not read \"$1\""; }
# printed FILE LINE: LINE appears in FILE (within 120 s).
printed() {
    for _ in $(seq 1200); do grep -qxF "$2" "$1" && return 0; sleep 0.1; done
    fail "\"$2\" was not printed: $(cat "$1")"
}

# Notices that stay until the next, so that a loaded machine reads each.
export ZYNTAR_NOTICE_MS=600000
start_game
focus
xdotool key alt+F9
notice "state not loaded: cannot read states/slot0.state: No such file or directory"
printed "$work/err.txt" "zyntar94: state not loaded: cannot read $user/states/slot0.state: No such file or directory"
xdotool key alt+F5
notice "state saved to states/slot0.state"
printed "$work/out.txt" "zyntar94: state saved to $user/states/slot0.state"
xdotool key alt+F9
notice "state loaded from states/slot0.state"
printed "$work/out.txt" "zyntar94: state loaded from $user/states/slot0.state"
echo "ok: a refused load, a save and a load shown and printed"

# Two screenshots, the second taken while the first one's notice shows: the
# same picture, so no notice is in them.
xdotool key Print
for _ in $(seq 1200); do [ "$(grep -c 'screenshot saved to' "$work/out.txt")" -ge 1 ] && break; sleep 0.1; done
first=$(sed -n 's/^zyntar94: screenshot saved to //p' "$work/out.txt" | head -n1)
[ -f "$first" ] || fail "no screenshot: $(cat "$work/out.txt")"
notice "screenshot saved to screenshots/$(basename "$first")"
# Names carry the time in milliseconds: the second press comes a moment later.
sleep 0.01
xdotool key Print
for _ in $(seq 1200); do [ "$(grep -c 'screenshot saved to' "$work/out.txt")" -ge 2 ] && break; sleep 0.1; done
second=$(sed -n 's/^zyntar94: screenshot saved to //p' "$work/out.txt" | sed -n 2p)
[ -f "$second" ] && [ "$second" != "$first" ] || fail "no second screenshot: $(cat "$work/out.txt")"
notice "screenshot saved to screenshots/$(basename "$second")"
cmp -s "$first" "$second" || fail "the screenshot taken under a notice differs from the one before"
echo "ok: Print Screen shown; the picture saved under its notice is the same"

# Alt+M: the sound off and on again, each shown and printed.
xdotool key alt+m
notice "sound off (Alt+M: on again)"
printed "$work/out.txt" "zyntar94: sound off (Alt+M: on again)"
xdotool key alt+m
notice "sound on, volume 100%"
printed "$work/out.txt" "zyntar94: sound on, volume 100%"
echo "ok: Alt+M shown and printed"

# A slot that is no state: refused with its reason.
printf 'not a state' > "$user/states/slot0.state"
xdotool key alt+F9
notice "state not loaded: states/slot0.state is no saved state"
printed "$work/err.txt" "zyntar94: state not loaded: $user/states/slot0.state is no saved state"
"$x_close" "$window"
expect_end 0
echo "ok: a damaged slot is refused with its reason"

# The scale mode, when not the default; no audio device (ALSA asked for a
# device that does not exist).
start_game --scale=sharp
notice "scale mode: sharp"
"$x_close" "$window"
expect_end 0
start_game --volume=40
notice "volume 40%"
"$x_close" "$window"
expect_end 0
start_game --scale=integer --volume=0
notice "scale mode: integer, volume 0%"
"$x_close" "$window"
expect_end 0
SDL_AUDIODRIVER=alsa AUDIODEV=zyntar94_no_such_device start_game
notice "no audio device: playing without sound"
for _ in $(seq 1200); do grep -qx "zyntar94: no audio device (.*): playing without sound" "$work/err.txt" && break; sleep 0.1; done
[ "$(grep -c "no audio device" "$work/err.txt")" -eq 1 ] || fail "no audio device is not said once: $(cat "$work/err.txt")"
"$x_close" "$window"
expect_end 0
echo "ok: the scale mode and a missing audio device shown"

# By default a notice goes after two seconds.
unset ZYNTAR_NOTICE_MS
start_game
focus
xdotool key alt+F5
printed "$work/out.txt" "zyntar94: state saved to $user/states/slot0.state"
"$check" "$window" --none || fail "the notice did not go"
"$x_close" "$window"
expect_end 0
echo "ok: a notice goes after its time"
