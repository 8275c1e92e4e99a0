#!/usr/bin/env bash
# The Windows build (scripts/build-windows.sh) under Wine, beside the Linux
# build of the same sources.
#
#   wine_tests.sh prefix|pe|missing_exe|standin|console|real_window WINDIR PREFIX [ARGS...]
#
# WINDIR is the Windows build folder (zyntar94.exe, tools/dosrun/dosrun.exe);
# PREFIX is the Wine prefix, made afresh by "prefix" at the start of each test
# run and shared by the others.
# Every Wine run is bounded by timeout, and both its exit status and its output
# are checked: Wine can end with status 0 when a program never started.
set -uo pipefail
what=$1 windir=$2
export WINEPREFIX=$3
shift 3
fail() { echo "FAIL: $*"; exit 1; }

export WINEARCH=win64 WINEDEBUG=-all
# No debugger dialog on a crash (the program ends instead), no downloads of
# Mono or Gecko, no desktop menu entries.
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d;winemenubuilder.exe=d"
export SDL_AUDIODRIVER=dummy
unset ZYNTAR_CLOCK ZYNTAR_INPUT ZYNTAR_SHOT ZYNTAR_QUIT_MS ZYNTAR_RECORD ZYNTAR_ENGINE

work=$(mktemp -d /tmp/zyntar_wine_XXXXXX)
source "$(dirname "$0")/../window/x_session.sh"
trap x_session_end EXIT

# A game folder in $work/NAME with the program and the stand-in as ZYNTAR.EXE
# in data/ (no stand-in when STANDIN is empty).
game_folder() {
    local dir=$work/$1 exe=$2 standin=$3
    mkdir -p "$dir/data"
    cp "$exe" "$dir/"
    [ -n "$standin" ] && cp "$standin" "$dir/data/ZYNTAR.EXE"
    echo "$dir"
}

case $what in
prefix)
    # A new prefix for this run: nothing left from an earlier one.
    wineserver -k 2> /dev/null
    rm -rf "$WINEPREFIX"
    timeout -k 5 300 wine wineboot -i > "$work/boot.txt" 2>&1
    status=$?
    timeout -k 5 60 wineserver -w
    [ "$status" -eq 0 ] || fail "wineboot ended with status $status: $(cat "$work/boot.txt")"
    [ -d "$WINEPREFIX/drive_c/windows/system32" ] || fail "no Windows folder in the new prefix"
    echo "ok: fresh Wine prefix $WINEPREFIX"
    ;;

pe)
    # zyntar94.exe is a GUI program, with no link time in its header, that
    # imports system DLLs only (SDL2, SDL2_image, Capstone and the C and C++
    # run-times are linked in).
    head=$(x86_64-w64-mingw32-objdump -p "$windir/zyntar94.exe") || fail "objdump cannot read zyntar94.exe"
    grep -q '^Subsystem[[:space:]]*00000002' <<< "$head" || fail "not a GUI program: $(grep '^Subsystem' <<< "$head")"
    grep -q '^Time/Date[[:space:]]*Thu Jan  1 00:00:00 1970' <<< "$head" || fail "a link time in the header: $(grep '^Time/Date' <<< "$head")"
    dlls=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<< "$head" | tr 'A-Z' 'a-z' | sort | tr '\n' ' ')
    [ -n "$dlls" ] || fail "no imported DLLs found"
    for dll in $dlls; do
        case " advapi32.dll gdi32.dll imm32.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll setupapi.dll shell32.dll user32.dll version.dll winmm.dll " in
        *" $dll "*) ;;
        *) fail "zyntar94.exe imports $dll, which Windows does not bring" ;;
        esac
    done
    echo "ok: GUI program, no link time, imports $dlls"
    ;;

missing_exe)
    # Without ZYNTAR.EXE: one message naming the data folder the Windows way,
    # status 1.
    dir=$(game_folder missing "$windir/zyntar94.exe" "")
    cd "$dir"
    SDL_VIDEODRIVER=dummy timeout -k 5 60 wine ./zyntar94.exe > out.txt 2> err.txt
    status=$?
    [ "$status" -eq 1 ] || fail "exit status $status, expected 1: $(cat err.txt)"
    [ -s out.txt ] && fail "unexpected output: $(cat out.txt)"
    want="zyntar94: ZYNTAR.EXE not found next to the port (looked in $(winepath -w "$dir" 2> /dev/null)\\data\\)"
    printf '%s\n' "$want" | cmp -s - err.txt || fail "standard error is: $(cat err.txt), expected: $want"
    echo "ok: $want, status 1"
    ;;

