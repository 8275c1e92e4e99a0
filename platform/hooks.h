// What the machine needs from the SDL host, handed down through the machine's
// hook tables: the clock and sleep (timing_host), the pump and presentation
// (timing_pump, timing_present), the audio device (sound_device), the program's
// and the per-user folder (host_folders), and the outcome of saved-state
// requests (state_notice, state_host_resume), and the key events for a
// recording (kb_key_sent). Installed before main in every
// program linked with the host layer, and again by platform_init; a front end
// of its own (libretro/) sets its own after that.
#pragma once

void platform_install_hooks();
void platform_audio_hooks();  // sound_device (platform/audio_device.cpp)
