# Sourced by the tests that start zyntar94 in a real window. Needs work (a
# scratch folder) and fail (reports and exits).
#
# x_session_start: an X server (Xvfb, 1280 x 1024) on a display of its own
# choosing, and the openbox window manager, as on a desktop: full screen is a
# request to it. It binds no keys of its own (Debian's default configuration
# takes Print Screen). Sets DISPLAY.
# x_session_end: ends the program (pid in game), the window manager and the
# X server, and removes work.
# x_game_session ZYNTAR94 EXE: both, ended when the script exits, for
# zyntar94 with EXE as its ZYNTAR.EXE in the folder work/game, made the
# current directory; the program's environment: this X server, no sound,
# per-user files under work/xdg, no automation variables.
# start ARGS, expect_end STATUS, geometry, expect_size W H WHAT: the program in
# the current folder, run in the background (output in work/out.txt and
# work/err.txt), and its window.
# x_listens PID N: process PID holds the listening socket of X display N
# (abstract or in /tmp/.X11-unix), found through /proc/net/unix.
x_listens() {
    local fd link inode
    for fd in /proc/"$1"/fd/*; do
        link=$(readlink "$fd" 2> /dev/null) || continue
        [[ "$link" == socket:* ]] || continue
        inode=${link#socket:[}
        inode=${inode%]}
        awk -v i="$inode" -v p="/tmp/.X11-unix/X$2" '$7 == i && ($8 == p || $8 == "@" p) { found = 1 } END { exit !found }' \
            /proc/net/unix && return 0
    done
    return 1
}

x_session_start() {
    local n= attempt
    # Two servers started at once can both be told the same free display
    # (one then fails to listen on it and ends): a display is taken only when
    # this server itself listens on it (x_listens), and Xvfb is started again
    # otherwise.
    for attempt in $(seq 10); do
        exec 5> "$work/display"
        Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
        xvfb=$!
        exec 5>&-
        for _ in $(seq 1200); do [ -s "$work/display" ] && break; kill -0 "$xvfb" 2> /dev/null || break; sleep 0.1; done
        n=$(head -n1 "$work/display" 2> /dev/null)
        if [ -n "$n" ] && x_listens "$xvfb" "$n"; then
            break
        fi
        kill "$xvfb" 2> /dev/null
        wait "$xvfb" 2> /dev/null
        n= xvfb=
    done
    [ -n "$n" ] || fail "Xvfb did not start on a display of its own: $(cat "$work/xvfb.log")"
    export DISPLAY=:$n
    cat > "$work/openbox.xml" <<'XML'
<?xml version="1.0"?>
<openbox_config xmlns="http://openbox.org/3.4/rc"><keyboard></keyboard><mouse></mouse></openbox_config>
XML
    openbox --sm-disable --config-file "$work/openbox.xml" > "$work/wm.log" 2>&1 &
    wm=$!
    for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q 'window id' && break; sleep 0.1; done
}

x_game_session() {
    trap x_session_end EXIT
    x_session_start
    export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy XDG_DATA_HOME="$work/xdg"
    unset ZYNTAR_CLOCK ZYNTAR_INPUT ZYNTAR_SHOT ZYNTAR_QUIT_MS ZYNTAR_RECORD ZYNTAR_ENGINE
    mkdir -p "$work/game/data"
    cp "$1" "$work/game/zyntar94"
    cp "$2" "$work/game/data/ZYNTAR.EXE"
    cd "$work/game"
}

x_session_end() {
    [ -n "${game:-}" ] && kill "$game" 2> /dev/null
    [ -n "${wm:-}" ] && kill "$wm" 2> /dev/null
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2> /dev/null
    local p
    for p in ${game:-} ${wm:-} ${xvfb:-}; do
        # Each has 10 s to end before it is killed; none outlives the test.
        for _ in $(seq 100); do
            kill -0 "$p" 2> /dev/null || break
            sleep 0.1
        done
        kill -KILL "$p" 2> /dev/null
        wait "$p" 2> /dev/null
    done
    rm -rf "$work"
}

# Starts the program in the background with the given arguments and waits for
# its window, found through the process (_NET_WM_PID), never by its title
# alone: a window of an earlier run must not be taken for it. Sets game (pid)
# and window (X id).
start() {
    ./zyntar94 "$@" > "$work/out.txt" 2> "$work/err.txt" &
    game=$!
    window=$(game_window "$game")
    [ -n "$window" ] || fail "no window appeared: $(cat "$work/err.txt")"
}

# game_window PID [NAME]: waits up to 120 s for the game window of that process or of
# one it started (wine runs the Windows program in a child of its own) to be
# shown, and prints its X id. NAME (a pattern of the title) for a window of
# another program.
game_window() {
    local w= p name=${2:-}
    [ -n "$name" ] || name="^Zyntar '94\$"
    for _ in $(seq 1200); do
        for p in $1 $(process_tree "$1"); do
            w=$(xdotool search --all --onlyvisible --pid "$p" --name "$name" 2> /dev/null | head -n1)
            [ -n "$w" ] && break 2
        done
        kill -0 "$1" 2> /dev/null || break
        sleep 0.1
    done
    echo "$w"
}

# process_tree PID: the processes PID started, and theirs, one a line.
process_tree() {
    local p
    for p in $(ps -o pid= --ppid "$1"); do
        echo "$p"
        process_tree "$p"
    done
}

# Waits for the program to end; its exit status must be $1.
expect_end() {
    local status
    for _ in $(seq 1200); do kill -0 "$game" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$game" 2>/dev/null && fail "the program did not end"
    wait "$game"
    status=$?
    game=
    [ "$status" -eq "$1" ] || fail "exit status $status, expected $1: $(cat "$work/err.txt")"
}

# Gives the window the keyboard focus and waits until the X server reports it
# (under load the window manager may take a while, and keys sent before would
# go elsewhere).
focus() {
    for _ in $(seq 1200); do
        xdotool windowactivate --sync "$window" 2>/dev/null
        [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ] && return 0
        sleep 0.1
    done
    fail "the window did not get the keyboard focus"
}

geometry() { xdotool getwindowgeometry --shell "$window" | grep -E '^(WIDTH|HEIGHT)=' | tr '\n' ' '; }

# Waits up to 120 s for the window to take the size $1 x $2 (the window
# manager answers in its own time); fails with $3 otherwise.
expect_size() {
    local want="WIDTH=$1 HEIGHT=$2 " g=
    for _ in $(seq 1200); do
        g=$(geometry)
        [ "$g" = "$want" ] && return 0
        sleep 0.1
    done
    fail "$3: geometry $g, expected $1 x $2"
}
