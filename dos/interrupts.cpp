// Interrupt dispatch: INT n from program code, interrupts raised by the runtime
// (run to completion in a nested run), and the stub segment F000.
#include <cstring>

#include "core/machine.h"
#include "core/stack.h"
#include "dos/bios.h"
#include "dos/interrupts.h"
#include "dos/timing.h"
#include "sound/sound.h"
#include "translated/translated.h"

// Nested runs are host recursion. A handler that enables interrupts and then
// waits is entered again by every tick; past this depth the run ends with a
// message instead of overflowing the host stack.
constexpr int max_nesting = 256;
int32_t interrupt_nesting;
int32_t interrupt_nest_exit;

int interrupts_state_valid(const void* saved) {
    int32_t n;
    std::memcpy(&n, saved, sizeof n);
    return n == 0;
}

static void enter_vector(uint8_t n) {
    R.if_ = 0;
    R.ip = rw(0, uint16_t(4 * n));
    R.cs = rw(0, uint16_t(4 * n + 2));
}

int do_int(uint8_t n) {
    timing_count_activity(1);
    if (vector_is_stub(n)) {
        bios_int(n);
        return machine_ended() ? 1 : 0;  // the program ended in the service: leave the run
    }
    push16(flags_pack());
    push16(R.cs);
    push16(R.ip);
    enter_vector(n);
    return 1;
}

void call_vector(uint8_t n) {
    if (machine_ended()) return;  // nothing of the program runs after its end
    if (vector_is_stub(n)) {
        bios_int(n);
        return;
    }
    if (interrupt_nesting >= max_nesting) {
        fatal("interrupt handlers nested more than %d deep (vector %02Xh at %04X:%04X)", max_nesting, n, R.cs, R.ip);
        return;
    }
    uint16_t cs = R.cs, ip = R.ip;
    push16(flags_pack());
    push16(stub_seg);
    push16(nest_return_ip);
    enter_vector(n);
    interrupt_nesting++;
    // Pauses wait for the top-level run; the program's end leaves this run
    // where it stands, as its registers were at the end.
    while (interrupt_nest_exit == 0 && !machine_ended()) run_segment(uint16_t(R.cs - load_seg));
    interrupt_nesting--;
    interrupt_nest_exit = 0;
    if (machine_ended()) return;
    R.cs = cs;
    R.ip = ip;
}

void hle_far() {
    timing_count_activity(1);
    // One instruction of the run's budget: a far return that keeps landing
    // outside the program's code loops here and nowhere else.
    if (--machine_budget_left < 0) [[unlikely]] {
        machine_request(machine_stop_budget);
        return;
    }
    if (R.cs == stub_seg) {
        if (R.ip == nest_return_ip) {
            interrupt_nest_exit = 1;
            return;
        }
        bios_int(uint8_t(R.ip));
        if (machine_ended()) return;
        do_iret();
        return;
    }
    ctvoice_call();
    if (machine_ended()) return;
    R.ip = pop16();
    R.cs = pop16();
}
