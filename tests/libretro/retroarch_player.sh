#!/usr/bin/env bash
# Debian's RetroArch with a fresh configuration, as a player leaves it, and a
# saved option file naming the back end "static", which the core a player
# copies (without a translation) cannot honour: the core plays on; through RetroArch's network commands the achievement layout for DOS
# answers the interrupt table at $100000 (the keyboard vector the game set,
# in its code at segment 1000h); after Scroll Lock (Game Focus) Space held on
# the keyboard starts a game, whose 3 lives are read at the address the layout
# gives. A second launch with the same option file plays too.
#
#   retroarch_player.sh CORE INFO STANDIN.EXE FRONTEND WORK
set -uo pipefail
core=$1 info=$2 standin=$3 frontend=$4 work=$5
fail() { echo "FAIL: $*"; exit 1; }
command -v retroarch > /dev/null || fail "retroarch is not installed (scripts/bootstrap.sh installs it)"
rm -rf "$work"
mkdir -p "$work/game" "$work/saves" "$work/config/cores/zyntar94" "$work/shots"
cp "$(dirname "$standin")"/*.voc "$standin" "$work/game/"
read -r _ lives < <("$frontend" where "$standin") || fail "no lives found in the stand-in"

source "$(dirname "$0")/../window/x_session.sh"
source "$(dirname "$0")/retroarch_config.sh"
trap 'retroarch_end; x_session_end' EXIT
x_session_start
port=$(python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
retroarch_config "$work/config/retroarch.cfg" "$work" "$work/shots"
retroarch_cores "$core" "$info"
cat >> "$work/config/retroarch.cfg" <<CFG
network_cmd_enable = "true"
network_cmd_port = "$port"
rgui_config_directory = "$work/config/cores"
CFG
# What RetroArch keeps after a player chose "static" in an older core.
echo 'zyntar94_backend = "static"' > "$work/config/cores/zyntar94/zyntar94.opt"

# command TEXT: RetroArch's answer (empty when none came within 10 s).
command() {
    python3 - "$port" "$1" <<'PY'
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.settimeout(10)
s.sendto(sys.argv[2].encode(), ("127.0.0.1", int(sys.argv[1])))
try:
    print(s.recvfrom(4096)[0].decode().strip())
except socket.timeout:
    pass
PY
}
# launch LOG: RetroArch on the stand-in, its window in window, once it plays
# (at most two minutes).
launch() {
    retroarch_start "$1" -L "$work/cores/zyntar94_libretro.so" "$work/game/ZYNTAR.EXE"
    window=$(game_window "$ra" "^RetroArch")
    [ -n "$window" ] || fail "no RetroArch window appeared: $(tail -20 "$1")"
    for _ in $(seq 120); do
        command GET_STATUS | grep -q '^GET_STATUS PLAYING' && return 0
        sleep 1
    done
    fail "RetroArch plays nothing: $(tail -20 "$1")"
}
# hold KEY EXPECT ADDRESS COUNT: with the window focused, KEY held down (a real
# key press, which RetroArch reads from the server's key map) until
# READ_CORE_MEMORY ADDRESS COUNT answers EXPECT (at most two minutes), then
# released; the last answer in got.
hold() {
    focus
    xdotool keydown "$1"
    local until=$((SECONDS + 120))
    while [ $SECONDS -lt $until ]; do
        got=$(command "READ_CORE_MEMORY $3 $4")
        [ "$got" = "READ_CORE_MEMORY $3 $2" ] && break
        sleep 0.2
    done
    xdotool keyup "$1"
}

launch "$work/first.log"
# RetroArch itself sets a saved value the core does not offer back to the
# default; a front end that hands it over gets it refused on screen (the
# libretro_options tests). Either way the core runs on.
grep -q 'SHUTDOWN' "$work/first.log" && fail "the core shut down: $(grep zyntar94 "$work/first.log" | tail -5)"
# Vector 9 at $100024: the stand-in's keyboard handler, in its code segment 1000h.
got=
for _ in $(seq 100); do
    got=$(command "READ_CORE_MEMORY 100024 4")
    [[ "$got" =~ ^"READ_CORE_MEMORY 100024 "[0-9A-Fa-f]{2}" "[0-9A-Fa-f]{2}" 00 10"$ ]] && break
    sleep 0.2
done
[[ "$got" =~ " 00 10"$ ]] || fail "the interrupt table at \$100000 holds for vector 9: $got"
echo "RetroArch reads the keyboard vector at \$100024: $got"
# Scroll Lock gives the keyboard to the game (RetroArch's Game Focus, as the
# core tells the player): Space then reaches it and starts a game.
focus
xdotool key Scroll_Lock
for _ in $(seq 100); do
    grep -qi 'game focus.*on' "$work/first.log" && break
    sleep 0.1
done
grep -qi 'game focus.*on' "$work/first.log" || fail "Scroll Lock did not turn Game Focus on: $(tail -5 "$work/first.log")"
hold space "03 00" "$lives" 2
[ "$got" = "READ_CORE_MEMORY $lives 03 00" ] || fail "with Game Focus, Space held did not start a game: lives read as $got"
echo "with Game Focus Space started a game: $got (lives at \$$lives)"
retroarch_end

launch "$work/second.log"
grep -q 'SHUTDOWN' "$work/second.log" && fail "the second launch shut the core down"
echo "ok: with \"static\" saved for a core without a translation the core plays, and plays again at the next launch"
