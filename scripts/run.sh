#!/usr/bin/env bash
# Builds zyntar94 (Release) with the static translation of the program it is
# about to run, and runs it with the given arguments: the player's ZYNTAR.EXE
# when one is in build/data/ (or build/), otherwise the stand-in game.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/bootstrap.sh"
game=""
for d in "$top/build/data" "$top/build"; do
    [ -d "$d" ] || continue
    f=$(ls "$d" | grep -ix 'zyntar.exe' | head -n1 || true)
    if [ -n "$f" ]; then game="$d/$f"; break; fi
done
if [ -n "$game" ]; then
    cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=Release "-DZYNTAR_EXE=$game" >/dev/null
    [ -e "$top/build/game_translation_translation.cpp" ] && [ "$top/build/game_translation_translation.cpp" -nt "$game" ] ||
        echo "run.sh: translating $game into zyntar94 (about a minute the first time)"
    cmake --build "$top/build" --target zyntar94
    exec "$top/build/zyntar94" "$@"
fi
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZYNTAR_EXE= >/dev/null
[ -e "$top/build/standin_translation_translation.cpp" ] ||
    echo "run.sh: translating the stand-in game into zyntar94 (about a minute the first time)"
cmake --build "$top/build" --target zyntar94_standin
echo "run.sh: no ZYNTAR.EXE in $top/build/data/: playing the stand-in game (arrows move, Space fires, Esc leaves)"
demo="$top/build/standin-run"
mkdir -p "$demo/data"
cp "$top/build/tools/standin/data/"* "$demo/data/"
cp "$top/build/zyntar94_standin" "$demo/zyntar94"
cd "$demo"
exec "$demo/zyntar94" "$@"
