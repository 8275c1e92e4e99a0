// Hot paths of the machine core: memory access inside and outside the VGA
// window, the flag helpers, and whole-screen string moves into video memory.
#include <benchmark/benchmark.h>

#include <cstring>

#include "core/alu.h"
#include "core/stack.h"
#include "vga/vga.h"

namespace {

// Puts the global VGA state in a known setup, since registers set by one benchmark carry over into
// the next. All four planes are open to writes, and a bit mask of FF makes write mode 0 take every
// bit from the data and none from the latches.
void setup_vga(bool chained, uint8_t write_mode) {
    vga.graphics = 1;
    std::memset(vga.seq, 0, sizeof vga.seq);
    std::memset(vga.gc, 0, sizeof vga.gc);
    vga.seq[seq_map_mask] = 0x0F;
    vga.seq[seq_memory_mode] = chained ? seq_chain4 : 0x00;
    vga.gc[gc_mode] = write_mode;
    vga.gc[gc_bit_mask] = 0xFF;
}

void bm_rb_ram(benchmark::State& st) {
    uint16_t off = 0;
    uint32_t sum = 0;
    for (auto _ : st) {
        sum += rb(0x2000, off);
        // The step is odd, so the offset takes all 65536 values before it repeats; the first wrap
        // goes from FFFE to 0005.
        off = uint16_t(off + 7);
    }
    // Using the sum keeps the compiler from dropping the reads.
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(bm_rb_ram);

void bm_wb_ram(benchmark::State& st) {
    uint16_t off = 0;
    for (auto _ : st) {
        wb(0x2000, off, uint8_t(off));
        off = uint16_t(off + 7);
    }
    benchmark::ClobberMemory();
}
BENCHMARK(bm_wb_ram);

void bm_rw_ram(benchmark::State& st) {
    uint16_t off = 0;
    uint32_t sum = 0;
    for (auto _ : st) {
        sum += rw(0x2000, off);
        off = uint16_t(off + 7);
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(bm_rw_ram);

void bm_ww_ram(benchmark::State& st) {
    uint16_t off = 0;
    for (auto _ : st) {
        ww(0x2000, off, off);
        off = uint16_t(off + 7);
    }
    benchmark::ClobberMemory();
}
BENCHMARK(bm_ww_ram);

void bm_rb_vga_chained(benchmark::State& st) {
    setup_vga(true, 0);
    uint16_t off = 0;
    uint32_t sum = 0;
    for (auto _ : st) {
        sum += rb(0xA000, off);
        off = uint16_t(off + 7);
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(bm_rb_vga_chained);

void bm_wb_vga_unchained_mode0(benchmark::State& st) {
    setup_vga(false, 0);
    uint16_t off = 0;
    for (auto _ : st) {
        wb(0xA000, off, uint8_t(off));
        off = uint16_t(off + 7);
    }
    benchmark::ClobberMemory();
}
BENCHMARK(bm_wb_vga_unchained_mode0);

void bm_ww_vga_chained(benchmark::State& st) {
    setup_vga(true, 0);
    uint16_t off = 0;
    for (auto _ : st) {
        ww(0xA000, off, off);
        off = uint16_t(off + 7);
    }
    benchmark::ClobberMemory();
}
BENCHMARK(bm_ww_vga_chained);

void bm_add16(benchmark::State& st) {
    uint16_t a = 1;
    for (auto _ : st) {
        a = add16(a, 0x1235);
        // R counts as used here, so the flags stored by each call cannot be optimized away.
        benchmark::DoNotOptimize(R);
    }
    benchmark::DoNotOptimize(a);
}
BENCHMARK(bm_add16);

void bm_sbb8(benchmark::State& st) {
    uint8_t a = 1;
    for (auto _ : st) {
        // The borrow of one call feeds the next: with carry clear, 01 - 35 gives CC and a borrow,
        // then CC - 35 - 1 gives 96.
        a = sbb8(a, 0x35);
        benchmark::DoNotOptimize(R);
    }
    benchmark::DoNotOptimize(a);
}
BENCHMARK(bm_sbb8);

void bm_inc16(benchmark::State& st) {
    uint16_t a = 1;
    for (auto _ : st) {
        a = inc16(a);
        benchmark::DoNotOptimize(R);
    }
    benchmark::DoNotOptimize(a);
}
BENCHMARK(bm_inc16);

// Whole-picture string operations into the window. An unchained page is 16,000
// bytes per plane (64,000 pixels); a chained picture is 64,000 bytes.
enum rep_op { rep_movsb, rep_stosb };

void bm_rep(benchmark::State& st, rep_op op, bool chained, uint8_t write_mode, uint16_t src_seg, uint16_t si,
            uint16_t di, uint16_t count) {
    setup_vga(chained, write_mode);
    for (auto _ : st) {
        // The string operation advances SI and DI and counts CX down to 0, so all are reloaded
        // each time; otherwise the second pass would move nothing.
        R.ds = src_seg;
        R.es = 0xA000;
        R.si = si;
        R.di = di;
        R.cx = count;
        R.al = 0x2A;
        R.df = 0;
        if (op == rep_movsb) str_movs_b(R.ds, 1);
        else str_stos_b(1);
    }
    // Items are guest bytes, not pixels: in the unchained cases one byte address covers four
    // pixels.
    st.SetItemsProcessed(int64_t(st.iterations()) * count);
}
// In write mode 1 each read fills the four latches and each write stores them, so 16000 bytes move
// 64000 pixels. The source ends at 3E7F, well below the target at 8000.
BENCHMARK_CAPTURE(bm_rep, movsb_vga_to_vga_mode1, rep_movsb, false, 1, 0xA000, 0x0000, 0x8000, 16000);
BENCHMARK_CAPTURE(bm_rep, movsb_ram_to_vga_chained, rep_movsb, true, 0, 0x2000, 0, 0, 64000);
BENCHMARK_CAPTURE(bm_rep, stosb_vga_chained, rep_stosb, true, 0, 0, 0, 0, 64000);
// Write mode 1 stores the latches and ignores AL; the source segment and SI play no part in a
// STOSB.
BENCHMARK_CAPTURE(bm_rep, stosb_vga_mode1, rep_stosb, false, 1, 0, 0, 0, 64000);

}  // namespace

BENCHMARK_MAIN();
