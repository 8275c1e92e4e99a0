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
# ARGS, its output in LOG, in a process group of its own so that a run that
# hangs is ended whole; its pid in ra.
retroarch_start() {
    local log=$1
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
