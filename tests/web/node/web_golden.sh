#!/usr/bin/env bash
# The golden game of tests/golden in the WebAssembly module, frame by frame:
# web_tool.js types the golden key script as the native test front end
# (libretro_frontend) types it on the native core, with the same zyntar.cfg
# (digital sound); every picture at the golden times and the whole sound must
# be the same, and the native core's are zyntar94's (golden_core.sh).
#
#   web_golden.sh NODE WEB_TOOL FRONTEND CORE MODULE STANDIN.EXE GOLDEN_TOOL WORK ENGINE
set -uo pipefail
node=$1 tool=$2 frontend=$3 core=$4 module=$5 standin=$6 golden=$7 work=$8 engine=$9
fail() { echo "FAIL: $*"; exit 1; }

# The golden game (keys, shots, names), as zyntar94 plays it.
source "$(dirname "$0")/../../golden/golden_script.sh"

rm -rf "$work"
mkdir -p "$work/data"
cp "$(dirname "$standin")"/*.voc "$standin" "$work/data/"
printf '\002\000\005\000\040\002\001\000\000\000\000\000' > "$work/data/zyntar.cfg"   # digital sound

"$frontend" play "$core" "$work/data/ZYNTAR.EXE" "$engine" "$keys" "$shots" "$work/native" ||
    fail "the native core's run"
"$node" "$tool" play "$module" "$work/data/ZYNTAR.EXE" "$engine" "$keys" "$shots" "$work/web" ||
    fail "the module's run"

for s in $names; do
    "$golden" same "$work/native/$s.bmp" "$work/web/$s.bmp" || fail "$s: the module's picture differs from the core's"
done
distinct=$(for s in $names; do md5sum < "$work/web/$s.bmp"; done | sort -u | wc -l)
[ "$distinct" -ge 5 ] || fail "the pictures hardly differ from each other ($distinct distinct)"
echo "ok: the module's $(echo $names | wc -w) pictures equal the native core's"

n=$(($(stat -c %s "$work/native/sound.wav") - 44))
[ "$n" -gt $((44100 * 2 * 20)) ] || fail "only $n bytes of sound"
cmp "$work/native/sound.wav" "$work/web/sound.wav" || fail "the module's sound differs from the core's"
[ "$("$golden" peak "$work/web/sound.wav")" -gt 1000 ] || fail "the sound is silent"
echo "ok: the module's sound equals the native core's over $((n / 2)) samples"
