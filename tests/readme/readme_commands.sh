#!/usr/bin/env bash
# Every command that README.md and the pages in docs/ show in a code block,
# run as a reader would run it, and what it should do checked.
#
#   readme_commands.sh TOP BUILD STANDIN_DATA [WEB_BUILD]
#
# TOP is the checkout, BUILD the build folder the test belongs to, wherever it
# lies (its zyntar94 plays where a page says ./build/zyntar94), STANDIN_DATA the
# stand-in game's data folder (the game wherever a command needs one).
#
# The pages are read in turn, README.md first and then docs/*.md in name
# order, and their commands run in that order. Code blocks are fenced (```) or
# indented by four spaces after a blank line (inside a list item, four more
# than the item's text). Each of their lines is looked up in the table
# run_line below, without its trailing "# comment" and with runs of blanks
# made one; whole-line comments are left out. Commands that would play
# forever get the automation variables (dummy video and audio, a timed quit),
# which the command's own settings override; commands that need a folder laid
# out as the page says run in one made for them (a HOME with ~/games/zyntar, a
# folder with build/zyntar94 and build/data/). A line that run_line does not
# know fails the test before anything runs, with every such line listed with
# its page. To add one: give it an entry in run_line naming a function that
# runs it (as written wherever possible: in the clean copy of the sources for
# what builds, in the checkout only what leaves it as it was) and checks what
# it does.
set -uo pipefail
top=$(cd "$1" && pwd) build=$(cd "$2" && pwd) standin_data=$(cd "$3" && pwd) web_build=${4:-}
work=$(mktemp -d /tmp/zyntar_readme_XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

# The pages whose commands run, as paths relative to TOP.
pages=(README.md)
for f in "$top"/docs/*.md; do [ -e "$f" ] && pages+=("docs/${f##*/}"); done

