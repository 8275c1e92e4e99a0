#!/usr/bin/env bash
# Checks that every commit a merge would bring onto the first-parent line
# builds and passes the unit tests: each first-parent commit of the range, in
# order, is checked out into a worktree of its own, built (the unit tests and
# what they start) and its unit tests run (ctest -L unit). The worktree and
# its build folder are kept between commits and between runs, so each commit
# rebuilds only what it changed. Also checks each subject's length (under 72
# characters). Run it before a branch is merged:
#
#   scripts/check-commits.sh main..BRANCH [-j JOBS]
#
# The worktree and build are in build-check/ at the top of the checkout
# (ZYNTAR_CHECK_DIR chooses another). Exit status 1 when a commit fails; every
# commit is still checked, and the failures are listed at the end.
set -euo pipefail
usage() {
    echo "usage: scripts/check-commits.sh BASE..HEAD [-j JOBS]" >&2
    exit 2
}
[ $# -ge 1 ] || usage
range=$1
shift
jobs=2
while [ $# -gt 0 ]; do
    case $1 in
    -j) [ $# -ge 2 ] || usage; jobs=$2; shift 2 ;;
    *) usage ;;
    esac
done
case $range in *..*) ;; *) usage ;; esac
top=$(cd "$(dirname "$0")/.." && pwd)
work=${ZYNTAR_CHECK_DIR:-$top/build-check}
src=$work/src
build=$work/build
commits=$(git -C "$top" rev-list --first-parent --reverse "$range")
if [ -z "$commits" ]; then
    echo "check-commits: no commit in $range" >&2
    exit 1
fi
mkdir -p "$work"
if ! git -C "$src" rev-parse --git-dir >/dev/null 2>&1; then
    rm -rf "$src"
    git -C "$top" worktree prune
    git -C "$top" worktree add --detach "$src" "${commits%%$'\n'*}" >/dev/null
fi
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
failed=()
n=0 total=$(echo "$commits" | wc -l)
for c in $commits; do
    n=$((n + 1))
    subject=$(git -C "$top" log -1 --format=%s "$c")
    short=$(git -C "$top" rev-parse --short "$c")
    echo "check-commits: [$n/$total] $short $subject"
    if [ ${#subject} -ge 72 ]; then
        echo "check-commits: $short: the subject has ${#subject} characters (72 at most)"
        failed+=("$short subject too long: $subject")
    fi
    git -C "$src" checkout -q --detach --force "$c"
    log=$work/$short.log
    if ! cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >"$log" 2>&1; then
        echo "check-commits: $short does not configure (see $log)"
        failed+=("$short does not configure: $subject")
    elif ! cmake --build "$build" -j "$jobs" --target unit_tests >>"$log" 2>&1; then
        echo "check-commits: $short does not build (see $log)"
        failed+=("$short does not build: $subject")
    elif ! ctest --test-dir "$build" -j "$jobs" -L unit --output-on-failure >>"$log" 2>&1; then
        echo "check-commits: $short fails unit tests (see $log)"
        failed+=("$short fails unit tests: $subject")
    else
        echo "check-commits: $short builds, unit tests pass"
        rm -f "$log"
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "check-commits: ${#failed[@]} of $total commits fail:"
    printf '  %s\n' "${failed[@]}"
    exit 1
fi
echo "check-commits: all $total commits of $range build and pass the unit tests"
