// The choices a front end makes for a run. The front end reads them once, at
// its start: the SDL program and dosrun from the environment
// (cmdline_environment, platform/cmdline.h), the libretro core from its core
// options. Nothing below the host reads the environment.
#pragma once
#include <cstdint>

struct pc_options {
    // The back end (engine_select): "static", "exec", or null or "" to choose
    // by the program; engine_source names the choice in messages.
    const char* engine = nullptr;
    const char* engine_source = "ZYNTAR_ENGINE";
    // The clock (timing_use_virtual): 0 the wall clock, 1 the virtual clock,
    // 2 the virtual clock paced to the wall.
    int clock = 0;
    // One save and one load of the state slot, at the first pump passes at or
    // after these times (state_automation_pass); -1 none.
    int64_t state_save_ms = -1;
    int64_t state_load_ms = -1;
    // Where the sound is recorded as a WAV file (sound_init); null or "" none.
    const char* wav = nullptr;
};

// This run's choices: set by the front end before the machine starts, read by
// start_game and the state automation.
extern pc_options pc_run_options;