# The lines of a page's code blocks.
code_lines() {
    awk '
    /^[ \t]*```/ { fenced = !fenced; next }
    fenced { print; next }
    /^[ \t]*$/ { blank = 1; next }
    /^    / { if (blank || inblock) { inblock = 1; blank = 0; print; next } }
    { inblock = 0; blank = 0 }' "$top/$1" |
        sed -E 's/^[[:space:]]+//; s/[[:space:]]+#.*$//; s/[[:space:]]+$//; s/[[:space:]]+/ /g' |
        grep -v -e '^$' -e '^#'
}

# The folder where ./build/zyntar94 is the program with the stand-in in
# build/data/, and a home whose ~/games/zyntar holds the stand-in.
play=$work/play home=$work/home
mkdir -p "$play/build/data" "$home/games/zyntar"
cp "$build/zyntar94" "$play/build/"
cp "$standin_data"/* "$play/build/data/"
cp "$standin_data"/* "$home/games/zyntar/"
# A folder whose build/ is this build folder, for the commands that name it so.
beside=$work/beside
mkdir -p "$beside"
ln -s "$build" "$beside/build"
auto=(SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ZYNTAR_QUIT_MS=2000 HOME="$home" XDG_DATA_HOME="$work/xdg")

# run_in DIR LINE [NAME=VALUE...]: LINE run by the shell in DIR with the
# automation variables and the settings given; its output in $work/out.txt
# and $work/err.txt. Returns its exit status.
run_in() {
    local dir=$1 line=$2
    shift 2
    (cd "$dir" && env "${auto[@]}" "$@" timeout 600 bash -c "$line" > "$work/out.txt" 2> "$work/err.txt")
}

# expect STATUS WANT LINE: the status of the last run_in.
expect() {
    [ "$1" -eq "$2" ] || fail "$3: exit status $1, expected $2: $(tail -n 5 "$work/err.txt")"
}

# A clean copy of the sources as they are (the files git tracks or would
# track, no build folders), for the commands that build.
clean=$work/clean
clean_copy() {
    [ -d "$clean" ] && return
    mkdir "$clean"
    (cd "$top" && git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
        xargs -0 cp --parents -t "$clean") || fail "could not copy the sources"
}

# The commands, each run by the function named beside it with the line as
# its argument; each prints what it showed.
declare -A run_line=(
    ["bash scripts/run.sh"]=run_sh
    ["bash scripts/test.sh"]=test_sh
    ["bash scripts/build-windows.sh"]=windows_build
    ["bash scripts/build-windows.sh --exe path/to/ZYNTAR.EXE"]=windows_build
    ["key X = 36"]=keys_ini_line
    ["button x = 36"]=keys_ini_line
    ["key Space = 1c"]=keys_ini_line
    ["button rightshoulder = 148"]=keys_ini_line
    ["ZYNTAR_RECORD=run.txt ./build/zyntar94"]=record
    ["ZYNTAR_CLOCK=virtual ZYNTAR_INPUT=@run.txt ./build/zyntar94"]=replay
    ["ZYNTAR_CLOCK=virtual ./build/zyntar94"]=virtual_clock
    ["ZYNTAR_CLOCK=virtual ZYNTAR_WAV=session.wav ./build/zyntar94"]=wav
    ["cmake -S . -B build -G Ninja -DZYNTAR_EXE=/path/to/ZYNTAR.EXE"]=cmake_configure
    ["cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release"]=release_configure
    ["cd build && cpack && cd .."]=packages
    ["cmake --install build --prefix ~/.local"]=install_prefix
    ["cmake --build build"]=cmake_build
    ["./build/zyntar94 --help"]=show_help
    ["./build/zyntar94 --version"]=show_version
    ["./build/zyntar94 ~/games/zyntar"]=named_game
    ["./build/zyntar94 -f ~/games/zyntar/ZYNTAR.EXE"]=named_game
    ["retroarch --appendconfig build/zyntar94_retroarch.cfg -L build/zyntar94_libretro.so ~/games/zyntar/ZYNTAR.EXE"]=retroarch_core
    ["bash scripts/build-web.sh"]=web_build
    ["python3 -m http.server --bind 127.0.0.1 -d build-web/site 8094"]=web_server
    ["bash scripts/stress-tests.sh 5 4"]=stress_tests
)

# In the checkout: it builds build/ (already built when this test runs) and
# plays the stand-in, or the game in build/data/, until the timed quit.
run_sh() {
    run_in "$top" "$1"
    expect $? 0 "$1"
    grep -qE "playing the stand-in game|translating" "$work/out.txt" ||
        fail "$1: it said nothing of what it plays: $(cat "$work/out.txt")"
}

# CI's own command (.ci/run), which runs this test.
test_sh() { grep -qx "$1" "$top/.ci/run" || fail "$1: .ci/run does not run it"; }

# Built as written, from the top of the checkout, by scripts/test.sh (with
# the stand-in as the game; build-win configured afresh), whose Windows tests
# then run the result.
windows_build() {
    grep -qF "&& ${1/path\/to/build/tools/standin/data})" "$top/scripts/test.sh" ||
        fail "$1: scripts/test.sh no longer runs it"
}

# The example keys.ini, checked as a whole at the end.
keys_ini=()
keys_ini_line() { keys_ini+=("$1"); }

# A key from the script is recorded.
record() {
    run_in "$play" "$1" ZYNTAR_INPUT=800:39
    expect $? 0 "$1"
    grep -qE '^[0-9]+:39\+$' "$play/run.txt" || fail "$1: the key is not in run.txt: $(cat "$play/run.txt")"
}

# The replay sends the recorded keys at their times: recorded again, they are
# the same.
replay() {
    run_in "$play" "$1" ZYNTAR_RECORD=again.txt
    expect $? 0 "$1"
    cmp -s "$play/run.txt" "$play/again.txt" ||
        fail "$1: the replay's keys differ: $(cat "$play/run.txt") / $(cat "$play/again.txt")"
}

# Two runs, the same picture.
virtual_clock() {
    local n
    for n in 1 2; do
        run_in "$play" "$1" ZYNTAR_SHOT=1500:virtual$n.bmp
        expect $? 0 "$1"
    done
    [ "$(head -c 2 "$play/virtual1.bmp")" = BM ] || fail "$1: no screenshot"
    cmp -s "$play/virtual1.bmp" "$play/virtual2.bmp" || fail "$1: two runs gave other pictures"
}

# Two runs, identical recordings of the sound.
wav() {
    run_in "$play" "$1"
    expect $? 0 "$1"
    mv "$play/session.wav" "$play/first.wav"
    run_in "$play" "$1"
    expect $? 0 "$1"
    [ "$(head -c 4 "$play/session.wav")" = RIFF ] && [ "$(stat -c %s "$play/session.wav")" -gt 44 ] ||
        fail "$1: no sound recorded"
    cmp -s "$play/first.wav" "$play/session.wav" || fail "$1: two runs recorded other sound"
}

# Which configuration the next "cmake --build build" builds: "release" (the
# Release build of Installing, the one scripts/test.sh makes for this build)
# or "game" (the one of cmake_configure, in the clean copy).
configured=release

# In a clean copy, with the stand-in as the game.
cmake_configure() {
    configured=game
    clean_copy
    run_in "$clean" "${1/\/path\/to\/ZYNTAR.EXE/$standin_data/ZYNTAR.EXE}"
    expect $? 0 "$1"
    grep -qx "ZYNTAR_EXE:FILEPATH=$standin_data/ZYNTAR.EXE" "$clean/build/CMakeCache.txt" ||
        fail "$1: the build does not name the game"
}

# After the configuration above: the commands that build would run for
# zyntar94, asked of ninja without running them (-t commands; a dry run, -n,
# stops at the check of the sources' globs, which it cannot run), must make
# zyntar94 with the game's translation in it: the translator run on the
# stand-in, the translated code compiled, zyntar94 linked. This build's zyntar94_standin is zyntar94 built
# so from the same sources (its version line names the digest of the
# translated code), and the tests run it; building it a second time here
# would cost many minutes of CI and show nothing new.
cmake_build() {
    if [ "$configured" = release ]; then
        # The Release build of "Installing", the one scripts/test.sh makes.
        grep -qF 'cmake --build "$top/build"' "$top/scripts/test.sh" || fail "$1: scripts/test.sh no longer runs it"
        return
    fi
    run_in "$clean" "$1 -- -t commands zyntar94"
    expect $? 0 "$1"
    grep -qF -- "--map main $standin_data/ZYNTAR.EXE $clean/build/game_translation_translation.cpp" "$work/out.txt" &&
        grep -q -- "-c $clean/build/game_translation_translation.cpp" "$work/out.txt" &&
        grep -qE -- "-o zyntar94( |\$)" "$work/out.txt" ||
        fail "$1: the build would not make zyntar94 with the game's translation: $(tail -n 5 "$work/out.txt")"
    "$build/zyntar94_standin" --version | grep -qE '^zyntar94 [0-9.]+ \(static translation' ||
        fail "$1: this build's zyntar94_standin holds no translation: $("$build/zyntar94_standin" --version)"
}

# The Release configuration of "Installing" is the one scripts/test.sh makes
# for this build, whose tests (the packages among them) then run.
release_configure() {
    configured=release
    grep -qF -- "-B \"\$top/build\" -G Ninja -DCMAKE_BUILD_TYPE=Release" "$top/scripts/test.sh" ||
        fail "$1: scripts/test.sh no longer configures so"
}

# In a folder whose build/ is this build folder, wherever that lies (the
# README's commands name it build/): cpack makes the .deb and the .tar.gz there.
packages() {
    rm -f "$build"/zyntar94_*_amd64.deb "$build"/zyntar94-*-linux-x86_64.tar.gz
    run_in "$beside" "$1"
    expect $? 0 "$1"
    ls "$build"/zyntar94_*_amd64.deb > /dev/null 2>&1 && ls "$build"/zyntar94-*-linux-x86_64.tar.gz > /dev/null 2>&1 ||
        fail "$1: no .deb and .tar.gz in build/: $(ls "$build")"
}

# Into the test's own home: the installed program runs from there.
install_prefix() {
    run_in "$beside" "$1"
    expect $? 0 "$1"
    "$home/.local/bin/zyntar94" --version | grep -qE '^zyntar94 [0-9]' || fail "$1: no working ~/.local/bin/zyntar94"
    ls "$home/.local/share/applications/"*.desktop > /dev/null 2>&1 || fail "$1: no desktop entry installed"
}

show_help() {
    run_in "$play" "$1"
    expect $? 0 "$1"
    [ "$(head -n 1 "$work/out.txt")" = "Usage: zyntar94 [OPTION]... [GAME]" ] || fail "$1: $(head -n 3 "$work/out.txt")"
}

show_version() {
    run_in "$play" "$1"
    expect $? 0 "$1"
    [ "$(wc -l < "$work/out.txt")" -eq 1 ] && grep -qE '^zyntar94 [0-9]+\.[0-9]+\.[0-9]+ \(' "$work/out.txt" ||
        fail "$1: $(cat "$work/out.txt")"
}

# The game in the home's folder plays (a screenshot shows it), while the
# program's own data folder holds none.
named_game() {
    local status
    rm -f "$play/build/data/ZYNTAR.EXE" "$play/named.bmp"
    run_in "$play" "$1" ZYNTAR_SHOT=1000:named.bmp
    status=$?
    cp "$standin_data/ZYNTAR.EXE" "$play/build/data/"
    expect $status 0 "$1"
    [ "$(head -c 2 "$play/named.bmp" 2> /dev/null)" = BM ] || fail "$1: the game did not play"
}

# RetroArch needs a display and a D-Bus session: the test
# libretro_retroarch_title runs this command so (with options for a number of
# frames and a screenshot), with this build's zyntar94_libretro.so, its
# zyntar94_retroarch.cfg and the stand-in, and checks the title it shows and
# that rewind and run-ahead are available.
retroarch_core() {
    grep -qF -- '--config "$work/config/retroarch.cfg" "$@"' "$top/tests/libretro/retroarch_config.sh" &&
        grep -qF -- 'retroarch_start "$work/retroarch.log" --appendconfig "$(dirname "$core")/zyntar94_retroarch.cfg" -L "$core"' \
            "$top/tests/libretro/retroarch_title.sh" &&
        grep -qF 'retroarch_title.sh $<TARGET_FILE:zyntar94_libretro>' "$top/tests/libretro/CMakeLists.txt" ||
        fail "$1: the test libretro_retroarch_title no longer runs it"
}

# Built as written, from the top of the checkout, by scripts/test.sh, whose
# web tests then play the page it builds.
web_build() {
    grep -qF "(cd \"\$top\" && $1)" "$top/scripts/test.sh" || fail "$1: scripts/test.sh no longer runs it"
}

# In a folder whose build-web/ is the browser build this build's tests play
# (WEB_BUILD; scripts/test.sh makes it): the server, started as written,
# answers with the page and the WebAssembly module (as application/wasm), and
# is ended by its pid. Without a browser build, scripts/test.sh must make one.
web_server() {
    if [ -z "$web_build" ]; then
        grep -qF -- '-DZYNTAR_WEB_BUILD="$top/build-web"' "$top/scripts/test.sh" ||
            fail "$1: no browser build to serve, and scripts/test.sh no longer makes one"
        return
    fi
    [ -f "$web_build/site/index.html" ] || fail "$1: no site in $web_build (scripts/build-web.sh makes it)"
    ln -sfn "$web_build" "$beside/build-web"
    (cd "$beside" && exec $1 > "$work/out.txt" 2> "$work/err.txt") &
    local pid=$! answer
    answer=$(python3 - << 'EOF_PY'
import time, urllib.request
for _ in range(1200):
    try:
        page = urllib.request.urlopen("http://127.0.0.1:8094/", timeout=5).read().decode()
        wasm = urllib.request.urlopen("http://127.0.0.1:8094/zyntar94.wasm", timeout=5)
        body = wasm.read(4)
        print("ok" if "<title>Zyntar '94</title>" in page and body == b"\0asm"
              and wasm.headers.get_content_type() == "application/wasm" else "wrong")
        break
    except OSError:
        time.sleep(0.1)
else:
    print("no answer")
EOF_PY
)
    # The answer came from this server only if it is still there (another
    # one on the port would leave it unable to bind).
    kill -0 "$pid" 2> /dev/null || answer="the server ended ($answer)"
    kill "$pid" 2> /dev/null
    wait "$pid" 2> /dev/null
    [ "$answer" = ok ] || fail "$1: $answer from http://127.0.0.1:8094/: $(tail -n 3 "$work/err.txt")"
}

# As written in the checkout, but on build folders of a few quick tests with
# its labels (BUILD): one where they pass, whose table it prints and ends
# with status 0, and one where a test fails in every round, which it counts
# and ends with status 1. The real rounds take an hour.
stress_tests() {
    local fake status
    for fake in true false; do
        mkdir -p "$work/stress-$fake"
        cat > "$work/stress-$fake/CTestTestfile.cmake" << EOF_CTEST
add_test(window_probe true)
set_tests_properties(window_probe PROPERTIES LABELS window)
add_test(web_probe $fake)
set_tests_properties(web_probe PROPERTIES LABELS "web;unit")
add_test(unit_probe false)
set_tests_properties(unit_probe PROPERTIES LABELS unit)
EOF_CTEST
    done
    run_in "$top" "$1" BUILD="$work/stress-true"
    expect $? 0 "$1"
    grep -qE '^window_probe +5 +0 ' "$work/out.txt" && grep -qE '^web_probe +5 +0 ' "$work/out.txt" &&
        grep -qx '2 tests, 0 failures in all' "$work/out.txt" || fail "$1: $(cat "$work/out.txt")"
    grep -q unit_probe "$work/out.txt" && fail "$1 ran a test of another label: $(cat "$work/out.txt")"
    run_in "$top" "$1" BUILD="$work/stress-false"
    status=$?
    [ "$status" -eq 1 ] && grep -qE '^web_probe +5 +5 ' "$work/out.txt" ||
        fail "$1 with a failing test: status $status, $(cat "$work/out.txt")"
}

# Every page's lines, each with its page, in the order they run.
lines=() line_page=() unknown=()
for page in "${pages[@]}"; do
    mapfile -t page_lines < <(code_lines "$page")
    for line in "${page_lines[@]}"; do
        lines+=("$line")
        line_page+=("$page")
        [ -n "${run_line[$line]+known}" ] || unknown+=("$page: $line")
    done
done
[ "${#lines[@]}" -gt 0 ] || fail "no code blocks found in ${pages[*]}"
if [ "${#unknown[@]}" -gt 0 ]; then
    echo "FAIL: these pages show lines in code blocks that this test does not run; give each an entry in run_line"
    echo "in $0:"
    printf '  %s\n' "${unknown[@]}"
    exit 1
fi
for i in "${!lines[@]}"; do
    "${run_line[${lines[$i]}]}" "${lines[$i]}"
    echo "ok: ${line_page[$i]}: ${lines[$i]}"
done

# The keys.ini example: zyntar94 takes every line of it without a complaint.
if [ "${#keys_ini[@]}" -gt 0 ]; then
    mkdir -p "$work/xdg/VEXA/Zyntar94"
    printf '%s\n' "${keys_ini[@]}" > "$work/xdg/VEXA/Zyntar94/keys.ini"
    run_in "$play" "./build/zyntar94"
    expect $? 0 "the keys.ini example"
    [ -s "$work/err.txt" ] && fail "the keys.ini example: $(cat "$work/err.txt")"
    echo "ok: the keys.ini example (${#keys_ini[@]} lines) is taken without a complaint"
fi
echo "ok: ${#lines[@]} lines of the code blocks of ${pages[*]}"
