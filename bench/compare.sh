#!/bin/bash
# Sets the two back ends against DOSBox and native code on the CPU-bound
# benchmark programs: bench/sieve.asm (sieve, far calls, MUL/DIV, REP string
# instructions) and the standalone form of game_layout's `work` (checksum with
# DIV/MUL/shifts, REP MOVSB). Every figure is the CPU time (user + system) of a
# whole process, the median of RUNS rounds in which all take turns: DOSBox 0.74 (Debian's package,
# core=dynamic, cycles=max, headless), our static translation and our executor
# (the runners that hold each program's translation, ZYNTAR_ENGINE=static or
# exec, on the virtual clock). Native is the CPU time of the same algorithm in
# C++ (bench_vs_dosbox). Every run's checksum must equal the native one.
#
#   bench/compare.sh [BUILD_DIR] [RUNS]     (defaults: build, 3)
#
# DOSBox is installed with apt-get when it is missing: this script is the only
# thing that needs it; no build or test does.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
runs=${2:-3}
bench=$build/bench
for f in bench_vs_dosbox dosrun_sieve dosrun_layout sieve.exe layout_long.exe; do
  if [ ! -e "$bench/$f" ]; then
    echo "compare.sh: $bench/$f is missing; build first: cmake --build $build" >&2
    exit 2
  fi
done

if ! command -v dosbox > /dev/null; then
  echo "compare.sh: installing dosbox (apt-get)" >&2
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd=sudo
  $sudo_cmd apt-get install -y -q dosbox > /dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ZYNTAR_CLOCK=virtual

cat > "$work/dosbox.conf" <<'EOF'
[sdl]
fullscreen=false
output=surface
autolock=false
[dosbox]
machine=svga_s3
memsize=16
[render]
frameskip=0
aspect=false
scaler=none
[cpu]
core=dynamic
cputype=auto
cycles=max
[mixer]
nosound=true
[midi]
mpu401=none
mididevice=none
[sblaster]
sbtype=none
[gus]
gus=false
[speaker]
pcspeaker=false
tandy=off
disney=false
[joystick]
joysticktype=none
[serial]
serial1=disabled
serial2=disabled
serial3=disabled
serial4=disabled
[dos]
xms=false
ems=false
umb=false
[autoexec]
EOF
cp "$bench/sieve.exe" "$work/SIEVE.EXE"
cp "$bench/layout_long.exe" "$work/LAYOUT.EXE"

# cpu_time OUT_FILE COMMAND...: runs the command with its standard output in
# OUT_FILE and prints its CPU time in seconds.
cpu_time() {
  local out=$1 t
  shift
  t=$( { TIMEFORMAT='%3U %3S'; time "$@" > "$out" 2> /dev/null; } 2>&1 )
  awk '{ printf "%.3f\n", $1 + $2 }' <<< "$t"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# run_dosbox EXE OUT_FILE: the program under DOSBox, its output redirected to a
# file on the mounted folder (DOSBox draws its console in its own window).
run_dosbox() {
  rm -f "$work/OUT.TXT"
  dosbox -conf "$work/dosbox.conf" -noconsole \
    -c "mount c $work" -c "c:" -c "$1 > OUT.TXT" -c "exit" > /dev/null 2>&1
  tr -d '\r' < "$work/OUT.TXT" > "$2"
}

# measure NAME COMMAND...: the CPU time of one run; the first line of its
# output must be the native checksum.
measure() {
  local name=$1 t got
  shift
  t=$(cpu_time "$work/out" "$@")
  got=$(head -n 1 "$work/out" | tr -d '\r')
  if [ "$got" != "$want" ]; then
    echo "compare.sh: $name printed '$got', native '$want'" >&2
    return 1
  fi
  echo "$t"
}

run_dosbox_timed() { run_dosbox "$1" "$work/dosbox_out"; cat "$work/dosbox_out"; }

# Start-up of DOSBox alone (an empty session), for reference.
startup=$(for i in $(seq "$runs"); do
  cpu_time /dev/null dosbox -conf "$work/dosbox.conf" -noconsole -c "exit"
done | median)

printf '%-8s %12s %8s %8s %8s %8s %13s %13s %13s %13s %9s\n' program "guest insns" native static executor dosbox \
  "static/native" "dosbox/exec" "(-start-up)" "exec/static" "start-up"
for prog in sieve layout; do
  if [ $prog = sieve ]; then
    in_cpp=("$bench/bench_vs_dosbox" sieve 7200)
    ours=("$bench/dosrun_sieve" "$work/SIEVE.EXE")
    dos=SIEVE.EXE
  else
    in_cpp=("$bench/bench_vs_dosbox" layout 52000)
    ours=("$bench/dosrun_layout" --map main "$work/LAYOUT.EXE")
    dos=LAYOUT.EXE
  fi
  native=$("${in_cpp[@]}")
  want=$(head -n 1 <<< "$native")
  read -r _ _ _ insns <<< "$(tail -n 1 <<< "$native")"
  # The four take turns, RUNS rounds, so that a host whose speed drifts
  # (a shared or throttled machine) weighs on all of them alike.
  l_native="" l_static="" l_exec="" l_dosbox=""
  for i in $(seq "$runs"); do
    native=$("${in_cpp[@]}")
    read -r _ t _ _ <<< "$(tail -n 1 <<< "$native")"
    l_native+="$t"$'\n'
    l_static+="$(export ZYNTAR_ENGINE=static; measure "$prog static" "${ours[@]}")"$'\n'
    l_exec+="$(export ZYNTAR_ENGINE=exec; measure "$prog executor" "${ours[@]}")"$'\n'
    l_dosbox+="$(measure "$prog dosbox" run_dosbox_timed $dos)"$'\n'
  done
  t_native=$(printf '%s' "$l_native" | median)
  t_static=$(printf '%s' "$l_static" | median)
  t_exec=$(printf '%s' "$l_exec" | median)
  t_dosbox=$(printf '%s' "$l_dosbox" | median)
  awk -v p=$prog -v n="$insns" -v a="$t_native" -v s="$t_static" -v e="$t_exec" -v d="$t_dosbox" -v u="$startup" 'BEGIN {
    printf "%-8s %12d %8.3f %8.3f %8.3f %8.3f %12.2fx %12.2fx %12.2fx %12.2fx %8.0f%%\n", p, n, a, s, e, d, s / a, d / e, (d - u) / e, e / s, 100 * u / d }'
done
echo "CPU seconds, median of $runs whole-process runs (native: the computation alone);"
echo "dosbox: DOSBox $(dosbox -version 2>/dev/null | grep -o 'version [0-9.a-z-]*' | head -n 1 | cut -d' ' -f2) core=dynamic cycles=max, of which start-up and exit ${startup} s"
echo "dosbox/exec above 1 means the executor is faster than DOSBox; (-start-up): the same without DOSBox's start-up and exit;"
echo "start-up: the share of DOSBox's time that is its start-up and exit (the programs are long enough when it is under 20 %)"
