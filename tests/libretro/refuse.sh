#!/usr/bin/env bash
# The core refuses a foreign executable and a missing one through the log and
# the process goes on to play the stand-in (the test front end checks that);
# each refusal says exactly what zyntar94 says on standard error when given
# the same file on its command line.
#
#   refuse.sh FRONTEND CORE ZYNTAR94 FOREIGN.EXE STANDIN.EXE WORK
set -uo pipefail
frontend=$1 core=$2 zyntar94=$3 foreign=$4 standin=$5 work=$6
fail() { echo "FAIL: $*"; exit 1; }
rm -rf "$work"
mkdir -p "$work/home"
missing=$work/nowhere/ZYNTAR.EXE
"$frontend" refuse "$core" "$foreign" "$missing" "$standin" "$work" || fail "the test front end"
for what in foreign missing; do
    file=$foreign
    [ "$what" = missing ] && file=$missing
    (cd "$work" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ZYNTAR_CLOCK=virtual ZYNTAR_QUIT_MS=2000 \
        XDG_DATA_HOME="$work/home" "$zyntar94" "$file" > /dev/null 2> "$work/$what-zyntar94.txt")
    said=$(head -n 1 "$work/$what-zyntar94.txt")
    [ -n "$said" ] || fail "zyntar94 said nothing of the $what executable"
    [ "$(cat "$work/$what.txt")" = "$said" ] ||
        fail "the core said \"$(cat "$work/$what.txt")\" of the $what executable, zyntar94 \"$said\""
done
echo "ok: the core refuses a foreign and a missing executable with zyntar94's words"
