// Interrupt dispatch: INT n from program code, interrupts raised by the runtime
// (run to completion in a nested run), and the stub segment F000.
#include "core/machine.h"
#include "core/state.h"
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

void interrupts_reset() { state_reset_device(state_interrupts); }

static void enter_vector(uint8_t n) {
    R.if_ = 0;
    R.ip = rw(0, uint16_t(4 * n));
    R.cs = rw(0, uint16_t(4 * n + 2));
}

int do_int(uint8_t n) {
    timing_activity++;
    if (vector_is_stub(n)) {
        bios_int(n);
        return 0;
    }
    push16(flags_pack());
    push16(R.cs);
    push16(R.ip);
    enter_vector(n);
    return 1;
}

void call_vector(uint8_t n) {
    if (vector_is_stub(n)) {
        bios_int(n);
        return;
    }
    if (interrupt_nesting >= max_nesting)
        fatal("interrupt handlers nested more than %d deep (vector %02Xh at %04X:%04X)", max_nesting, n, R.cs, R.ip);
    uint16_t cs = R.cs, ip = R.ip;
    push16(flags_pack());
    push16(stub_seg);
    push16(nest_return_ip);
    enter_vector(n);
    interrupt_nesting++;
    while (nest_exit == 0) run_segment(uint16_t(R.cs - load_seg));
    interrupt_nesting--;
    nest_exit = 0;
    R.cs = cs;
    R.ip = ip;
}

void hle_far() {
    timing_activity++;
    if (R.cs == stub_seg) {
        if (R.ip == nest_return_ip) {
            nest_exit = 1;
            return;
        }
        bios_int(uint8_t(R.ip));
        do_iret();
        return;
    }
    ctvoice_call();
    R.ip = pop16();
    R.cs = pop16();
}
