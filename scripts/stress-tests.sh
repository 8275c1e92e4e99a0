#!/usr/bin/env bash
# Runs the tests that drive real windows and other programs (the window tests,
# Wine, RetroArch, the browser and the README's commands) again and again on a
# busy machine, to show that none of them depends on a quiet or a fast one.
#
#   bash scripts/stress-tests.sh [ROUNDS] [BUSY]
#
# ROUNDS (default 5) runs of those tests with `ctest -j2`, each beside BUSY
# (default 4) busy loops that run for the whole time. Then a table: each
# test's failures and its slowest time over the rounds. The exit status is 1
# when any test failed in any round. The build folder is build/ (BUILD=DIR
# for another, configured and built as scripts/test.sh does: the Windows and
# browser builds beside it); each round's whole ctest output is kept in
# BUILD/stress/round-N.log.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-5} busy=${2:-4}
build=${BUILD:-$top/build}
labels='window|windows|web|readme'
[[ "$rounds" =~ ^[1-9][0-9]*$ ]] || { echo "stress-tests: ROUNDS must be a whole number from 1 on" >&2; exit 2; }
[[ "$busy" =~ ^[0-9]+$ ]] || { echo "stress-tests: BUSY must be a whole number" >&2; exit 2; }
[ -f "$build/CTestTestfile.cmake" ] || { echo "stress-tests: $build holds no build (scripts/test.sh makes one)" >&2; exit 2; }
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
logs=$build/stress
mkdir -p "$logs"
rm -f "$logs"/round-*.log

loops=()
end_loops() {
    [ ${#loops[@]} -gt 0 ] && kill "${loops[@]}" 2> /dev/null
    wait "${loops[@]}" 2> /dev/null
    loops=()
}
trap end_loops EXIT
for _ in $(seq "$busy"); do
    (while :; do :; done) &
    loops+=($!)
done
echo "stress-tests: $rounds rounds of the tests labelled $labels, ctest -j2, beside $busy busy loops"

start=$SECONDS
for r in $(seq "$rounds"); do
    t=$SECONDS
    ctest --test-dir "$build" -L "$labels" -j2 --output-on-failure > "$logs/round-$r.log" 2>&1
    echo "stress-tests: round $r: $(grep -E '^[0-9]+% tests passed' "$logs/round-$r.log" || echo 'ctest gave no summary') ($((SECONDS - t)) s)"
done
end_loops

# ctest's result lines: "  3/41 Test #12: name ......   Passed   12.34 sec"
# (or "***Failed", "***Timeout", "Exception: ...").
echo
awk '
    /Test +#[0-9]+: / {
        line = $0
        sub(/^.*Test +#[0-9]+: /, "", line)
        name = line
        sub(/ .*/, "", name)
        secs = 0
        if (match(line, /[0-9.]+ sec/)) secs = substr(line, RSTART, RLENGTH - 4) + 0
        runs[name]++
        if (line !~ / Passed /) failed[name]++
        if (secs > slowest[name]) slowest[name] = secs
        names[name] = 1
    }
    END {
        printf "%-44s %5s %8s %12s\n", "test", "runs", "failed", "slowest (s)"
        n = 0
        for (name in names) order[++n] = name
        # Slowest first.
        for (i = 1; i <= n; i++)
            for (j = i + 1; j <= n; j++)
                if (slowest[order[j]] > slowest[order[i]]) { t = order[i]; order[i] = order[j]; order[j] = t }
        total = 0
        for (i = 1; i <= n; i++) {
            name = order[i]
            printf "%-44s %5d %8d %12.1f\n", name, runs[name], failed[name], slowest[name]
            total += failed[name]
        }
        printf "%d tests, %d failures in all\n", n, total
        exit total > 0
    }' "$logs"/round-*.log
status=$?
echo "stress-tests: $rounds rounds in $((SECONDS - start)) s; logs in $logs"
exit $status
