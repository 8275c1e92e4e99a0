// Shared by the fuzz targets that run parts of the machine many times in one
// process: the ends of the program (fatal, platform_quit) jump back to the
// target instead of ending the process, and every input starts from a fresh
// machine with temporary data and save directories.
#pragma once
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/machine.h"
#include "core/state.h"
#include "dos/bios.h"
#include "dos/dos.h"
#include "dos/host_files.h"
#include "dos/timing.h"
#include "platform/platform.h"
#include "sound/sound.h"
#include "vga/vga.h"

inline std::jmp_buf fuzz_exit_jump;
inline int fuzz_exits;

[[noreturn]] inline void fuzz_exit(int) {
    fuzz_exits++;
    std::longjmp(fuzz_exit_jump, 1);
}

// Once per process: the exit hook, headless SDL drivers, the virtual clock and
// the two directories, both inside one fresh temporary directory.
inline void fuzz_machine_init() {
    static bool done;
    if (done) return;
    done = true;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    machine_exit_hook = fuzz_exit;
    timing_use_virtual(1);
    char root[] = "/tmp/zyntar_fuzz_XXXXXX";
    if (!mkdtemp(root)) std::abort();
    std::snprintf(data_dir, sizeof data_dir, "%s/data/", root);
    std::snprintf(save_dir, sizeof save_dir, "%s/save/", root);
    std::filesystem::create_directories(data_dir);
    std::filesystem::create_directories(save_dir);
}

// A fresh machine: every vector at its stub, no open files, nothing saved.
inline void fuzz_machine_reset() {
    machine_reset();
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(save_dir, ec)) std::filesystem::remove(e.path(), ec);
}
