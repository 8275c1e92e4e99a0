// VGA emulation: planar video memory with latches, and its register state.
#pragma once
#include <cstdint>

// Video memory: four 64 KiB planes in one array, plane p at p * 65536.
extern uint8_t planes[4 * 65536];
extern uint8_t latch[4];
extern int graphics;   // 1 while mode 13h is set; the window is inert while 0
extern uint8_t seq[8]; // sequencer registers
extern uint8_t gc[9];  // graphics-controller registers

// CPU access to the graphics window; offset is linear - 0xA0000 (0..0xFFFF).
void vga_write(uint32_t offset, uint8_t value);
uint8_t vga_read(uint32_t offset);
