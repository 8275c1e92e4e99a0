#!/usr/bin/env bash
# The Windows build (scripts/build-windows.sh) under Wine, beside the Linux
# build of the same sources.
#
#   wine_tests.sh prefix|pe|missing_exe|cmdline|standin|states|core_states|console|real_window|zip|setup WINDIR PREFIX [ARGS...]
#
# WINDIR is the Windows build folder (zyntar94.exe, tools/dosrun/dosrun.exe,
# the .zip in packages/);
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

# Whether the Windows build holds a static translation (build-windows.sh
# --exe): its configuration names the executable it translated.
win_translated() { grep -q '^ZYNTAR_EXE:FILEPATH=.' "$windir/CMakeCache.txt"; }

case $what in
prefix)
    # A new prefix for this run: nothing left from an earlier one.
    wineserver -k 2> /dev/null
    rm -rf "$WINEPREFIX"
    timeout -k 5 900 wine wineboot -i > "$work/boot.txt" 2>&1
    status=$?
    timeout -k 5 300 wineserver -w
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
    # Without ZYNTAR.EXE: one message naming the folders searched the Windows
    # way, the per-user data folder first, status 1.
    dir=$(game_folder missing "$windir/zyntar94.exe" "")
    cd "$dir"
    SDL_VIDEODRIVER=dummy timeout -k 5 300 wine ./zyntar94.exe > out.txt 2> err.txt
    status=$?
    [ "$status" -eq 1 ] || fail "exit status $status, expected 1: $(cat err.txt)"
    [ -s out.txt ] && fail "unexpected output: $(cat out.txt)"
    appdata=$(winepath -w "$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming" 2> /dev/null)
    here=$(winepath -w "$dir" 2> /dev/null)
    want="zyntar94: ZYNTAR.EXE not found: put the game in $appdata\\VEXA\\Zyntar94\\data\\ (also looked in $here\\data\\, $here\\)"
    printf '%s\n' "$want" | cmp -s - err.txt || fail "standard error is: $(cat err.txt), expected: $want"
    echo "ok: $want, status 1"
    ;;

cmdline)
    # The command line as on Linux: usage and the version line on standard
    # output with status 0 (the version line the same as the Linux build's
    # with the same back end, LINUX_EXEC without a translation, LINUX_STANDIN
    # with the stand-in's), an unknown option refused with status 2, and a
    # game named by its folder or by its executable, as Windows passes a file
    # dropped onto zyntar94.exe: played (a screenshot shows it), or named in
    # the not-found line with status 1.
    linux_exec=$1 linux_standin=$2 standin=$3
    dir=$(game_folder cmdline "$windir/zyntar94.exe" "")
    mkdir -p "$dir/games/flat" "$dir/games/nested/data" "$dir/games/empty"
    cp "$standin" "$dir/games/flat/ZYNTAR.EXE"
    cp "$standin" "$dir/games/nested/data/zyntar.exe"
    cd "$dir"
    linux=$linux_exec
    win_translated && linux=$linux_standin
    version=$("$linux" --version) || fail "the Linux build's --version failed"
    [ -n "$version" ] || fail "the Linux build printed no version"
    flat=$(winepath -w "$dir/games/flat" 2> /dev/null)
    play=(ZYNTAR_CLOCK=virtual ZYNTAR_QUIT_MS=1500 ZYNTAR_SHOT=1000:shot.bmp)
    # args | environment | status | standard output (a prefix) | standard error
    cases=(
        "--help||0|Usage: zyntar94 [OPTION]... [GAME]|"
        "-V||0|$version|"
        "--no-such-option||2||zyntar94: unknown option \"--no-such-option\" (zyntar94 --help lists the options)"
        "games\\flat|play|0||"
        "-f $flat\\ZYNTAR.EXE --scale=sharp|play|0||"
        "games\\nested|play|0||"
        "games\\empty|play|1||zyntar94: ZYNTAR.EXE not found in games\\empty (looked in games\\empty\\ and games\\empty\\data\\)"
        "games\\none|play|1||zyntar94: ZYNTAR.EXE not found at games\\none (No such file or directory)"
    )
    for c in "${cases[@]}"; do
        IFS='|' read -r args env want_status want_out want_err <<< "$c"
        extra=()
        [ "$env" = play ] && extra=("${play[@]}")
        rm -f shot.bmp
        # shellcheck disable=SC2086  # the arguments are split as a shell would
        env SDL_VIDEODRIVER=dummy "${extra[@]}" timeout -k 5 300 wine ./zyntar94.exe $args > out.txt 2> err.txt
        status=$?
        [ "$status" -eq "$want_status" ] || fail "$args: exit status $status, expected $want_status: $(cat err.txt)"
        [ "$(head -c ${#want_out} out.txt)" = "$want_out" ] || fail "$args: standard output is $(head -n 3 out.txt)"
        [ -n "$want_out" ] || [ ! -s out.txt ] || fail "$args: unexpected output: $(cat out.txt)"
        [ "$(cat err.txt)" = "$want_err" ] || fail "$args: standard error is: $(cat err.txt), expected: $want_err"
        [ "$env" != play ] || [ "$want_status" -ne 0 ] || [ "$(head -c 2 shot.bmp 2> /dev/null)" = BM ] ||
            fail "$args: the game did not run (no screenshot)"
        echo "ok: zyntar94.exe $args: status $status"
    done
    [ "$(wc -l < <(SDL_VIDEODRIVER=dummy timeout -k 5 300 wine ./zyntar94.exe -V))" -eq 1 ] ||
        fail "--version printed more than one line"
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
    (cd "$lin" && env "${run_env[@]}" XDG_DATA_HOME="$work/xdg" timeout 600 ./zyntar94 > out.txt 2> err.txt) ||
        fail "the Linux run failed: $(cat "$lin/err.txt")"
    engines=exec
    win_translated && engines="static exec"
    for engine in $engines; do
        win=$(game_folder "win-$engine" "$windir/zyntar94.exe" "$standin")
        (cd "$win" && env "${run_env[@]}" ZYNTAR_ENGINE=$engine timeout -k 5 600 wine ./zyntar94.exe > out.txt 2> err.txt)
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

