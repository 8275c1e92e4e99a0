#!/usr/bin/env bash
# Debian's RetroArch runs the stand-in's core under Xvfb for a number of
# frames and saves a screenshot of the core's last frame (video_gpu_screenshot
# off: the 320 x 200 frame itself). It must equal what zyntar94 shows at the
# end of one of the frames around it (RetroArch may count a frame more or
# less than it runs): the stand-in's title. It runs as the README says, with
# the build's zyntar94_retroarch.cfg naming the info folder, and rewind and
# run-ahead asked for: its log must not say they are unavailable.
#
#   retroarch_title.sh CORE STANDIN.EXE ZYNTAR94_STANDIN GOLDEN_TOOL WORK
set -uo pipefail
core=$1 standin=$2 zyntar94=$3 tool=$4 work=$5
fail() { echo "FAIL: $*"; exit 1; }
command -v retroarch > /dev/null || fail "retroarch is not installed (scripts/bootstrap.sh installs it)"
command -v dbus-run-session > /dev/null || fail "dbus-run-session is not installed"
rm -rf "$work"
mkdir -p "$work/game" "$work/saves" "$work/sdl/data" "$work/config"
cp "$(dirname "$standin")"/*.voc "$standin" "$work/game/"
cp "$work/game/"* "$work/sdl/data/"

frames=140
# Frame f ends at the first poll of the millisecond ceil((f + 1) * 1000 / 70.086).
end_ms() { echo $(((($1 + 1) * 1000000 + 70085) / 70086)); }
shots=""
for f in $((frames - 3)) $((frames - 2)) $((frames - 1)) $frames; do
    shots="$shots${shots:+,}$(end_ms $f):f$f.bmp"
done
(cd "$work/sdl" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ZYNTAR_CLOCK=virtual XDG_DATA_HOME="$work/sdl/home" \
    ZYNTAR_SHOT="$shots" ZYNTAR_QUIT_MS=$(($(end_ms $frames) + 50)) "$zyntar94" > out.txt 2> err.txt) ||
    fail "zyntar94: $(cat "$work/sdl/err.txt")"

source "$(dirname "$0")/../window/x_session.sh"
source "$(dirname "$0")/retroarch_config.sh"
trap 'retroarch_end; x_session_end' EXIT
x_session_start

retroarch_config "$work/config/retroarch.cfg" "$work" "$work"
cat >> "$work/config/retroarch.cfg" <<CFG
libretro_info_path = "$work/config"
rewind_enable = "true"
run_ahead_enabled = "true"
CFG
retroarch_start "$work/retroarch.log" --appendconfig "$(dirname "$core")/zyntar94_retroarch.cfg" -L "$core" \
    --max-frames=$frames --max-frames-ss --max-frames-ss-path="$work/shot.png" "$work/game/ZYNTAR.EXE"
for _ in $(seq 6000); do kill -0 "$ra" 2> /dev/null || break; sleep 0.1; done
kill -0 "$ra" 2> /dev/null && fail "RetroArch did not end after $frames frames: $(tail -20 "$work/retroarch.log")"
wait "$ra"
ra=
[ -s "$work/shot.png" ] || fail "RetroArch saved no screenshot: $(grep -i -E 'error|zyntar|screenshot' "$work/retroarch.log" | tail -20)"
grep -q "zyntar94" "$work/retroarch.log" || fail "RetroArch's log does not name the core"
unavailable=$(grep -i -E '(rewind|run-ahead).*unavailable' "$work/retroarch.log")
[ -z "$unavailable" ] || fail "with the info folder named: $unavailable"
for f in $((frames - 3)) $((frames - 2)) $((frames - 1)) $frames; do
    if "$tool" same "$work/shot.png" "$work/sdl/f$f.bmp" 2> /dev/null; then
        echo "ok: RetroArch's screenshot after $frames frames is the stand-in's title as zyntar94 shows it at $(end_ms $f) ms"
        exit 0
    fi
done
cp "$work/shot.png" "$work/../retroarch_shot.png" 2> /dev/null
fail "RetroArch's screenshot is none of zyntar94's pictures around frame $frames (kept as retroarch_shot.png)"
