// dosrun: runs a DOS program through the real start-up of zyntar94 (loader,
// back-end selection, run loop) with a code map of its own, and prints at the
// end the final registers and digests of memory and video memory, so that runs
// on the two back ends can be compared exactly.
//
//   dosrun [--map main|FILE|-] [--keys XX,XX,...]
//          [--spin] [--poll-trace FILE | --poll-check FILE] PROGRAM.EXE
//
// Without --map the map comes from the program's ZMAP trailer. --keys queues
// scan codes (hex) as if typed before the program starts; the periodic service
// delivers them. ZYNTAR_ENGINE, ZYNTAR_CLOCK and the other variables the
// SDL program reads at start-up (platform_init) work as for zyntar94.
// --spin runs every turn of the program's wait loops on the virtual clock
// (which otherwise skips those that cannot see anything change, with the same
// outcome). --poll-trace writes the register file at every poll point to FILE;
// --poll-check compares the register file at every poll point with such a
// trace (of a run on the other back end) and ends with status 3 and both
// states at the first poll point that differs, or when one run reaches a poll
// point the other never reached.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/digest.h"
#include "core/machine.h"
#include "vga/vga.h"
#include "pc/options.h"
#include "pc/run.h"
#include "dos/timing.h"
#include "platform/platform.h"
#include "sound/sound.h"
#include "tools/lib/code_map_file.h"
#include "translated/translated.h"

// Runs at every end of the program: DOS termination, the end of the run loop
// and fatal errors alike.
static void print_final_state() {
    std::fflush(stdout);
    std::printf("regs ax=%04X bx=%04X cx=%04X dx=%04X si=%04X di=%04X bp=%04X sp=%04X\n", R.ax, R.bx, R.cx, R.dx, R.si,
                R.di, R.bp, R.sp);
    std::printf("regs cs=%04X ds=%04X es=%04X ss=%04X ip=%04X flags=%04X\n", R.cs, R.ds, R.es, R.ss, R.ip,
                flags_pack());
    std::printf("memory %016llx\n", (unsigned long long)digest_bytes(digest_start, M, 0x100000));
    std::printf("video %016llx\n", (unsigned long long)digest_bytes(digest_start, vga_planes, sizeof vga_planes));
    std::fflush(stdout);
}

// Poll-point traces: one machine_regs record per poll point, in order.
static FILE* poll_file;
static uint64_t poll_points;

static void print_poll_state(const char* who, const machine_regs& r) {
    machine_regs now = R;
    R = r;  // flags_pack reads R
    std::fprintf(stderr,
                 "  %s: %04X:%04X ax=%04X bx=%04X cx=%04X dx=%04X si=%04X di=%04X bp=%04X sp=%04X ds=%04X "
                 "es=%04X ss=%04X flags=%04X\n",
                 who, r.cs, r.ip, r.ax, r.bx, r.cx, r.dx, r.si, r.di, r.bp, r.sp, r.ds, r.es, r.ss, flags_pack());
    R = now;
}

static void poll_trace_write() {
    std::fwrite(&R, sizeof R, 1, poll_file);
    poll_points++;
}

static void poll_trace_check() {
    machine_regs rec;
    if (std::fread(&rec, sizeof rec, 1, poll_file) != 1) {
        std::fprintf(stderr, "dosrun: poll point %llu at %04X:%04X was never reached in the trace's run\n",
                     (unsigned long long)poll_points, R.cs, R.ip);
        print_poll_state("this run", R);
        std::fflush(stdout);
        std::_Exit(3);
    }
    if (std::memcmp(&rec, &R, sizeof R) != 0) {
        std::fprintf(stderr, "dosrun: poll point %llu differs\n", (unsigned long long)poll_points);
        print_poll_state("trace   ", rec);
        print_poll_state("this run", R);
        std::fflush(stdout);
        std::_Exit(3);
    }
    poll_points++;
}

// At the end of a checked run: the trace must hold no further poll point.
static void poll_check_end() {
    machine_regs rec;
    if (std::fread(&rec, sizeof rec, 1, poll_file) == 1) {
        std::fprintf(stderr, "dosrun: this run ended after %llu poll points; the trace's run went on\n",
                     (unsigned long long)poll_points);
        print_poll_state("trace   ", rec);
        std::fflush(stdout);
        std::_Exit(3);
    }
    std::fprintf(stderr, "dosrun: %llu poll points compared\n", (unsigned long long)poll_points);
}

int main(int argc, char** argv) {
    const char* map_spec = nullptr;
    const char* keys = "";
    const char* path = nullptr;
    const char* poll_path = nullptr;
    bool poll_check = false;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--map") == 0 && i + 1 < argc) map_spec = argv[++i];
        else if (std::strcmp(argv[i], "--keys") == 0 && i + 1 < argc) keys = argv[++i];
        else if (std::strcmp(argv[i], "--spin") == 0) timing_skip_waits = 0;
        else if (!poll_path && std::strcmp(argv[i], "--poll-trace") == 0 && i + 1 < argc) poll_path = argv[++i];
        else if (!poll_path && std::strcmp(argv[i], "--poll-check") == 0 && i + 1 < argc)
            poll_path = argv[++i], poll_check = true;
        else if (!path && argv[i][0] != '-') path = argv[i];
        else path = nullptr, i = argc;
    }
    if (!path) {
        std::fprintf(stderr,
                     "usage: dosrun [--map main|FILE|-] [--keys XX,XX,...] [--spin] [--poll-trace FILE | --poll-check "
                     "FILE] PROGRAM.EXE\n");
        return 2;
    }
    uint8_t key_codes[63];  // what the key queue holds at most
    int nkeys = 0;
    for (const char* k = keys; *k;) {
        char* end = nullptr;
        unsigned long code = std::strtoul(k, &end, 16);
        if (end == k || code > 0xFF || (*end && *end != ',') || nkeys == 63) {
            std::fprintf(stderr, "dosrun: --keys wants at most 63 hex scan codes separated by commas: %s\n", keys);
            return 2;
        }
        key_codes[nkeys++] = uint8_t(code);
        k = *end ? end + 1 : end;
    }
    code_map map;
    if (!tool_load_program("dosrun", path, map_spec, map)) return 2;
    char* pargv[] = {argv[0], nullptr};
    platform_init(1, pargv);
    timing_start_clock();  // the first tick is one period on, from the process's reset
    engine_select(map, tool_base_name(path), pc_run_options.engine, pc_run_options.engine_source);
    if (machine_ended()) platform_end_run(machine_status);
    for (int k = 0; k < nkeys; k++) kb_queue_push(key_codes[k]);
    std::atexit(print_final_state);
    if (poll_path) {
        poll_file = std::fopen(poll_path, poll_check ? "rb" : "wb");
        if (!poll_file) {
            std::fprintf(stderr, "dosrun: cannot open %s: %s\n", poll_path, std::strerror(errno));
            return 2;
        }
        timing_poll_point_hook = poll_check ? poll_trace_check : poll_trace_write;
        if (poll_check) std::atexit(poll_check_end);
    }
    platform_end_run(machine_run());
}
