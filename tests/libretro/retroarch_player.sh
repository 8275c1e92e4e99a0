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
source "$(dirname "$0")/retroarch_config.sh"
retroarch_test_begin
mkdir -p "$work/config/cores/zyntar94"
echo "rgui_config_directory = \"$work/config/cores\"" >> "$work/config/retroarch.cfg"
retroarch_network
# What RetroArch keeps after a player chose "static" in an older core.
echo 'zyntar94_backend = "static"' > "$work/config/cores/zyntar94/zyntar94.opt"

# launch LOG: RetroArch on the stand-in, its window in window, once it plays
# (at most two minutes).
launch() {
    retroarch_start "$1" -L "$work/cores/zyntar94_libretro.so" "$work/game/ZYNTAR.EXE"
    window=$(game_window "$ra" "^RetroArch")
    [ -n "$window" ] || fail "no RetroArch window appeared: $(tail -20 "$1")"
    retroarch_status PLAYING
}

launch "$work/first.log"
# RetroArch itself sets a saved value the core does not offer back to the
# default; a front end that hands it over gets it refused on screen (the
# libretro_options tests). Either way the core runs on.
grep -q 'SHUTDOWN' "$work/first.log" && fail "the core shut down: $(grep zyntar94 "$work/first.log" | tail -5)"
# Vector 9 at $100024: the stand-in's keyboard handler, in its code segment 1000h.
got=
for _ in $(seq 100); do
    got=$(retroarch_command "READ_CORE_MEMORY 100024 4")
    [[ "$got" =~ ^"READ_CORE_MEMORY 100024 "[0-9A-Fa-f]{2}" "[0-9A-Fa-f]{2}" 00 10"$ ]] && break
    sleep 0.2
done
[[ "$got" =~ " 00 10"$ ]] || fail "the interrupt table at \$100000 holds for vector 9: $got"
echo "RetroArch reads the keyboard vector at \$100024: $got"
# Scroll Lock gives the keyboard to the game (RetroArch's Game Focus, as the
# core tells the player): Space then reaches it and starts a game.
# RetroArch reads the key map once a frame: a press and release between two
# reads would go unseen, so Scroll Lock is held until the log says Game Focus
# is on (at most two minutes).
focus
xdotool keydown Scroll_Lock
for _ in $(seq 1200); do
    grep -qi 'game focus.*on' "$work/first.log" && break
    sleep 0.1
done
xdotool keyup Scroll_Lock
grep -qi 'game focus.*on' "$work/first.log" || fail "Scroll Lock did not turn Game Focus on: $(tail -5 "$work/first.log")"
retroarch_hold space "$lives" 2 "03 00"
echo "with Game Focus Space started a game (lives at \$$lives)"
retroarch_end
retroarch_commands_start
launch "$work/second.log"
grep -q 'SHUTDOWN' "$work/second.log" && fail "the second launch shut the core down"
echo "ok: with \"static\" saved for a core without a translation the core plays, and plays again at the next launch"
