# Sourced by the tests that run Debian's RetroArch under Xvfb (work is their
# scratch folder).
#
# retroarch_test_begin: what the tests that play the stand-in share at their
# start (core, info, standin, frontend and work set; fail defined): RetroArch
# there, a new work folder with the stand-in's files in work/game, the
# address of its lives in lives, an X session that ends, with RetroArch, when
# the script does, and the settings with the core and its info file.
#
# retroarch_config FILE WORK SHOTS: the settings they share into FILE: no
# sound device, no game mode, screenshots of the core's own frame into SHOTS,
# no vsync, a window that keeps running unfocused, and every folder
# RetroArch writes under WORK. Each test appends its own settings.
retroarch_config() {
    cat > "$1" <<CFG
audio_driver = "null"
gamemode_enable = "false"
video_gpu_screenshot = "false"
video_vsync = "false"
video_fullscreen = "false"
pause_nonactive = "false"
menu_driver = "rgui"
config_save_on_exit = "false"
savefile_directory = "$2/saves"
savestate_directory = "$2/saves"
system_directory = "$2/saves"
screenshot_directory = "$3"
CFG
}

# retroarch_cores CORE INFO: the core and its info file in a cores and an info
# folder under work, as a player puts them, named in the settings FILE ($1
# of retroarch_config, work/config/retroarch.cfg).
retroarch_cores() {
    mkdir -p "$work/cores" "$work/info"
    cp "$1" "$work/cores/zyntar94_libretro.so"
    cp "$2" "$work/info/zyntar94_libretro.info"
    cat >> "$work/config/retroarch.cfg" <<CFG
libretro_directory = "$work/cores"
libretro_info_path = "$work/info"
CFG
}

# retroarch_start LOG ARGS...: RetroArch with work/config/retroarch.cfg and
# ARGS, its output in LOG (also in ra_log), in a process group of its own so
# that a run that hangs is ended whole; its pid in ra. Its temporary folder
# is work/tmp: run-ahead's second instance copies the core into
# TMPDIR/retroarch_temp, and two RetroArchs writing the same copy crash.
retroarch_start() {
    local log=$1
    ra_log=$1 ra_paused=
    shift
    mkdir -p "$work/tmp"
    XDG_CONFIG_HOME="$work/config" HOME="$work" TMPDIR="$work/tmp" setsid dbus-run-session -- retroarch --verbose \
        --config "$work/config/retroarch.cfg" "$@" > "$log" 2>&1 &
    ra=$!
}
# retroarch_end: ends the whole group and waits until none of it is left
# (RetroArch itself may still be writing into work after the session ends),
# killing what has not ended after 10 s.
retroarch_end() {
    if [ -n "${ra:-}" ]; then
        kill -- -"$ra" 2> /dev/null
        wait "$ra" 2> /dev/null
        for _ in $(seq 100); do
            kill -0 -- -"$ra" 2> /dev/null || break
            sleep 0.1
        done
        kill -KILL -- -"$ra" 2> /dev/null
    fi
    ra=
    retroarch_commands_end
}

# retroarch_commands_end: ends the process that sends the network commands.
retroarch_commands_end() {
    if [ -n "${ra_commands_PID:-}" ]; then
        kill "$ra_commands_PID" 2> /dev/null
        wait "$ra_commands_PID" 2> /dev/null
    fi
}

