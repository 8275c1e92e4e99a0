// zyntar94's start-up after the platform: clock origin and first timer
// deadline, ZYNTAR.EXE loaded from the data directory into its process, the
// back end chosen, then the run loop (which never returns). Shared by the
// program entry and the programs that run the game as zyntar94 does.
#pragma once
#include <SDL.h>
#include <cstdlib>
#include <cstring>

#include "core/machine.h"
#include "dos/host_files.h"
#include "dos/timing.h"
#include "platform/platform.h"
#include "translated/translated.h"

[[noreturn]] inline void start_game() {
    perf_freq = SDL_GetPerformanceFrequency();
    t0 = SDL_GetPerformanceCounter();
    next_tick_ms = timer_period_ms;
    uint32_t size = 0;
    uint8_t* image = platform_load_file("ZYNTAR.EXE", &size);
    if (!image) {
        // The first folder tried is the one to put the game in.
        const char* tried = platform_data_dirs_tried();
        const char* rest = std::strstr(tried, ", ");
        if (!rest) fatal("ZYNTAR.EXE not found: put the game in %s", tried);
        fatal("ZYNTAR.EXE not found: put the game in %.*s (also looked in %s)", int(rest - tried), tried, rest + 2);
    }
    loader_entry_notice(image, size, "ZYNTAR.EXE", code_map_main);
    loader_build_process(image, size, "ZYNTAR.EXE", code_map_main);
    std::free(image);
    engine_select(code_map_main, "ZYNTAR.EXE");
    machine_run();
}
