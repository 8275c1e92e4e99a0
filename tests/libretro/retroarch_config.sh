# Sourced by the tests that run Debian's RetroArch under Xvfb.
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
