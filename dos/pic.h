// The interrupt controller: its mask register (port 0x21) and the requests it
// holds. A device raises its line (pic_raise); at the next poll of the
// periodic service with interrupts enabled the PIC delivers each request
// whose line is unmasked, lowest line first, by running the program's
// handler for vector 8 + irq. End of interrupt (port 0x20) is not needed, as
// the controller keeps no in-service state.
#pragma once
#include <cstdint>

#include "core/machine.h"

STATE_LAYOUT_BEGIN
struct pic_regs {
    uint8_t pic_mask;     // bit n holds IRQn back
    uint8_t pic_request;  // bit n: IRQn raised and not yet delivered
};
STATE_LAYOUT_END
extern pic_regs pic;

void pic_register_ports();

// A request on line irq (0 to 7), held until it is delivered; raising it again
// before then changes nothing.
void pic_raise(int irq);
int pic_requested(int irq);  // 1 while a request on irq waits

// What a device does around the delivery of its line, connected at start-up
// (each may be nullptr): ready says whether the request can be delivered now
// (otherwise it waits for a later poll), begin runs just before the handler
// and end just after it returns.
struct pic_line {
    int (*ready)();
    void (*begin)();
    void (*end)();
};
void pic_connect(int irq, pic_line line);

// Delivers the waiting, unmasked, ready requests, lowest line first, through
// timing_raise; stops when the program ends in a handler. The periodic
// service calls it at a poll with interrupts enabled.
void pic_deliver();
