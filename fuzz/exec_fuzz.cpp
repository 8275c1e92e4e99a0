// The executor on random code: the input's bytes become one code segment under
// a code map of their own (with data and stack segments after it), run from
// its first byte on the virtual clock until the program ends, a fatal message
// ends it (unknown code, an unsupported instruction, a division fault...), or
// the timed quit comes. None of these may crash or trip a sanitizer.
//
// Input: two bytes of code length, then the code; what follows the code fills
// the data segment. Code that loops without a poll point (a near call to
// itself, say) never reaches the timed quit, as on a real PC; a watchdog
// leaves such a run after a moment.
#include <setjmp.h>
#include <signal.h>
#include <sys/time.h>

#include "fuzz/machine_harness.h"
#include "translated/executor.h"
#include "translated/translated.h"

namespace {

sigjmp_buf watchdog_jump;

void watchdog(int) { siglongjmp(watchdog_jump, 1); }

void arm(long usec) {
    itimerval t = {};
    t.it_value.tv_usec = usec;
    setitimer(ITIMER_REAL, &t, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready;
    if (!ready) {
        fuzz_machine_init();
        setenv("ZYNTAR_QUIT_MS", "2", 1);  // 80,000 poll points of the virtual clock
        signal(SIGALRM, watchdog);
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
    if (sigsetjmp(watchdog_jump, 1) == 0) {
        arm(200000);
        machine_run();
    }
    arm(0);
    return 0;
}
