#!/usr/bin/env bash
# zyntar94 in a real window on an X server (Xvfb): the window's size, full
# screen from the command line, Print Screen, keys typed on the X server,
# closing the window, and a run recorded from those keys that replays to the
# same pictures on the virtual clock.
#
#   real_window.sh ZYNTAR94 STANDIN.EXE X_CLOSE
set -uo pipefail
zyntar94=$1 standin=$2 x_close=$3
work=$(mktemp -d /tmp/zyntar_window_XXXXXX)
fail() { echo "FAIL: $*"; exit 1; }
source "$(dirname "$0")/x_session.sh"
x_game_session "$zyntar94" "$standin"
cp "$(dirname "$standin")"/*.voc data/

# 1. A window of 3 x 320 x 240 fits nine tenths of 1280 x 1024; Print Screen
#    saves a PNG; closing the window ends the program with status 0.
start
expect_size 960 720 "the new window"
focus
xdotool key Print
shots="$work/xdg/VEXA/Zyntar94/screenshots"
# The line on standard output comes once the file is complete.
for _ in $(seq 1200); do grep -q "screenshot saved to" "$work/out.txt" && break; sleep 0.1; done
png=$(ls "$shots"/*.png 2>/dev/null | head -n1)
[ -n "$png" ] || fail "Print Screen saved no PNG"
grep -qF "$png" "$work/out.txt" || fail "the PNG's path was not printed: $(cat "$work/out.txt")"
[ "$(head -c 4 "$png" | tail -c 3)" = "PNG" ] || fail "$png is no PNG"
"$x_close" "$window" || fail "could not ask the window to close"
expect_end 0
echo "ok: 960 x 720 window, Print Screen saved $(basename "$png"), closing ends with status 0"

# 2. -f starts in desktop full screen; Alt+Enter returns to the window and
#    goes back to full screen.
start -f
expect_size 1280 1024 "-f"
focus
xdotool key alt+Return
expect_size 960 720 "after Alt+Enter"
xdotool key alt+Return
expect_size 1280 1024 "after a second Alt+Enter"
"$x_close" "$window"
expect_end 0
echo "ok: -f fills the screen, Alt+Enter toggles"

# 3. A fatal error's message box does not hold off a signal: SIGTERM ends the
#    program with status 1 while the box waits for its OK, and takes the box
#    along. No process of the run (the box is shown by processes the program
#    starts) and none of its windows may remain: a window left behind would
#    hold the dead program's display connection and stay on the screen.
printf 'MZ' > data/ZYNTAR.EXE
./zyntar94 > /dev/null 2> "$work/err.txt" &
game=$!
# The game's window comes first, then the message and the box beside it.
window=$(game_window "$game")
[ -n "$window" ] || fail "no game window before the message box: $(cat "$work/err.txt")"
# Windows of the title, X ids in decimal (as xdotool gives them).
titled() { xwininfo -root -tree | awk '/"Zyntar .94": / { print $1 }' | while read -r id; do echo $((id)); done; }
box= helpers=
for _ in $(seq 1200); do
    # No other run is left at this point: a second window of the title is the
    # box of this one.
    box=$(titled | grep -vx "$window" | head -n1)
    helpers=$(process_tree "$game")
    [ -n "$box" ] && [ -n "$helpers" ] && break
    sleep 0.1
done
[ -n "$box" ] || fail "no message box appeared: $(cat "$work/err.txt")"
[ -n "$helpers" ] || fail "the message box belongs to no process of the run"
grep -q "ZYNTAR.EXE is damaged" "$work/err.txt" || fail "no message on standard error: $(cat "$work/err.txt")"
kill -TERM "$game"
expect_end 1
left=$(ps -o pid=,stat=,args= -p "$(echo $helpers | tr ' ' ,)")
if [ -n "$left" ]; then
    kill -KILL $helpers 2> /dev/null  # not to outlive the test either
    fail "processes of the run outlived it: $left"
fi
for _ in $(seq 1200); do
    xwininfo -id "$window" > /dev/null 2>&1 || xwininfo -id "$box" > /dev/null 2>&1 || break
    sleep 0.1
done
xwininfo -id "$window" > /dev/null 2>&1 &&
    fail "the ended program's window is still on the screen: $(xwininfo -id "$window" | head -n 3)"
xwininfo -id "$box" > /dev/null 2>&1 &&
    fail "the ended program's message box is still on the screen: $(xwininfo -id "$box" | head -n 3)"
cp "$standin" data/ZYNTAR.EXE
echo "ok: SIGTERM ends the program and its message box ($(echo $helpers | wc -w) processes), no window left"

# 4. Keys typed on the X server during a recorded run; the recording replayed
#    on the virtual clock gives the same pictures. Space starts a game on the
#    stand-in's title, so the pictures show when the keys arrived.
#    The recorded run's clock is paced by the wall but falls behind it when the
#    machine is loaded, so the keys wait for the first picture (virtual 1 s,
#    the title is up) rather than for a wall-clock delay, and each waits until
#    the recording holds the one before; the run goes on to 8 s, far past the
#    time the keys take.
shots_at="1000:r1.bmp,3000:r2.bmp,7500:r3.bmp"
ZYNTAR_RECORD=rec.txt ZYNTAR_SHOT=$shots_at ZYNTAR_QUIT_MS=8000 start
focus
for _ in $(seq 1200); do [ -f r1.bmp ] && break; sleep 0.1; done
[ -f r1.bmp ] || fail "the recorded run took no picture at 1 s"
# recorded EVENT: the recording holds EVENT (a PC code in hexadecimal and + or
# -) within 120 s.
recorded() {
    for _ in $(seq 1200); do grep -qx "[0-9]*:$1" rec.txt && return 0; sleep 0.1; done
    fail "the recording does not hold $1: $(cat rec.txt)"
}
xdotool key space
recorded '39-'
xdotool key a Right
recorded '14d-'
xdotool keydown Control_L
recorded '1d+'
xdotool keyup Control_L
recorded '1d-'
expect_end 0
grep -q '^[0-9]*:39+$' rec.txt || fail "Space is missing from the recording: $(cat rec.txt)"
grep -q '^[0-9]*:14d-$' rec.txt || fail "the Right arrow is missing from the recording: $(cat rec.txt)"
grep -q '^[0-9]*:1d+$' rec.txt || fail "Left Ctrl is missing from the recording: $(cat rec.txt)"
for s in r1 r2 r3; do cp "$s.bmp" "rec-$s.bmp"; done
SDL_VIDEODRIVER=dummy ZYNTAR_CLOCK=virtual ZYNTAR_INPUT=@rec.txt ZYNTAR_SHOT=$shots_at ZYNTAR_QUIT_MS=8000 \
    ./zyntar94 > /dev/null 2>&1 || fail "the replay failed"
for s in r1 r2 r3; do cmp -s "$s.bmp" "rec-$s.bmp" || fail "$s.bmp of the replay differs from the recorded run"; done
SDL_VIDEODRIVER=dummy ZYNTAR_CLOCK=virtual ZYNTAR_SHOT=$shots_at ZYNTAR_QUIT_MS=8000 \
    ./zyntar94 > /dev/null 2>&1 || fail "the run without keys failed"
cmp -s r3.bmp rec-r3.bmp && fail "the keys left no mark in the pictures: $(cat rec.txt)"
echo "ok: $(wc -l < rec.txt) recorded key events replay to identical pictures"
