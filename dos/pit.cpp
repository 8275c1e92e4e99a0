// PIT channel 2 (see pit.h).
#include "dos/pit.h"

#include "dos/ports.h"
#include "sound/speaker.h"

pit_regs pit;

// Port 0x43's command byte is not decoded: it only restarts the divisor's low
// byte, which is all the program's tones need. A new divisor reaches the
// speaker with its high byte.
static void pit_port_out(uint16_t port, uint8_t value) {
    if (port == 0x43) {
        pit.pit2_lohi = 0;
    } else if (pit.pit2_lohi == 0) {
        pit.pit2_count = value;
        pit.pit2_lohi = 1;
    } else {
        pit.pit2_count = value * 256u + (pit.pit2_count & 0xFF);
        pit.pit2_lohi = 0;
        speaker_set(uint16_t(pit.pit2_count), speaker.port61);
    }
}

void pit_register_ports() { port_register(0x42, 0x43, {nullptr, pit_port_out}); }
