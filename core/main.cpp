// zyntar94 start-up: platform, clock, the program's process image, run loop.
#include <SDL.h>
#include <cstdlib>

#include "core/machine.h"
#include "platform/platform.h"
#include "translated/translated.h"

int main(int argc, char** argv) {
    platform_init(argc, argv);
    perf_freq = SDL_GetPerformanceFrequency();
    t0 = SDL_GetPerformanceCounter();
    next_tick_ms = 54.92540115422459;
    uint32_t size = 0;
    uint8_t* image = platform_load_file("ZYNTAR.EXE", &size);
    if (!image) fatal("ZYNTAR.EXE not found next to the port (looked in %s)", platform_data_dir());
    loader_entry_notice(image, size, "ZYNTAR.EXE", code_map_main);
    loader_build_process(image, size, "ZYNTAR.EXE", code_map_main);
    std::free(image);
    engine_select(code_map_main, "ZYNTAR.EXE");
    machine_run();
}
