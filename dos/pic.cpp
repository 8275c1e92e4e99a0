// The interrupt controller: mask, requests and their delivery (see pic.h).
#include "dos/pic.h"

#include "dos/ports.h"
#include "dos/timing.h"

// Requests collect as bits in pic_request until pic_deliver serves them, lowest line first; masked
// ones stay pending.
pic_regs pic;
static pic_line pic_lines[8];

static int pic_port_in(uint16_t) { return pic.pic_mask; }
static void pic_port_out(uint16_t, uint8_t value) { pic.pic_mask = value; }

void pic_register_ports() { port_register(0x21, 0x21, {pic_port_in, pic_port_out}); }

void pic_raise(int irq) { pic.pic_request |= uint8_t(1u << irq); }
int pic_requested(int irq) { return (pic.pic_request >> irq) & 1; }

void pic_connect(int irq, pic_line line) { pic_lines[irq] = line; }

void pic_deliver() {
    for (int irq = 0; irq < 8; irq++) {
        uint8_t bit = uint8_t(1u << irq);
        if (!(pic.pic_request & bit) || (pic.pic_mask & bit)) continue;
        const pic_line& line = pic_lines[irq];
        // A line that is not ready keeps its request for a later call.
        if (line.ready && !line.ready()) continue;
        // Cleared before the handler runs, so a request raised meanwhile is not wiped.
        pic.pic_request &= uint8_t(~bit);
        if (line.begin) line.begin();
        timing_raise(uint8_t(8 + irq));
        if (line.end) line.end();
        if (machine_ended()) return;  // the program ended in its handler
    }
}
