# Sourced by the tests that run Debian's RetroArch under Xvfb (work is their
# scratch folder).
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
# that a run that hangs is ended whole; its pid in ra.
retroarch_start() {
    local log=$1
    ra_log=$1
    shift
    XDG_CONFIG_HOME="$work/config" HOME="$work" setsid dbus-run-session -- retroarch --verbose \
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
}

# retroarch_network: RetroArch's network commands on a UDP port nobody holds
# now (in port), named in work/config/retroarch.cfg.
retroarch_network() {
    port=$(python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    cat >> "$work/config/retroarch.cfg" <<CFG
network_cmd_enable = "true"
network_cmd_port = "$port"
CFG
}

# retroarch_command TEXT: RetroArch's answer to the network command TEXT
# (empty when none came within 10 s; commands that give none return at once).
retroarch_command() {
    python3 - "$port" "$1" <<'PY'
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.settimeout(10)
s.sendto(sys.argv[2].encode(), ("127.0.0.1", int(sys.argv[1])))
if sys.argv[2].split()[0] in ("GET_STATUS", "READ_CORE_MEMORY", "WRITE_CORE_MEMORY", "VERSION", "GET_CONFIG_PARAM"):
    try:
        print(s.recvfrom(4096)[0].decode().strip())
    except socket.timeout:
        pass
PY
}

# retroarch_status WANT: waits until GET_STATUS answers WANT (PLAYING,
# PAUSED), at most two minutes; fails with the last answer otherwise.
retroarch_status() {
    local got=
    for _ in $(seq 600); do
        got=$(retroarch_command GET_STATUS)
        [[ "$got" == "GET_STATUS $1"* ]] && return 0
        kill -0 "$ra" 2> /dev/null || break
        sleep 0.2
    done
    fail "RetroArch's status is not $1 but \"$got\": $(tail -20 "$ra_log")"
}

# retroarch_pause: RetroArch paused (confirmed by its status), so that the
# core runs a frame only when retroarch_frames asks for it.
retroarch_pause() {
    retroarch_status PLAYING
    retroarch_command PAUSE_TOGGLE
    retroarch_status PAUSED
}

# retroarch_hold KEY FRAMES ADDRESS BYTES WANT: with RetroArch paused, holds
# KEY and runs one frame at a time, at most FRAMES, until the core's memory at
# ADDRESS reads WANT (BYTES bytes, as READ_CORE_MEMORY prints them); then lets
# KEY go. RetroArch reads the keyboard from the X server's key map
# (XQueryKeymap), and only while its window has the focus: so the window is
# given the focus first and the key goes through XTEST (no --window, which
# would send an event the key map never sees). Fails with what it read.
retroarch_hold() {
    local key=$1 frames=$2 address=$3 bytes=$4 want="READ_CORE_MEMORY $3 $5" got= n
    focus
    xdotool keydown "$key"
    for n in $(seq "$frames"); do
        got=$(retroarch_command "READ_CORE_MEMORY $address $bytes")
        [ "$got" = "$want" ] && break
        retroarch_command FRAMEADVANCE
    done
    xdotool keyup "$key"
    [ "$got" = "$want" ] ||
        fail "$key held for $frames frames, RetroArch reads \"$got\", not \"$want\" (focus on $(xdotool getwindowfocus), RetroArch's window $window)"
    echo "ok: $key held reached the core in frame $n of at most $frames: $got"
}
