// Static translation against the executor against native code, on the full-
// size test program laid out like the game (tests/dos/game_layout.asm, under
// the compiled-in code map). Its far procedure `work` at 0000:0000 copies 256
// bytes with REP MOVSB, then runs a checksum over the data segment: 620 blocks
// of 19 instructions (load, add, rotate, xor, shift by CL, ADC, DIV, MUL,
// compare and a forward branch). The
// program is loaded through the real loader; `work` is called as a nested run
// (return address F000:FFFE), on each back end in turn, and the same algorithm
// runs as plain C++ on a copy of the data. All three must agree on the result.
// Prints times, guest instructions per second and the ratios.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/machine.h"
#include "pc/run.h"
#include "core/stack.h"
#include "dos/interrupts.h"
#include "dos/timing.h"
#include "translated/translated.h"
#include "bench/layout_work.h"

#ifndef GAME_LAYOUT_EXE
int main() {
    std::printf("bench_backends: built without the translated test program (sanitizer build); nothing to measure\n");
    return 0;
}
#else

namespace {

constexpr uint16_t data_para = load_seg + 0x0846;

// One call of `work` on the back end chosen by engine_select.
void guest_work(layout_checksum& s) {
    R.bx = s.bx;
    R.bp = s.bp;
    R.di = s.di;
    R.ds = data_para;
    push16(0xF000);
    push16(0xFFFE);
    R.cs = load_seg;
    R.ip = 0;
    while (interrupt_nest_exit == 0) run_segment(uint16_t(R.cs - load_seg));
    interrupt_nest_exit = 0;
    s.bx = R.bx;
    s.bp = R.bp;
    s.di = R.di;
}

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

int main(int argc, char** argv) {
    int calls = argc > 1 ? std::atoi(argv[1]) : 20000;
    FILE* f = std::fopen(GAME_LAYOUT_EXE, "rb");
    if (!f) {
        std::fprintf(stderr, "bench_backends: cannot open %s\n", GAME_LAYOUT_EXE);
        return 1;
    }
    static uint8_t image[1 << 20];
    uint32_t size = uint32_t(std::fread(image, 1, sizeof image, f));
    std::fclose(f);
    loader_build_process(image, size, "game_layout_1.exe", code_map_main);
    static uint8_t data[0x21D0];
    std::memcpy(data, M + uint32_t(data_para) * 16, sizeof data);

    layout_checksum nat{0, 1, 0, 0};
    auto t = std::chrono::steady_clock::now();
    for (int c = 0; c < calls; c++) layout_native_work(data, nat);
    double t_native = seconds_since(t);

    layout_checksum res[2];
    double secs[2];
    const char* engines[2] = {"exec", "static"};
    for (int e = 0; e < 2; e++) {
        engine_select(code_map_main, "game_layout_1.exe", engines[e], "ZYNTAR_ENGINE");
        res[e] = {0, 1, 0, 0};
        t = std::chrono::steady_clock::now();
        for (int c = 0; c < calls; c++) guest_work(res[e]);
        secs[e] = seconds_since(t);
    }
    for (int e = 0; e < 2; e++)
        if (res[e].bx != nat.bx || res[e].bp != nat.bp || res[e].di != nat.di) {
            std::printf("MISMATCH: %s gives %04X %04X %04X, native %04X %04X %04X\n", engines[e], res[e].bx, res[e].bp,
                        res[e].di, nat.bx, nat.bp, nat.di);
            return 1;
        }
    double insns = double(nat.instructions);
    std::printf("guest program: %d calls of work, %.0f guest instructions, checksum %04X %04X %04X\n", calls, insns,
                nat.bx, nat.bp, nat.di);
    std::printf("%-10s %10s %16s\n", "back end", "seconds", "guest insn/s");
    std::printf("%-10s %10.3f %16.3e\n", "static", secs[1], insns / secs[1]);
    std::printf("%-10s %10.3f %16.3e\n", "executor", secs[0], insns / secs[0]);
    std::printf("%-10s %10.3f %16.3e\n", "native", t_native, insns / t_native);
    std::printf("static / executor speed: %.2fx\n", secs[0] / secs[1]);
    std::printf("static / native time:    %.2fx\n", secs[1] / t_native);
    std::printf("executor / native time:  %.2fx\n", secs[0] / t_native);
    return 0;
}
#endif
