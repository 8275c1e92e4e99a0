// zyntar94's start-up after the platform: clock origin and first timer
// deadline, ZYNTAR.EXE loaded from the data directory into its process, the
// back end chosen, then the run to the program's end. Returns the exit status
// (machine_stop tells a fatal end from the program's own). Shared by the
// program entry and the programs that run the game as zyntar94 does.
#pragma once
#include <cstdlib>
#include <cstring>

#include "core/machine.h"
#include "pc/options.h"
#include "pc/run.h"
#include "dos/host_files.h"
#include "dos/timing.h"
#include "translated/translated.h"

inline int start_game() {
    timing_start_clock();  // the first tick falls due one period on: the loader's reset sets it
    uint32_t size = 0;
    uint8_t* image = host_file_load_game(&size);
    if (!image) {
        fatal("%s", host_file_game_missing());
        return machine_status;
    }
    loader_entry_notice(image, size, "ZYNTAR.EXE", code_map_main);
    int built = loader_build_process(image, size, "ZYNTAR.EXE", code_map_main);
    std::free(image);
    if (!built) return machine_status;
    engine_select(code_map_main, "ZYNTAR.EXE", pc_run_options.engine, pc_run_options.engine_source);
    if (machine_ended()) return machine_status;
    return machine_run();
}
