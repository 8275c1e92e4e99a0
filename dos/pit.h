// The PIT as the program reaches it: channel 2, the speaker's tone generator
// (data port 0x42, command port 0x43; both write-only). Channel 0's fixed
// 18.2 Hz tick is the periodic service's (dos/timing.h).
#pragma once
#include <cstdint>

#include "core/machine.h"

STATE_LAYOUT_BEGIN
struct pit_regs {
    uint32_t pit2_count;  // channel 2's divisor as assembled from the program's writes
    int32_t pit2_lohi;    // 0: the next write to 0x42 is the low byte; 1: the high byte
};
STATE_LAYOUT_END
extern pit_regs pit;

void pit_register_ports();