standin)
    # The stand-in on the virtual clock with a key script, timed screenshots,
    # the timed quit and a recording, on Windows and on Linux: the same
    # pictures and the same recording to the bit. A Windows build holding the
    # stand-in's translation (build-windows.sh --exe) runs it on both back ends.
    linux=$1 standin=$2
    run_env=(SDL_VIDEODRIVER=dummy ZYNTAR_CLOCK=virtual ZYNTAR_INPUT=500:39,700:1e,1000:4b
        ZYNTAR_SHOT=1200:b.bmp,800:a.bmp,1300:c.bmp ZYNTAR_QUIT_MS=1400 ZYNTAR_RECORD=rec.txt)
    lin=$(game_folder lin "$linux" "$standin")
    (cd "$lin" && env "${run_env[@]}" XDG_DATA_HOME="$work/xdg" timeout 120 ./zyntar94 > out.txt 2> err.txt) ||
        fail "the Linux run failed: $(cat "$lin/err.txt")"
    engines=exec
    [ -f "$windir/zyntar94_translation.cpp" ] && engines="static exec"
    for engine in $engines; do
        win=$(game_folder "win-$engine" "$windir/zyntar94.exe" "$standin")
        (cd "$win" && env "${run_env[@]}" ZYNTAR_ENGINE=$engine timeout -k 5 120 wine ./zyntar94.exe > out.txt 2> err.txt)
        status=$?
        [ "$status" -eq 0 ] || fail "$engine: exit status $status: $(cat "$win/err.txt")"
        [ -s "$win/err.txt" ] && fail "$engine: unexpected messages: $(cat "$win/err.txt")"
        for f in a b c; do
            [ "$(head -c 2 "$win/$f.bmp" 2> /dev/null)" = "BM" ] || fail "$engine: $f.bmp is missing or no BMP"
            cmp "$win/$f.bmp" "$lin/$f.bmp" || fail "$engine: $f.bmp differs between Windows and Linux"
        done
        cmp -s "$win/b.bmp" "$win/c.bmp" && fail "$engine: b.bmp and c.bmp are the same although the colours cycle"
        [ "$(wc -l < "$win/rec.txt")" -eq 6 ] || fail "$engine: the recording holds not the six key events: $(cat "$win/rec.txt")"
        cmp "$win/rec.txt" "$lin/rec.txt" || fail "$engine: the recordings differ: $(od -c "$win/rec.txt" | head -n 3)"
        echo "ok: $engine: status 0, screenshots a, b, c and the recording identical to the Linux build's"
    done
    ;;

console)
    # DOS programs' console output (standard output and error, the text left
    # on the text page included) and exit status through dosrun: the same
    # bytes on Windows as on Linux (the programs' files go to the per-user
    # folder, in the Wine prefix and in the work folder).
    linux_dosrun=$1
    shift
    for prog in "$@"; do
        name=$(basename "$prog" .exe)
        cp "$prog" "$work/$name.exe"
        for sys in win lin; do
            if [ $sys = win ]; then
                (cd "$work" && SDL_VIDEODRIVER=dummy ZYNTAR_CLOCK=virtual \
                    timeout -k 5 60 wine "$windir/tools/dosrun/dosrun.exe" "$name.exe" > "$name.$sys.out" 2> "$name.$sys.err")
            else
                (cd "$work" && SDL_VIDEODRIVER=dummy ZYNTAR_CLOCK=virtual XDG_DATA_HOME="$work/xdg" \
                    timeout 60 "$linux_dosrun" "$name.exe" > "$name.$sys.out" 2> "$name.$sys.err")
            fi
            echo $? > "$work/$name.$sys.status"
        done
        grep -q '^regs ' "$work/$name.win.out" || fail "$name: dosrun.exe did not run to the end: $(cat "$work/$name.win.err")"
        for part in status out err; do
            cmp "$work/$name.win.$part" "$work/$name.lin.$part" ||
                fail "$name: $part differs: Windows $(od -c "$work/$name.win.$part" | head -n 3), Linux $(od -c "$work/$name.lin.$part" | head -n 3)"
        done
        echo "ok: $name: status $(cat "$work/$name.win.status"), $(stat -c %s "$work/$name.win.out") bytes out and $(stat -c %s "$work/$name.win.err") bytes on standard error, as on Linux"
    done
    ;;

real_window)
    # A real window under Xvfb with a window manager: closing it through the
    # window manager protocol (WM_DELETE_WINDOW) ends the program with status 0.
    # Wine's desktop belongs to the first program of a Wine server and keeps
    # its display: this test runs alone (RUN_SERIAL) with a server of its own.
    # The second run preloads SLOW_EXIT, a host library whose exit handler
    # takes a second: the Wine server kills a process that is still ending
    # half a second after it has said goodbye, so an end that runs the host
    # libraries' exit handlers after that (ExitProcess) shows as status 137.
    x_close=$1 slow_exit=$2 standin=$3
    trap 'x_session_end; wineserver -k 2> /dev/null' EXIT
    x_session_start
    unset SDL_VIDEODRIVER
    close_run() {
        local what=$1 status dir
        shift
        wineserver -k 2> /dev/null
        dir=$(game_folder "$what" "$windir/zyntar94.exe" "$standin")
        cd "$dir"
        timeout -k 5 120 "$@" wine ./zyntar94.exe > out.txt 2> err.txt &
        game=$!
        window=""
        for _ in $(seq 300); do
            window=$(xdotool search --name "^Zyntar '94\$" 2> /dev/null | head -n1)
            [ -n "$window" ] && break
            kill -0 "$game" 2> /dev/null || break
            sleep 0.1
        done
        [ -n "$window" ] || fail "$what: no window appeared: $(cat err.txt)"
        sleep 1
        kill -0 "$game" 2> /dev/null || fail "$what: the program ended before it was closed: $(cat err.txt)"
        "$x_close" "$window" || fail "$what: could not ask the window to close"
        for _ in $(seq 300); do kill -0 "$game" 2> /dev/null || break; sleep 0.1; done
        kill -0 "$game" 2> /dev/null && fail "$what: the program did not end when its window was closed"
        wait "$game"
        status=$?
        game=
        [ "$status" -eq 0 ] || fail "$what: exit status $status after closing the window: $(cat err.txt)"
        [ -s err.txt ] && fail "$what: unexpected messages: $(cat err.txt)"
        echo "ok: $what: a window appeared; closing it ended the program with status 0"
    }
    close_run window
    close_run slow_exit env LD_PRELOAD="$slow_exit"
    ;;

*)
    fail "unknown test $what"
    ;;
esac
