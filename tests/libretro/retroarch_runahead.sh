#!/usr/bin/env bash
# Debian's RetroArch plays the stand-in with rewind and run-ahead on, the core
# and its info file in a cores and an info folder as a player puts them: for
# each run-ahead setting (one and two frames, with and without the second
# instance) a few thousand frames of the title and a game, with keys typed
# into RetroArch's window (found through its process) to start the game,
# move and fire. RetroArch's log must show rewind set up and neither rewind
# nor run-ahead unavailable, failing or turned off.
#
#   retroarch_runahead.sh CORE INFO STANDIN.EXE FRONTEND WORK
set -uo pipefail
core=$1 info=$2 standin=$3 frontend=$4 work=$5
fail() { echo "FAIL: $*"; exit 1; }
source "$(dirname "$0")/retroarch_config.sh"
retroarch_test_begin

frames=2400
# Each setting: run-ahead frames:second instance.
for setting in 1:false 2:true 1:true 2:false; do
    ahead=${setting%:*} second=${setting#*:}
    run=$work/run-$ahead-$second
    mkdir -p "$run"
    retroarch_config "$work/config/retroarch.cfg" "$work" "$run"
    retroarch_cores "$core" "$info"
    retroarch_network
    cat >> "$work/config/retroarch.cfg" <<CFG
rewind_enable = "true"
run_ahead_enabled = "true"
run_ahead_frames = "$ahead"
run_ahead_secondary_instance = "$second"
run_ahead_hide_warnings = "false"
vrr_runloop_enable = "true"
CFG
    retroarch_start "$run/retroarch.log" -L "$work/cores/zyntar94_libretro.so" --max-frames=$frames --max-frames-ss \
        --max-frames-ss-path="$run/shot.png" "$work/game/ZYNTAR.EXE"
    window=$(game_window "$ra" "^RetroArch")
    [ -n "$window" ] || fail "no RetroArch window appeared: $(tail -20 "$run/retroarch.log")"
    # RetroArch runs the core at its own rate (vrr_runloop_enable), not as
    # fast as it can, so that its frames are not gone before the keys come.
    # Fire (the RetroPad's B, key z) starts a game on the title: held until
    # the game has set its lives, the keys reach the core under run-ahead.
    retroarch_status PLAYING
    retroarch_hold z "$lives" 2 "03 00"
    # Then the ship moves right and left, firing, until RetroArch has run
    # its frames and ended by itself (at most 20 minutes). What the keys do
    # here is not checked: they keep the game busy.
    keys() {
        xdotool keydown "$1"
        sleep 0.2
        xdotool keyup "$1"
    }
    deadline=$((SECONDS + 1200))
    while [ $SECONDS -lt $deadline ]; do
        kill -0 "$ra" 2> /dev/null || break
        keys z
        xdotool keydown Right
        keys z
        xdotool keyup Right
        xdotool keydown Left
        keys z
        xdotool keyup Left
    done
    kill -0 "$ra" 2> /dev/null && fail "RetroArch did not end after $frames frames"
    wait "$ra"
    ra=
    log=$run/retroarch.log
    grep -q "Initializing rewind buffer" "$log" || fail "run-ahead $ahead, second instance $second: rewind was not set up: $(grep -i -E 'rewind|run-ahead' "$log" | tail)"
    bad=$(grep -i -E 'run-ahead.*(disabled|unavailable|failed)|rewind.*(unavailable|disabled|failed)|failed to (save|load) state' "$log")
    [ -z "$bad" ] || fail "run-ahead $ahead, second instance $second: $bad"
    [ -s "$run/shot.png" ] || fail "run-ahead $ahead, second instance $second: RetroArch saved no screenshot"
    echo "ok: $frames frames with rewind and run-ahead of $ahead frame(s), second instance $second, stayed on"
done
