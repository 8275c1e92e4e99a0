#!/usr/bin/env bash
# Debian's RetroArch finds the stand-in's lives through the core's memory
# map, as its cheats and achievements do: through its network commands
# (READ_CORE_MEMORY, WRITE_CORE_MEMORY) it reads 3 lives when a game has
# started, writes 7 and, 70 frames (a second of the game) later, reads what
# the game went on with. RetroArch is paused and runs frame by frame on
# command, so the test counts the game's frames whatever the machine's load.
# The game may lose a life in that second, so anything from 4 to 7 shows it
# counts on from the 7 written; 3 or less would mean the write never reached
# the game's own count.
#
#   retroarch_memory.sh CORE INFO STANDIN.EXE FRONTEND WORK
set -uo pipefail
core=$1 info=$2 standin=$3 frontend=$4 work=$5
fail() { echo "FAIL: $*"; exit 1; }
source "$(dirname "$0")/retroarch_config.sh"
retroarch_test_begin
retroarch_network
retroarch_start "$work/retroarch.log" -L "$work/cores/zyntar94_libretro.so" "$work/game/ZYNTAR.EXE"
window=$(game_window "$ra" "^RetroArch")
[ -n "$window" ] || fail "no RetroArch window appeared: $(tail -20 "$work/retroarch.log")"
# From here on the core runs a frame only when asked to, so what follows
# counts frames of the game, not seconds of a machine that may be busy.
retroarch_pause
# Fire (the RetroPad's B, key z) starts a game; its lives are set then.
retroarch_hold z "$lives" 2 "03 00"
got=$(retroarch_command "WRITE_CORE_MEMORY $lives 07")
[ "$got" = "WRITE_CORE_MEMORY $lives 1" ] || fail "RetroArch's write of the lives answered: $got"
got=$(retroarch_command "READ_CORE_MEMORY $lives 2")
[ "$got" = "READ_CORE_MEMORY $lives 07 00" ] || fail "right after the write RetroArch reads the lives as: $got"
# A second of play (70 frames): the game may lose a life in it, so anything
# from 4 to 7 shows it counts on from the 7 written.
retroarch_frames 70
got=$(retroarch_command "READ_CORE_MEMORY $lives 2")
[[ "$got" =~ ^"READ_CORE_MEMORY $lives "0[4-7]" 00"$ ]] || fail "70 frames after the write RetroArch reads the lives as: $got"
echo "ok: RetroArch reads 3 lives at $lives through the core's memory map, writes 7, and the game goes on from 7: $got"
