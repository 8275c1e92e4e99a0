#!/usr/bin/env bash
# The module refuses a foreign executable with exactly what zyntar94 says on
# standard error when given the same file.
#
#   web_refuse.sh NODE WEB_TOOL MODULE ZYNTAR94 FOREIGN.EXE WORK
set -uo pipefail
node=$1 tool=$2 module=$3 zyntar94=$4 foreign=$5 work=$6
fail() { echo "FAIL: $*"; exit 1; }
rm -rf "$work"
mkdir -p "$work/home"
"$node" "$tool" refuse "$module" "$foreign" "$work/web.txt" || fail "the module's refusal"
(cd "$work" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ZYNTAR_CLOCK=virtual ZYNTAR_QUIT_MS=2000 \
    XDG_DATA_HOME="$work/home" "$zyntar94" "$foreign" > /dev/null 2> "$work/zyntar94.txt")
said=$(head -n 1 "$work/zyntar94.txt")
[ -n "$said" ] || fail "zyntar94 said nothing of the foreign executable"
[ "$(cat "$work/web.txt")" = "$said" ] || fail "the module said \"$(cat "$work/web.txt")\", zyntar94 \"$said\""
echo "ok: the module refuses a foreign executable with zyntar94's words: $said"
