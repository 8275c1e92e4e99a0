// The interrupt controller: only its mask register (port 0x21) is kept. End of
// interrupt (port 0x20) is not needed, as the periodic service keeps no
// in-service state.
#pragma once
#include <cstdint>

#include "core/machine.h"

STATE_LAYOUT_BEGIN
struct pic_regs {
    uint8_t pic_mask;  // bit n holds IRQn back (only bits 0, timer, and 1, keyboard, matter)
};
STATE_LAYOUT_END
extern pic_regs pic;

void pic_register_ports();
