#!/usr/bin/env bash
# Builds zyntar94 (Release) and runs it with the given arguments. When no
# ZYNTAR.EXE is at hand (in build/data/ or build/), it runs the stand-in demo.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/bootstrap.sh"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$top/build" --target zyntar94 standin
have_game() {
  for d in "$top/build/data" "$top/build"; do
    [ -d "$d" ] && ls "$d" | grep -qix 'zyntar.exe' && return 0
  done
  return 1
}
if have_game; then
  exec "$top/build/zyntar94" "$@"
fi
echo "run.sh: no ZYNTAR.EXE in $top/build/data/: running the stand-in demo (Esc or closing the window ends it)"
demo="$top/build/standin-run"
mkdir -p "$demo/data"
cp "$top/build/tools/standin/standin.exe" "$demo/data/ZYNTAR.EXE"
cd "$demo"
exec "$top/build/zyntar94" "$@"
