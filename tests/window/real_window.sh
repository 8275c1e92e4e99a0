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
trap x_session_end EXIT
x_session_start
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy XDG_DATA_HOME="$work/xdg"
unset ZYNTAR_CLOCK ZYNTAR_INPUT ZYNTAR_SHOT ZYNTAR_QUIT_MS ZYNTAR_RECORD ZYNTAR_ENGINE

mkdir -p "$work/game/data"
cp "$zyntar94" "$work/game/zyntar94"
cp "$(dirname "$standin")"/*.voc "$work/game/data/"
cp "$standin" "$work/game/data/ZYNTAR.EXE"
cd "$work/game"

# Starts the program in the background with the given arguments and waits for
# its window; sets game (pid) and window (X id).
start() {
    ./zyntar94 "$@" > "$work/out.txt" 2> "$work/err.txt" &
    game=$!
    window=$(timeout 20 xdotool search --sync --name "^Zyntar '94\$" | head -n1)
    [ -n "$window" ] || fail "no window appeared: $(cat "$work/err.txt")"
}

# Waits for the program to end; its exit status must be $1.
expect_end() {
    local status
    for _ in $(seq 300); do kill -0 "$game" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$game" 2>/dev/null && fail "the program did not end"
    wait "$game"
    status=$?
    game=
    [ "$status" -eq "$1" ] || fail "exit status $status, expected $1: $(cat "$work/err.txt")"
}

# Gives the window the keyboard focus and waits until the X server reports it
# (under load the window manager may take a while, and keys sent before would
# go elsewhere).
focus() {
    for _ in $(seq 100); do
        xdotool windowactivate --sync "$window" 2>/dev/null
        [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ] && return 0
        sleep 0.1
    done
    fail "the window did not get the keyboard focus"
}

geometry() { xdotool getwindowgeometry --shell "$window" | grep -E '^(WIDTH|HEIGHT)=' | tr '\n' ' '; }

# Waits up to 10 s for the window to take the size $1 x $2 (the window
# manager answers in its own time); fails with $3 otherwise.
expect_size() {
    local want="WIDTH=$1 HEIGHT=$2 " g=
    for _ in $(seq 100); do
        g=$(geometry)
        [ "$g" = "$want" ] && return 0
        sleep 0.1
    done
    fail "$3: geometry $g, expected $1 x $2"
}

# 1. A window of 3 x 320 x 240 fits nine tenths of 1280 x 1024; Print Screen
#    saves a PNG; closing the window ends the program with status 0.
start
expect_size 960 720 "the new window"
focus
xdotool key Print
shots="$work/xdg/VEXA/Zyntar94/screenshots"
for _ in $(seq 50); do ls "$shots"/*.png > /dev/null 2>&1 && break; sleep 0.1; done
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
#    program with status 1 while the box waits for its OK.
printf 'MZ' > data/ZYNTAR.EXE
./zyntar94 > /dev/null 2> "$work/err.txt" &
game=$!
# The game's window comes first, then the message and the box beside it.
windows_named() { xwininfo -root -tree | grep -c "\"Zyntar '94\":"; }
for _ in $(seq 200); do
    [ "$(windows_named)" -ge 2 ] && break
    sleep 0.1
done
[ "$(windows_named)" -ge 2 ] || fail "no message box appeared"
grep -q "ZYNTAR.EXE is damaged" "$work/err.txt" || fail "no message on standard error: $(cat "$work/err.txt")"
kill -TERM "$game"
expect_end 1
cp "$standin" data/ZYNTAR.EXE
echo "ok: SIGTERM ends the program while its message box is up"

# 4. Keys typed on the X server during a recorded run; the recording replayed
#    on the virtual clock gives the same pictures. Space starts a game on the
#    stand-in's title, so the pictures show when the keys arrived.
#    The recorded run's clock is paced by the wall but falls behind it when the
#    machine is loaded, so the keys wait for the first picture (virtual 1 s,
#    the title is up) rather than for a wall-clock delay.
shots_at="1000:r1.bmp,3000:r2.bmp,4500:r3.bmp"
ZYNTAR_RECORD=rec.txt ZYNTAR_SHOT=$shots_at ZYNTAR_QUIT_MS=5000 start
focus
for _ in $(seq 300); do [ -f r1.bmp ] && break; sleep 0.1; done
[ -f r1.bmp ] || fail "the recorded run took no picture at 1 s"
xdotool key space
sleep 0.6
xdotool key a Right
sleep 0.5
xdotool keydown Control_L
sleep 0.2
xdotool keyup Control_L
expect_end 0
grep -q '^[0-9]*:39+$' rec.txt || fail "Space is missing from the recording: $(cat rec.txt)"
grep -q '^[0-9]*:14d-$' rec.txt || fail "the Right arrow is missing from the recording: $(cat rec.txt)"
grep -q '^[0-9]*:1d+$' rec.txt || fail "Left Ctrl is missing from the recording: $(cat rec.txt)"
for s in r1 r2 r3; do cp "$s.bmp" "rec-$s.bmp"; done
SDL_VIDEODRIVER=dummy ZYNTAR_CLOCK=virtual ZYNTAR_INPUT=@rec.txt ZYNTAR_SHOT=$shots_at ZYNTAR_QUIT_MS=5000 \
    ./zyntar94 > /dev/null 2>&1 || fail "the replay failed"
for s in r1 r2 r3; do cmp -s "$s.bmp" "rec-$s.bmp" || fail "$s.bmp of the replay differs from the recorded run"; done
SDL_VIDEODRIVER=dummy ZYNTAR_CLOCK=virtual ZYNTAR_SHOT=$shots_at ZYNTAR_QUIT_MS=5000 \
    ./zyntar94 > /dev/null 2>&1 || fail "the run without keys failed"
cmp -s r3.bmp rec-r3.bmp && fail "the keys left no mark in the pictures: $(cat rec.txt)"
echo "ok: $(wc -l < rec.txt) recorded key events replay to identical pictures"
