// I/O ports of the emulated PC: the dispatch to each device's ports, and the
// devices that have nothing but their ports: the interrupt controller's mask,
// the keyboard's data latch, the speaker gate and PIT channel 2 as the
// speaker's tone generator.
#include "dos/ports.h"

#include "dos/timing.h"
#include "sound/sound.h"
#include "vga/vga.h"

static bool is_vga_port(uint16_t port) { return port >= 0x3C0 && port <= 0x3DF; }

int port_in(uint16_t port) {
    timing_activity++;
    switch (port) {
    case 0x21: return pic_port_in();
    case 0x60: return kb_port_in();
    case 0x61: return speaker_port_in();
    default: return is_vga_port(port) ? vga_port_in(port) & 0xFF : 0xFF;
    }
}

void port_out(uint16_t port, uint8_t value) {
    timing_activity++;
    switch (port) {
    case 0x21: pic_port_out(value); break;
    case 0x42:
    case 0x43: pit_port_out(port, value); break;
    case 0x61: speaker_port_out(value); break;
    default:
        if (is_vga_port(port)) vga_port_out(port, value);
        break;
    }
}

void port_out16(uint16_t port, uint16_t value) {
    port_out(port, uint8_t(value));
    port_out(uint16_t(port + 1), uint8_t(value >> 8));
}

int port_in16(uint16_t port) { return port_in(port) | (port_in(uint16_t(port + 1)) << 8); }

// ---- Interrupt controller ------------------------------------------------------

uint8_t pic_mask;

uint8_t pic_port_in() { return pic_mask; }
void pic_port_out(uint8_t value) { pic_mask = value; }

// ---- Keyboard ------------------------------------------------------------------

uint8_t kb_latch;

uint8_t kb_port_latch() { return kb_latch; }
uint8_t kb_port_in() { return kb_latch; }

// ---- Speaker gate and PIT channel 2 --------------------------------------------

uint8_t port61;
uint32_t pit2_count;
int32_t pit2_lohi;

uint8_t speaker_port_in() { return port61; }

void speaker_port_out(uint8_t value) {
    port61 = value;
    speaker_set(uint16_t(pit2_count), value);
}

// Port 0x43's command byte is not decoded: it only restarts the divisor's low
// byte, which is all the program's tones need.
void pit_port_out(uint16_t port, uint8_t value) {
    if (port == 0x43) {
        pit2_lohi = 0;
    } else if (pit2_lohi == 0) {
        pit2_count = value;
        pit2_lohi = 1;
    } else {
        pit2_count = value * 256u + (pit2_count & 0xFF);
        pit2_lohi = 0;
        speaker_set(uint16_t(pit2_count), port61);
    }
}
