#!/usr/bin/env bash
# A state loaded in a real window sets the keys it holds against the keys the
# player holds then, seen in the key recording (ZYNTAR_RECORD lists every key
# event the program is sent): Right, held when the state was saved and let go
# since, is released; Left, held through the load, is pressed; F9, the load's
# own key, never reaches the program. The game is the still test picture of
# scale_pattern.asm.
#
#   held_keys.sh ZYNTAR94 PATTERN.EXE X_CLOSE
set -uo pipefail
zyntar94=$1 pattern=$2 x_close=$3
work=$(mktemp -d /tmp/zyntar_held_keys_XXXXXX)
fail() { echo "FAIL: $*"; exit 1; }
source "$(dirname "$0")/x_session.sh"
x_game_session "$zyntar94" "$pattern"
user=$XDG_DATA_HOME/VEXA/Zyntar94
keys=$work/keys.txt

# printed LINE: the program printed LINE (within 120 s).
printed() {
    for _ in $(seq 1200); do grep -qxF "$1" "$work/out.txt" && return 0; sleep 0.1; done
    fail "\"$1\" was not printed: $(cat "$work/out.txt" "$work/err.txt")"
}
# sent FROM EVENT: the recording, past its first FROM lines, holds EVENT (a
# PC code in hexadecimal and + or -) within 120 s.
sent() {
    for _ in $(seq 1200); do tail -n +"$(($1 + 1))" "$keys" | grep -qx "[0-9]*:$2" && return 0; sleep 0.1; done
    fail "the program was not sent $2 after line $1 of the recording: $(cat "$keys")"
}

ZYNTAR_RECORD=$keys start
focus
xdotool keydown Right
sent 0 '14d+'
xdotool key alt+F5
printed "zyntar94: state saved to $user/states/slot0.state"
xdotool keyup Right
sent 0 '14d-'
xdotool keydown Left
sent 0 '14b+'
from=$(wc -l < "$keys")
xdotool key alt+F9
printed "zyntar94: state loaded from $user/states/slot0.state"
sent "$from" '14d-'
sent "$from" '14b+'
xdotool keyup Left
sent "$from" '14b-'
"$x_close" "$window"
expect_end 0
! grep -qx '[0-9]*:43[+-]' "$keys" || fail "F9 reached the program: $(cat "$keys")"
echo "ok: after a load Right, held only by the state, is released and Left, held through it, pressed"
