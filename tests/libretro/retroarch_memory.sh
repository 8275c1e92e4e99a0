#!/usr/bin/env bash
# Debian's RetroArch finds the stand-in's lives through the core's memory
# map, as its cheats and achievements do: through its network commands
# (READ_CORE_MEMORY, WRITE_CORE_MEMORY) it reads 3 lives when a game has
# started, writes 7 and, a second of play later, reads what the game went on
# with. The game may lose a life in that second, however busy the machine is,
# so anything from 4 to 7 shows it counts on from the 7 written; 3 or less
# would mean the write never reached the game's own count.
#
#   retroarch_memory.sh CORE INFO STANDIN.EXE FRONTEND WORK
set -uo pipefail
core=$1 info=$2 standin=$3 frontend=$4 work=$5
fail() { echo "FAIL: $*"; exit 1; }
command -v retroarch > /dev/null || fail "retroarch is not installed (scripts/bootstrap.sh installs it)"
rm -rf "$work"
mkdir -p "$work/game" "$work/saves" "$work/config" "$work/shots"
cp "$(dirname "$standin")"/*.voc "$standin" "$work/game/"
read -r _ lives < <("$frontend" where "$standin") || fail "no lives found in the stand-in"

source "$(dirname "$0")/../window/x_session.sh"
source "$(dirname "$0")/retroarch_config.sh"
trap 'retroarch_end; x_session_end' EXIT
x_session_start
# A UDP port nobody holds now for RetroArch's commands.
port=$(python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
retroarch_config "$work/config/retroarch.cfg" "$work" "$work/shots"
retroarch_cores "$core" "$info"
cat >> "$work/config/retroarch.cfg" <<CFG
network_cmd_enable = "true"
network_cmd_port = "$port"
CFG
retroarch_start "$work/retroarch.log" -L "$work/cores/zyntar94_libretro.so" "$work/game/ZYNTAR.EXE"
window=$(game_window "$ra" "^RetroArch")
[ -n "$window" ] || fail "no RetroArch window appeared: $(tail -20 "$work/retroarch.log")"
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
# Until the core runs (RetroArch answers its status), at most two minutes.
for _ in $(seq 120); do
    command GET_STATUS | grep -q '^GET_STATUS PLAYING' && break
    sleep 1
done
command GET_STATUS | grep -q '^GET_STATUS PLAYING' || fail "RetroArch plays nothing: $(tail -20 "$work/retroarch.log")"
# Fire (the RetroPad's B, key z) starts a game; its lives are set then. It is
# held until they are (at most two minutes), so that a machine too busy to run
# a frame while a short press lasts still starts the game.
got=
xdotool keydown --window "$window" z 2> /dev/null
for _ in $(seq 600); do
    got=$(command "READ_CORE_MEMORY $lives 2")
    [ "$got" = "READ_CORE_MEMORY $lives 03 00" ] && break
    sleep 0.2
done
xdotool keyup --window "$window" z 2> /dev/null
[ "$got" = "READ_CORE_MEMORY $lives 03 00" ] || fail "RetroArch reads the lives as: $got"
got=$(command "WRITE_CORE_MEMORY $lives 07")
[ "$got" = "WRITE_CORE_MEMORY $lives 1" ] || fail "RetroArch's write of the lives answered: $got"
sleep 1
got=$(command "READ_CORE_MEMORY $lives 2")
[[ "$got" =~ ^"READ_CORE_MEMORY $lives "0[4-7]" 00"$ ]] || fail "after the write RetroArch reads the lives as: $got"
echo "ok: RetroArch reads 3 lives at $lives through the core's memory map, writes 7, and the game goes on from 7: $got"
