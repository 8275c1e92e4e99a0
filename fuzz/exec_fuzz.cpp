// The executor on random code: the input's bytes become one code segment under
// a code map of their own (with data and stack segments after it), run from
// its first byte on the virtual clock until the program ends, a fatal message
// ends it (unknown code, an unsupported instruction, a division fault...), the
// timed quit comes or the run's instruction budget is used up. None of these
// may crash or trip a sanitizer, and every one of them must leave the run.
//
// Input: two bytes of code length, then the code; what follows the code fills
// the data segment. Code that loops never reaches the timed quit within the
// budget (nor would one that loops without a poll point, a near call to
// itself, say, on a real PC): the budget ends such a run.
#include "dos/interrupts.h"
#include "fuzz/machine_harness.h"
#include "translated/executor.h"
#include "translated/translated.h"

namespace {

// Some twenty polls of a tight loop (the periodic service runs at the first
// poll point and every 1000th after it), few enough for thousands of inputs a
// second.
constexpr uint64_t run_budget = 20000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready;
    if (!ready) {
        fuzz_machine_init();
        setenv("ZYNTAR_QUIT_MS", "2", 1);  // 80,000 poll points of the virtual clock
        ready = true;
    }
    if (size < 3) return 0;
    fuzz_machine_reset();
    automation_reset();
    sound_reset();
    size_t len = size_t(data[0] | data[1] << 8) % 0x1000 + 1;
    if (len > size - 2) len = size - 2;
    std::memcpy(M + 0x10000, data + 2, len);
    size_t rest = size - 2 - len;
    std::memcpy(M + 0x20000, data + 2 + len, rest < 0x10000 ? rest : 0x10000);
    static code_map map;
    map = {1, {{0x0000, uint16_t(len)}}, 0x1000, 0x2000, 0xFFFE, 0x0000, 0x0000};
    exec_init(map);
    R.cs = 0x1000;
    R.ip = 0;
    R.ds = R.es = 0x2000;
    R.ss = 0x3000;
    R.sp = 0xFFFE;
    R.if_ = 1;
    machine_set_budget(run_budget);
    machine_run();
    machine_set_budget(0);
    if (!machine_ended() || interrupt_nesting != 0) {
        std::fprintf(stderr, "the run returned with the program still on (stop %d, nesting %d)\n", machine_stop,
                     interrupt_nesting);
        std::abort();
    }
    return 0;
}