# retroarch_network: RetroArch's network commands on a UDP port nobody holds
# now (in port), named in work/config/retroarch.cfg, and the process that
# sends them (retroarch_command), ended by retroarch_end.
retroarch_network() {
    retroarch_commands_end
    port=$(python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    cat >> "$work/config/retroarch.cfg" <<CFG
network_cmd_enable = "true"
network_cmd_port = "$port"
CFG
    retroarch_commands_start
}

# retroarch_commands_start: the process that sends the network commands to
# port (retroarch_network starts it; after retroarch_end, start it again for
# another RetroArch on the same settings).
retroarch_commands_start() {
    coproc ra_commands { python3 -u -c '
import socket, sys
port = int(sys.argv[1])
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.settimeout(10)
answered = ("GET_STATUS", "READ_CORE_MEMORY", "WRITE_CORE_MEMORY", "VERSION", "GET_CONFIG_PARAM")
for line in sys.stdin:
    text = line.strip()
    s.sendto(text.encode(), ("127.0.0.1", port))
    answer = ""
    if text.split()[0] in answered:
        try:
            answer = s.recvfrom(4096)[0].decode().strip()
        except socket.timeout:
            pass
    print(answer)
' "$port"; }
}

# retroarch_command TEXT: RetroArch's answer to the network command TEXT
# (empty when none came within 10 s; commands that give none answer at once,
# empty). The commands go through one process that holds the socket (the
# coprocess retroarch_network starts), not a new one each: on a busy machine
# starting an interpreter takes seconds.
retroarch_command() {
    local answer=
    echo "$1" >&"${ra_commands[1]}"
    read -r answer <&"${ra_commands[0]}"
    [ -n "$answer" ] && echo "$answer"
    return 0
}

# retroarch_frames N: RetroArch, paused, runs N frames, one at a time (each
# FRAMEADVANCE is followed by a command RetroArch answers, so that each is
# a press of its own).
retroarch_frames() {
    for _ in $(seq "$1"); do
        retroarch_command FRAMEADVANCE
        retroarch_command GET_STATUS > /dev/null
    done
}

# retroarch_status WANT: waits until GET_STATUS answers WANT (PLAYING,
# PAUSED), at most two minutes; fails with the last answer otherwise.
retroarch_status() {
    local got=
    for _ in $(seq 600); do
        kill -0 "$ra" 2> /dev/null || break
        got=$(retroarch_command GET_STATUS)
        [[ "$got" == "GET_STATUS $1"* ]] && return 0
        sleep 0.2
    done
    local ended=
    if ! kill -0 "$ra" 2> /dev/null; then
        wait "$ra" 2> /dev/null
        ended=" (RetroArch ended with status $?)"
    fi
    fail "RetroArch's status is not $1 but \"$got\"$ended: $(tail -20 "$ra_log")"
}

# retroarch_pause: RetroArch paused (confirmed by its status), so that the
# core runs a frame only when retroarch_frames asks for it (ra_paused set).
# A toggle is sent again while the status stays PLAYING for a second.
# RetroArch 1.14 takes no pause from its network commands with run-ahead on:
# tests with run-ahead hold their keys with RetroArch running.
retroarch_pause() {
    local got=
    retroarch_status PLAYING
    for _ in $(seq 20); do
        retroarch_command PAUSE_TOGGLE
        for _ in $(seq 5); do
            got=$(retroarch_command GET_STATUS)
            [[ "$got" == "GET_STATUS PAUSED"* ]] && ra_paused=1 && return 0
            kill -0 "$ra" 2> /dev/null || fail "RetroArch ended before it paused: $(tail -20 "$ra_log")"
            sleep 0.2
        done
    done
    fail "RetroArch did not pause: its status is \"$got\""
}

# retroarch_hold KEY ADDRESS BYTES WANT [FRAMES]: holds KEY until the core's
# memory at ADDRESS reads WANT (BYTES bytes, as READ_CORE_MEMORY prints them),
# then lets it go. Paused (retroarch_pause), RetroArch runs one frame at a
# time, at most FRAMES (700 by default); running, it is read every 0.2 s for
# at most two minutes while RetroArch runs. RetroArch reads the keyboard from
# the X server's key map (XQueryKeymap), and only while its window has the
# focus: so the window is given the focus first and the key goes through XTEST
# (no --window, which would send an event the key map never sees). Fails with
# what it read.
retroarch_hold() {
    local key=$1 address=$2 bytes=$3 want="READ_CORE_MEMORY $2 $4" frames=${5:-700} got= n
    focus
    xdotool keydown "$key"
    for n in $(seq "$([ -n "${ra_paused:-}" ] && echo "$frames" || echo 600)"); do
        got=$(retroarch_command "READ_CORE_MEMORY $address $bytes")
        [ "$got" = "$want" ] && break
        kill -0 "$ra" 2> /dev/null || break
        if [ -n "${ra_paused:-}" ]; then retroarch_frames 1; else sleep 0.2; fi
    done
    xdotool keyup "$key"
    [ "$got" = "$want" ] ||
        fail "$key held, RetroArch reads \"$got\", not \"$want\" (focus on $(xdotool getwindowfocus), RetroArch's window $window$([ -n "${ra_paused:-}" ] && echo ", $frames frames"))"
    echo "ok: $key held reached the core ($([ -n "${ra_paused:-}" ] && echo "frame" || echo "read") $n): $got"
}

retroarch_test_begin() {
    command -v retroarch > /dev/null || fail "retroarch is not installed (scripts/bootstrap.sh installs it)"
    command -v dbus-run-session > /dev/null || fail "dbus-run-session is not installed"
    rm -rf "$work"
    mkdir -p "$work/game" "$work/saves" "$work/config" "$work/shots"
    cp "$(dirname "$standin")"/*.voc "$standin" "$work/game/"
    read -r _ lives < <("$frontend" where "$standin") || fail "no lives found in the stand-in"
    source "$(dirname "${BASH_SOURCE[0]}")/../window/x_session.sh"
    trap 'retroarch_end; x_session_end' EXIT
    x_session_start
    retroarch_config "$work/config/retroarch.cfg" "$work" "$work/shots"
    retroarch_cores "$core" "$info"
}
