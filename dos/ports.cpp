// I/O ports of the emulated PC: interrupt mask, keyboard data, speaker gate,
// PIT channel 2 as the speaker's tone generator, and the VGA register range.
#include "dos/services.h"
#include "sound/sound.h"
#include "vga/vga.h"

uint8_t pic_mask;
uint8_t kb_latch;
uint8_t port61;
uint32_t pit2_count;
int32_t pit2_lohi;

uint8_t kb_port_latch() { return kb_latch; }

static bool is_vga_port(uint16_t port) { return port >= 0x3C0 && port <= 0x3DF; }

int port_in(uint16_t port) {
    switch (port) {
    case 0x21: return pic_mask;
    case 0x60: return kb_latch;  // not consumed: the same code until the next delivery
    case 0x61: return port61;
    default: return is_vga_port(port) ? vga_port_in(port) & 0xFF : 0xFF;
    }
}

void port_out(uint16_t port, uint8_t value) {
    switch (port) {
    case 0x21: pic_mask = value; break;
    case 0x42:
        if (pit2_lohi == 0) {
            pit2_count = value;
            pit2_lohi = 1;
        } else {
            pit2_count = value * 256u + (pit2_count & 0xFF);
            pit2_lohi = 0;
            speaker_set(uint16_t(pit2_count), port61);
        }
        break;
    case 0x43: pit2_lohi = 0; break;
    case 0x61:
        port61 = value;
        speaker_set(uint16_t(pit2_count), value);
        break;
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
