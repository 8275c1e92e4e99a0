#!/bin/bash
# Times the compilation of a full-size static translation: the files that
# tools/translate generates for tests/dos/game_layout.asm (laid out like the
# game, under its code map), compiled with the build's own commands and flags,
# JOBS at a time (default 2, as on a two-core machine). Prints the wall time,
# the CPU time of all compilers and the largest compiler's peak memory.
#
#   bench/compile_time.sh [BUILD_DIR] [JOBS]     (defaults: build, 2)
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
jobs=${2:-2}
cd "$build"
if ! command -v ninja > /dev/null || [ ! -f build.ninja ]; then
  echo "compile_time.sh: $build is not a Ninja build directory" >&2
  exit 2
fi
ninja game_layout_translation_translation > /dev/null
mapfile -t cmds < <(ninja -t commands zyntar94_layout |
  grep -E -- '-c [^ ]*/game_layout_translation_translation(_[0-9]+)?\.cpp$')
if [ ${#cmds[@]} -eq 0 ]; then
  echo "compile_time.sh: no full-size translation in $build (a sanitizer build has none)" >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Each compiler writes its object into the scratch folder and its
# "wall user system peak-KB" line into a file of its own.
n=0
for c in "${cmds[@]}"; do
  n=$((n + 1))
  c=$(sed -E "s| -o [^ ]+\.o | -o $work/$n.o |; s| -MD -MT [^ ]+ -MF [^ ]+||" <<< "$c")
  printf '/usr/bin/time -f "%%e %%U %%S %%M" -o %q sh -c %q\n' "$work/$n.time" "$c" > "$work/$n.sh"
done
start=$(date +%s.%N)
seq "$n" | xargs -P "$jobs" -I{} bash "$work/{}.sh"
end=$(date +%s.%N)
cat "$work"/*.time | awk -v n="$n" -v j="$jobs" -v wall="$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" '
  { cpu += $2 + $3; if ($4 > peak) peak = $4; if ($1 > longest) longest = $1 }
  END {
    printf "full-size translation: %d files, %d at a time\n", n, j
    printf "wall %.1f s, CPU %.1f s, longest file %.1f s, peak memory of one compiler %.0f MB\n",
      wall, cpu, longest, peak / 1024
  }'
