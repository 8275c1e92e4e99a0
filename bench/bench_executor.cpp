// Speed of the executor back end: guest instructions per second on loop-heavy
// programs placed in M with a code map of their own (register arithmetic with
// shifts, memory operands, and MUL/DIV), poll points counted but not serviced.
#include <benchmark/benchmark.h>

#include <climits>
#include <cstring>
#include <vector>

#include "core/machine.h"
#include "core/stack.h"
#include "dos/timing.h"
#include "translated/executor.h"

namespace {

constexpr uint16_t img_seg = 0x0100, abs_seg = load_seg + img_seg;
constexpr uint16_t outer = 200;  // outer iterations per run

struct program {
    std::vector<uint8_t> code;
    uint64_t instructions;  // guest instructions one run executes
};

// mov cx,outer / L1: mov bx,1000 / L2: add ax,bx; xor dx,ax; shl dx,1; dec bx; jnz L2 / loop L1 / retf
program alu_loop() {
    return {{0xB9, outer & 0xFF, outer >> 8, 0xBB, 0xE8, 0x03, 0x01, 0xD8, 0x31, 0xC2, 0xD1, 0xE2, 0x4B, 0x75, 0xF7,
             0xE2, 0xF2, 0xCB},
            1 + outer * (1 + 5 * 1000ull + 1) + 1};
}

// mov cx,outer / L1: xor si,si; mov bx,512 / L2: mov ax,[si]; add [si+2],ax; add si,2; dec bx; jnz L2 / loop L1 / retf
program memory_loop() {
    return {{0xB9, outer & 0xFF, outer >> 8, 0x31, 0xF6, 0xBB, 0x00, 0x02, 0x8B, 0x04, 0x01,
             0x44, 0x02,         0x83,       0xC6, 0x02, 0x4B, 0x75, 0xF5, 0xE2, 0xEE, 0xCB},
            1 + outer * (2 + 5 * 512ull + 1) + 1};
}

// mov cx,outer / L1: mov bx,256 / L2: mov ax,bx; mul bx; mov si,7; div si; dec bx; jnz L2 / loop L1 / retf
program muldiv_loop() {
    return {{0xB9, outer & 0xFF, outer >> 8, 0xBB, 0x00, 0x01, 0x89, 0xD8, 0xF7, 0xE3, 0xBE,
             0x07, 0x00,         0xF7,       0xF6, 0x4B, 0x75, 0xF4, 0xE2, 0xEF, 0xCB},
            1 + outer * (1 + 6 * 256ull + 1) + 1};
}

void load(const program& p) {
    std::memset(M, 0, sizeof M);
    std::memcpy(M + (uint32_t(abs_seg) << 4), p.code.data(), p.code.size());
    code_map map{};
    map.num_segs = 1;
    map.segs[0] = {img_seg, uint16_t(p.code.size())};
    exec_init(map);
}

void run(benchmark::State& state, program (*make)()) {
    program p = make();
    load(p);
    for (auto _ : state) {
        std::memset(&R, 0, sizeof R);
        R.cs = abs_seg;
        R.ds = R.es = 0x4000;
        R.ss = 0x5000;
        R.sp = 0x1000;
        push16(0x9999);  // far return address for the RETF
        push16(0x0000);
        poll_counter = INT_MAX;
        exec_run_segment(img_seg);
        benchmark::DoNotOptimize(R.ax);
        if (R.cs != 0x9999 || R.cx != 0 || R.bx != 0) state.SkipWithError("the program did not run to its end");
    }
    state.counters["guest_ips"] =
        benchmark::Counter(double(p.instructions) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void bm_alu(benchmark::State& s) { run(s, alu_loop); }
void bm_memory(benchmark::State& s) { run(s, memory_loop); }
void bm_muldiv(benchmark::State& s) { run(s, muldiv_loop); }

// Start-up cost: decoding a code range as long as the game's first segment
// (28046 bytes), filled with the instruction mix of the loops above.
void bm_decode_28k(benchmark::State& state) {
    std::vector<uint8_t> bytes;
    const program mix[] = {alu_loop(), memory_loop(), muldiv_loop()};
    for (int k = 0; bytes.size() < 28046; k++) {
        const std::vector<uint8_t>& c = mix[k % 3].code;
        bytes.insert(bytes.end(), c.begin(), c.end() - 1);  // without the RETF
    }
    bytes.resize(28046 + 16);
    decoded_range r;
    for (auto _ : state) {
        decode_range(bytes.data(), uint32_t(bytes.size()), 0, 28046, 0, r);
        benchmark::DoNotOptimize(r.code.data());
    }
    state.counters["instructions"] = double(r.code.size() - 1);
}

}  // namespace

BENCHMARK(bm_decode_28k)->Unit(benchmark::kMillisecond);
BENCHMARK(bm_alu)->Unit(benchmark::kMillisecond);
BENCHMARK(bm_memory)->Unit(benchmark::kMillisecond);
BENCHMARK(bm_muldiv)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
