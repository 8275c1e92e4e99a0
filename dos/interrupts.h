// Interrupt dispatch: INT n from program code, interrupts raised by the runtime
// (run to completion in a nested run), and the stub segment F000.
#pragma once
#include <cstdint>

#include "core/machine.h"

// Vector n is not hooked while it holds its stub address F000:00nn; a far
// transfer to F000:FFFE ends a nested run.
constexpr uint16_t stub_seg = 0xF000;
constexpr uint16_t nest_return_ip = 0xFFFE;

inline bool vector_is_stub(uint8_t n) { return rw(0, uint16_t(4 * n + 2)) == stub_seg && rw(0, uint16_t(4 * n)) == n; }

int do_int(uint8_t n);             // INT n: 0 served in place, 1 the program's handler is now current
void call_vector(uint8_t n);       // raise an interrupt from host code and run it to its IRET
void hle_far();                    // a far transfer into a segment without code (F000 stubs, voice driver)
extern int32_t interrupt_nesting;  // nested runs under way
// Set when a far transfer reaches F000:FFFE: the nested run under way (or, with
// none, the top-level run: the program's end) is over.
extern int32_t interrupt_nest_exit;
// A nested-run count (interrupt_nesting, interrupt_nest_exit) as a saved state holds it:
// valid only when 0, as no state is taken inside a nested run.
int interrupts_state_valid(const void* saved);
