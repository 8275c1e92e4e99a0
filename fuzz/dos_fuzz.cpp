// DOS and BIOS services called with registers and memory from the input: up to
// eight calls in a row (so that handles from opens meet reads, writes, seeks
// and closes), names and buffers in the bytes that follow, files in temporary
// directories. Termination and fatal ends stop the row of calls.
//
// Input: a count byte, then per call AX BX CX DX SI DI (little-endian words),
// a FLAGS byte and a vector selector; the rest is memory at 3000:0000.
#include "fuzz/machine_harness.h"

namespace {

constexpr uint8_t vectors[] = {0x21, 0x21, 0x21, 0x21, 0x10, 0x11, 0x12, 0x15, 0x16, 0x1A, 0x20, 0x08};
constexpr size_t call_bytes = 14;
constexpr size_t max_calls = 8;

uint16_t word(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz_machine_init();
    fuzz_machine_reset();
    size_t calls = data[0] % (max_calls + 1);
    if (calls > (size - 1) / call_bytes) calls = (size - 1) / call_bytes;
    const uint8_t* call = data + 1;
    const uint8_t* mem = call + calls * call_bytes;
    size_t mem_size = size - 1 - calls * call_bytes;
    if (mem_size > 0x8000) mem_size = 0x8000;
    // The same bytes at the start and at the top of the segment, where a name
    // or a buffer wraps around.
    std::memcpy(M + 0x30000, mem, mem_size);
    std::memcpy(M + 0x40000 - mem_size, mem, mem_size);
    for (size_t c = 0; c < calls && !machine_ended(); c++, call += call_bytes) {
        R.ax = word(call);
        R.bx = word(call + 2);
        R.cx = word(call + 4);
        R.dx = word(call + 6);
        R.si = word(call + 8);
        R.di = word(call + 10);
        R.ds = R.es = 0x3000;
        R.ss = 0x5000;
        R.sp = 0xFFF0;
        flags_unpack(call[12]);
        uint8_t n = vectors[call[13] % sizeof vectors];
        if (n == 0x21) dos_int21();
        else bios_int(n);
    }
    return 0;
}
