// Costs of the PC services on the hot paths: one periodic-service run, a poll
// point under the virtual clock, a retrace status read, a frame render and a
// 4 KiB DOS file read.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/machine.h"
#include "dos/dos.h"
#include "dos/host_files.h"
#include "dos/ports.h"
#include "dos/timing.h"
#include "platform/platform.h"
#include "vga/vga.h"

// A clock that stands still, so the benchmark below measures the service run without time passing
// between polls.
static double fixed_now() { return 1.0; }

static void BM_poll_service(benchmark::State& state) {
    timing_reset();
    timing_now = fixed_now;
    timing_sleep = timing_no_sleep;  // every poll falls in the same millisecond
    R.if_ = 1;
    for (auto _ : state) poll_service();
    timing_use_virtual(0);
}
BENCHMARK(BM_poll_service);

// 1000 poll points and the poll they lead to, as a busy-wait loop runs them.
static void BM_poll_points_virtual(benchmark::State& state) {
    timing_reset();
    timing_use_virtual(1);
    R.if_ = 0;
    // The counter is tested after the decrement, so most points cost only that; the service runs
    // when it reaches zero or less. Its cost is spread over the 1000 points counted as items.
    for (auto _ : state)
        for (int i = 0; i < 1000; i++)
            if (--poll_counter <= 0) poll_service();
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
    timing_use_virtual(0);
}
BENCHMARK(BM_poll_points_virtual);

static void BM_retrace_status_read(benchmark::State& state) {
    timing_reset();
    timing_use_virtual(1);
    // 3DA is the VGA input status register, which programs read in a loop to wait for the retrace.
    for (auto _ : state) benchmark::DoNotOptimize(port_in(0x3DA));
    timing_use_virtual(0);
}
BENCHMARK(BM_retrace_status_read);

static void BM_vga_render_mode13(benchmark::State& state) {
    vga_set_mode(0x13);
    // The odd factor gives every byte value once in each 256 bytes, so the picture rendered is not
    // a flat colour.
    for (uint32_t i = 0; i < sizeof vga_planes; i++) vga_planes[i] = uint8_t(i * 31);
    for (auto _ : state) {
        vga_render(vga_frame);
        benchmark::DoNotOptimize(vga_frame[0]);
    }
    vga_set_mode(3);
}
BENCHMARK(BM_vga_render_mode13);

static void BM_dos_read_4k(benchmark::State& state) {
    char dir[] = "/tmp/zyntar_bench_XXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no temporary directory");
        return;
    }
    std::snprintf(host_data_dir, sizeof host_data_dir, "%s/", dir);
    std::snprintf(host_save_dir, sizeof host_save_dir, "%s/", dir);
    char path[1100];
    std::snprintf(path, sizeof path, "%s/BENCH.DAT", dir);
    FILE* f = std::fopen(path, "wb");
    static char block[4096];
    std::fwrite(block, 1, sizeof block, f);
    std::fclose(f);
    R.ds = 0x3000;
    const char name[] = "BENCH.DAT";
    // The name goes to DS:0000 with its terminating zero, which sizeof includes, as the DOS open
    // call expects.
    for (size_t i = 0; i < sizeof name; i++) wb(R.ds, uint16_t(i), uint8_t(name[i]));
    R.ax = 0x3D00;
    R.dx = 0;
    dos_int21();
    // The handle comes back in AX, which the later calls overwrite, so it is kept here.
    uint16_t h = R.ax;
    for (auto _ : state) {
        // Seeking to the start each time lets every read return the full 4096 bytes; without it
        // the second read would be at the end of the file. The figure therefore includes one seek
        // per read.
        R.ax = 0x4200;
        R.bx = h;
        R.cx = R.dx = 0;
        dos_int21();
        R.ah = 0x3F;
        R.bx = h;
        R.cx = 4096;
        // The buffer at 3000:1000 lies clear of the file name at 3000:0000.
        R.dx = 0x1000;
        dos_int21();
        benchmark::DoNotOptimize(R.ax);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 4096);
    R.ah = 0x3E;
    R.bx = h;
    dos_int21();
    // The file goes first, as a directory can only be removed when empty.
    std::remove(path);
    std::remove(dir);
}
BENCHMARK(BM_dos_read_4k);

BENCHMARK_MAIN();
