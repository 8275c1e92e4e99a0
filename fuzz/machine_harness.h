// Shared by the fuzz targets that run parts of the machine many times in one
// process: the ends of the program (fatal, DOS termination, the timed quit)
// are requests that the machine returns from, and every input starts from a
// fresh machine, with no request pending, and temporary data and save
// directories.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/machine.h"
#include "pc/run.h"
#include "pc/state.h"
#include "dos/bios.h"
#include "dos/dos.h"
#include "dos/host_files.h"
#include "dos/timing.h"
#include "platform/platform.h"
#include "sound/sound.h"
#include "vga/vga.h"

// Once per process: headless SDL drivers, the virtual clock and the two
// directories, both inside one fresh temporary directory.
inline void fuzz_machine_init() {
    static bool done;
    if (done) return;
    done = true;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    timing_use_virtual(1);
    char root[] = "/tmp/zyntar_fuzz_XXXXXX";
    if (!mkdtemp(root)) std::abort();
    std::snprintf(host_data_dir, sizeof host_data_dir, "%s/data/", root);
    std::snprintf(host_save_dir, sizeof host_save_dir, "%s/save/", root);
    std::filesystem::create_directories(host_data_dir);
    std::filesystem::create_directories(host_save_dir);
}

// A fresh machine: every vector at its stub, no open files, nothing saved.
inline void fuzz_machine_reset() {
    machine_reset();
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(host_save_dir, ec)) std::filesystem::remove(e.path(), ec);
}