states)
    # Saved states travel: the same run on the virtual clock saves the very same
    # state file on Windows as on Linux, and a state saved by either build,
    # loaded by the other at the start of a fresh run, goes on to the same
    # picture as the run that saved it (on both back ends where the Windows
    # build holds the stand-in's translation).
    linux=$1 standin=$2
    appdata=$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming
    win_slot=$appdata/VEXA/Zyntar94/states/slot0.state
    trap 'rm -rf "$appdata/VEXA"; x_session_end' EXIT
    run_env=(SDL_VIDEODRIVER=dummy ZYNTAR_CLOCK=virtual ZYNTAR_QUIT_MS=4000 ZYNTAR_SHOT=3500:end.bmp
        ZYNTAR_INPUT=500:39,1500:14b+,1900:14b-,2100:39,2300:14d+,2700:14d-,2900:39,3100:36,3400:39,3600:39)
    # run SYSTEM FOLDER [ENV...]: the program of FOLDER on Linux or under Wine.
    run() {
        local sys=$1 dir=$2
        shift 2
        if [ "$sys" = lin ]; then
            (cd "$dir" && env "${run_env[@]}" "$@" XDG_DATA_HOME="$dir/xdg" timeout 600 ./zyntar94 > out.txt 2> err.txt)
        else
            (cd "$dir" && env "${run_env[@]}" "$@" timeout -k 5 600 wine ./zyntar94.exe > out.txt 2> err.txt)
        fi || fail "$sys ${*:-}: exit status $?: $(cat "$dir/err.txt")"
        [ -s "$dir/err.txt" ] && fail "$sys ${*:-}: unexpected messages: $(cat "$dir/err.txt")"
        return 0
    }
    lin=$(game_folder lin "$linux" "$standin")
    win=$(game_folder win "$windir/zyntar94.exe" "$standin")
    cp "$(dirname "$standin")"/*.voc "$lin/data/"
    cp "$(dirname "$standin")"/*.voc "$win/data/"
    lin_slot=$lin/xdg/VEXA/Zyntar94/states/slot0.state

    rm -rf "$appdata/VEXA/Zyntar94/states"
    run lin "$lin" ZYNTAR_STATE_SAVE_MS=2000
    run win "$win" ZYNTAR_STATE_SAVE_MS=2000 ZYNTAR_ENGINE=exec
    [ -s "$lin_slot" ] && [ -s "$win_slot" ] || fail "a run saved no state: $(cat "$lin/out.txt" "$win/out.txt")"
    cmp "$lin/end.bmp" "$win/end.bmp" || fail "the runs that saved differ at 3500 ms"
    cmp "$lin_slot" "$win_slot" || fail "the state saved on Windows differs from the one saved on Linux"
    echo "ok: the state saved at 2000 ms is the same $(stat -c %s "$lin_slot") bytes on Windows as on Linux"
    cp "$lin/end.bmp" "$work/reference.bmp"
    cp "$win_slot" "$work/from_windows.state"

    # Linux's state in the Windows prefix, Windows's in Linux's folder: a fresh
    # run of each loads it at 100 ms and shows at 3500 ms what the saving run did.
    engines=exec
    win_translated && engines="static exec"
    for engine in $engines; do
        cp "$lin_slot" "$win_slot"
        rm -f "$win/end.bmp"
        run win "$win" ZYNTAR_STATE_LOAD_MS=100 ZYNTAR_ENGINE=$engine
        grep -q "state loaded from" "$win/out.txt" || fail "$engine: Windows loaded no state: $(cat "$win/out.txt")"
        cmp "$work/reference.bmp" "$win/end.bmp" || fail "$engine: Windows goes on otherwise from Linux's state"
        echo "ok: $engine: Windows goes on from Linux's state to the same picture"
    done
    cp "$work/from_windows.state" "$lin_slot"
    rm -f "$lin/end.bmp"
    run lin "$lin" ZYNTAR_STATE_LOAD_MS=100
    grep -q "state loaded from" "$lin/out.txt" || fail "Linux loaded no state: $(cat "$lin/out.txt")"
    cmp "$work/reference.bmp" "$lin/end.bmp" || fail "Linux goes on otherwise from Windows's state"
    echo "ok: Linux goes on from Windows's state to the same picture"
    ;;

core_states)
    # The libretro core's states travel too: our front end (state_trip) plays
    # the same frames with the same RetroPad input on the Linux core and, under
    # Wine, on the Windows core; the states taken at frame 400 are the same
    # bytes, and each core, loading the other's state before its first frame,
    # takes the very same state again and shows at frame 699 what the core that
    # saved it showed.
    lin_trip=$1 win_trip=$2 lin_core=$3 standin=$4
    for sys in lin win; do
        mkdir -p "$work/core-$sys"
        cp "$standin" "$(dirname "$standin")"/*.voc "$work/core-$sys/"
    done
    cp "$lin_trip" "$lin_core" "$work/core-lin/"
    cp "$win_trip" "$windir/zyntar94_libretro.dll" "$work/core-win/"
    # trip SYSTEM ENGINE STATE_OUT PICTURE_OUT [STATE_IN]
    trip() {
        local sys=$1 engine=$2
        shift 2
        if [ "$sys" = lin ]; then
            (cd "$work/core-lin" && timeout 600 "./$(basename "$lin_trip")" "./$(basename "$lin_core")" ./ZYNTAR.EXE \
                "$engine" 400 300 "$@" > out.txt 2> err.txt)
        else
            (cd "$work/core-win" && timeout -k 5 600 wine ./state_trip.exe ./zyntar94_libretro.dll ./ZYNTAR.EXE \
                "$engine" 400 300 "$@" > out.txt 2> err.txt)
        fi || fail "$sys $engine $*: exit status $?: $(cat "$work/core-$sys/out.txt" "$work/core-$sys/err.txt")"
        grep -q '^ok:' "$work/core-$sys/out.txt" || fail "$sys $engine $*: $(cat "$work/core-$sys/out.txt")"
    }
    trip lin exec lin.state lin.pic
    trip win exec win.state win.pic
    cmp "$work/core-lin/lin.pic" "$work/core-win/win.pic" || fail "the cores' pictures at frame 699 differ"
    cmp "$work/core-lin/lin.state" "$work/core-win/win.state" ||
        fail "the Windows core's state at frame 400 differs from the Linux core's"
    echo "ok: the state at frame 400 is the same $(stat -c %s "$work/core-lin/lin.state") bytes in both cores"
    cp "$work/core-lin/lin.state" "$work/core-win/from_linux.state"
    cp "$work/core-win/win.state" "$work/core-lin/from_windows.state"
    engines=exec
    win_translated && engines="static exec"
    for engine in $engines; do
        trip win "$engine" again.state loaded.pic from_linux.state
        cmp "$work/core-lin/lin.state" "$work/core-win/again.state" ||
            fail "$engine: the Windows core took another state right after loading Linux's"
        cmp "$work/core-lin/lin.pic" "$work/core-win/loaded.pic" ||
            fail "$engine: the Windows core goes on otherwise from Linux's state"
        echo "ok: $engine: the Windows core goes on from the Linux core's state to the same picture"
    done
    trip lin exec again.state loaded.pic from_windows.state
    cmp "$work/core-win/win.state" "$work/core-lin/again.state" ||
        fail "the Linux core took another state right after loading Windows's"
    cmp "$work/core-lin/lin.pic" "$work/core-lin/loaded.pic" || fail "the Linux core goes on otherwise from Windows's state"
    echo "ok: the Linux core goes on from the Windows core's state to the same picture"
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
                    timeout -k 5 300 wine "$windir/tools/dosrun/dosrun.exe" "$name.exe" > "$name.$sys.out" 2> "$name.$sys.err")
            else
                (cd "$work" && SDL_VIDEODRIVER=dummy ZYNTAR_CLOCK=virtual XDG_DATA_HOME="$work/xdg" \
                    timeout 300 "$linux_dosrun" "$name.exe" > "$name.$sys.out" 2> "$name.$sys.err")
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
    # its display: this test runs in a copy of the prefix, so that its server
    # is its own while the other Wine tests run beside it.
    # The second run preloads SLOW_EXIT, a host library whose exit handler
    # takes a second: the Wine server kills a process that is still ending
    # half a second after it has said goodbye, so an end that runs the host
    # libraries' exit handlers after that (ExitProcess) shows as status 137.
    x_close=$1 slow_exit=$2 standin=$3
    trap '[ "$WINEPREFIX" = "$work/prefix" ] && wineserver -k 2> /dev/null; x_session_end' EXIT
    cp -a "$WINEPREFIX" "$work/prefix" || fail "could not copy the Wine prefix"
    export WINEPREFIX=$work/prefix
    x_session_start
    unset SDL_VIDEODRIVER
    close_run() {
        local what=$1 status dir
        shift
        wineserver -k 2> /dev/null
        dir=$(game_folder "$what" "$windir/zyntar94.exe" "$standin")
        cd "$dir"
        timeout -k 5 600 "$@" wine ./zyntar94.exe > out.txt 2> err.txt &
        game=$!
        window=$(game_window "$game")
        [ -n "$window" ] || fail "$what: no window appeared: $(cat err.txt)"
        sleep 1
        kill -0 "$game" 2> /dev/null || fail "$what: the program ended before it was closed: $(cat err.txt)"
        "$x_close" "$window" || fail "$what: could not ask the window to close"
        for _ in $(seq 1200); do kill -0 "$game" 2> /dev/null || break; sleep 0.1; done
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

zip)
    # The .zip a player gets: the programs, DOS setup, README and the licence
    # texts, unpacked anywhere; zyntar94.exe started from another folder finds
    # the stand-in in the per-user data folder and shows the same picture as
    # the Linux build.
    linux=$1 standin=$2
    zip=$(ls "$windir"/packages/zyntar94-*-windows-x86_64.zip 2> /dev/null)
    [ -f "$zip" ] || fail "no .zip in $windir/packages"
    mkdir -p "$work/unzipped" "$work/elsewhere"
    (cd "$work/unzipped" && cmake -E tar xf "$zip") || fail "cannot unpack $(basename "$zip")"
    top=$work/unzipped/$(basename "$zip" .zip)
    for f in zyntar94.exe setup.exe dos/SETUP.EXE README.txt libretro/zyntar94_libretro.dll \
        libretro/zyntar94_libretro.info licenses/SDL2.txt licenses/SDL2_image.txt \
        licenses/Capstone-debian-copyright.txt licenses/MinGW-w64-debian-copyright.txt \
        licenses/GCC-runtime-debian-copyright.txt; do
        [ -s "$top/$f" ] || fail "the .zip has no $f"
    done
    [ "$(head -c 2 "$top/dos/SETUP.EXE")" = MZ ] || fail "dos/SETUP.EXE is no DOS program"
    head=$(x86_64-w64-mingw32-objdump -p "$top/setup.exe") || fail "objdump cannot read setup.exe"
    grep -q '^Subsystem[[:space:]]*00000003' <<< "$head" || fail "setup.exe is not a console program"
    exports=$(x86_64-w64-mingw32-objdump -p "$top/libretro/zyntar94_libretro.dll") ||
        fail "objdump cannot read libretro/zyntar94_libretro.dll"
    grep -q '\bretro_run$' <<< "$exports" || fail "libretro/zyntar94_libretro.dll exports no retro_run"
    echo "ok: $(basename "$zip") holds zyntar94.exe, setup.exe (console), dos/SETUP.EXE, the libretro core, README.txt and the licences"
    appdata=$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming
    user_data=$appdata/VEXA/Zyntar94/data
    mkdir -p "$user_data"
    cp "$(dirname "$standin")"/* "$user_data/"
    run_env=(SDL_VIDEODRIVER=dummy ZYNTAR_CLOCK=virtual ZYNTAR_QUIT_MS=1500 ZYNTAR_SHOT=1000:title.bmp)
    (cd "$work/elsewhere" && env "${run_env[@]}" timeout -k 5 600 wine "$top/zyntar94.exe" > out.txt 2> err.txt)
    status=$?
    rm -rf "$appdata/VEXA"
    [ "$status" -eq 0 ] || fail "zyntar94.exe from the .zip: exit status $status: $(cat "$work/elsewhere/err.txt")"
    lin=$(game_folder lin "$linux" "$standin")
    (cd "$lin" && env "${run_env[@]}" XDG_DATA_HOME="$work/xdg" timeout 600 ./zyntar94 > out.txt 2> err.txt) ||
        fail "the Linux run failed: $(cat "$lin/err.txt")"
    cmp "$work/elsewhere/title.bmp" "$lin/title.bmp" || fail "the picture differs from the Linux build's"
    echo "ok: zyntar94.exe from the .zip, started elsewhere, plays the game from $user_data"
    ;;

setup)
    # setup.exe of the .zip in a console under Wine (a terminal gives Wine its
    # console): its screen read back from the console as the golden files show
    # the menu, a session typed as key records that writes zyntar.cfg as the
    # other builds do, Ctrl+C, and a missing zyntar.cfg.
    pty_run=$1 con_screen=$2
    zip=$(ls "$windir"/packages/zyntar94-*-windows-x86_64.zip 2> /dev/null)
    [ -f "$zip" ] || fail "no .zip in $windir/packages"
    (mkdir -p "$work/unzipped" && cd "$work/unzipped" && cmake -E tar xf "$zip") || fail "cannot unpack $(basename "$zip")"
    setup_exe=$(ls "$work"/unzipped/*/setup.exe)
    mkdir -p "$work/game"
    cd "$work/game"
    cfg() { printf '\x01\x01\x07\x00\x40\x02\x05\x00\x10\x00\xf0\x00' > zyntar.cfg; }
    # run_setup TEXT KEYS: status of setup.exe in a console, its screen in screen.txt.
    run_setup() {
        "$pty_run" 600 console.txt wine "$con_screen" screen.txt "$1" "$2" "$(winepath -w "$setup_exe" 2> /dev/null)"
    }
    cfg
    # Sound setup: card, INT 10, port 330, DMA 1; no joystick; exit and save.
    run_setup "V2.1 SETUP" DDE3431DEnDEy
    status=$?
    [ "$status" -eq 0 ] || fail "the session ended with status $status: $(head -c 2000 screen.txt)"
    want_row3='|▒ ▒                ZYNTAR94 V2.1 SETUP  BY THE ZYNTAR94 CREW                 ▒ ▒| 71x2 47x76 71x2'
    want_row7='|▒                                 READ ME                                      ▒| 71x29 31x19 71x32'
    [ "$(sed -n 3p screen.txt)" = "$want_row3" ] || fail "the banner row reads: $(sed -n 3p screen.txt)"
    [ "$(sed -n 7p screen.txt)" = "$want_row7" ] || fail "the first menu row reads: $(sed -n 7p screen.txt)"
    [ "$(od -An -tx1 zyntar.cfg | tr -s ' \n' ' ')" = " 02 00 0a 00 30 03 01 00 10 00 f0 00 " ] ||
        fail "zyntar.cfg holds $(od -An -tx1 zyntar.cfg)"
    echo "ok: the menu drawn in the console's cells, a session typed as key records saved zyntar.cfg, status 0"
    cfg
    run_setup "V2.1 SETUP" DC
    status=$?
    [ "$status" -eq 255 ] || fail "Ctrl+C: status $status, expected 255"
    [ "$(od -An -tx1 zyntar.cfg | tr -s ' \n' ' ')" = " 01 01 07 00 40 02 05 00 10 00 f0 00 " ] || fail "Ctrl+C changed zyntar.cfg"
    rm zyntar.cfg
    run_setup - ""
    status=$?
    [ "$status" -eq 2 ] || fail "without zyntar.cfg: status $status, expected 2"
    [ -e zyntar.cfg ] && fail "setup created a missing zyntar.cfg"
    echo "ok: Ctrl+C ends with status 255 and leaves zyntar.cfg; without zyntar.cfg status 2"
    ;;

*)
    fail "unknown test $what"
    ;;
esac
