// The interrupt controller's mask register (see pic.h).
#include "dos/pic.h"

#include "dos/ports.h"

pic_regs pic;

static int pic_port_in(uint16_t) { return pic.pic_mask; }
static void pic_port_out(uint16_t, uint8_t value) { pic.pic_mask = value; }

void pic_register_ports() { port_register(0x21, 0x21, {pic_port_in, pic_port_out}); }
