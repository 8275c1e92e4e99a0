// I/O ports of the emulated PC. port_in and port_out route each port to the
// device that owns it; the interrupt controller's mask, the keyboard's data
// latch, the speaker gate and PIT channel 2 live here with their ports, the
// VGA's in vga/.
#pragma once
#include <cstdint>

int port_in(uint16_t port);
void port_out(uint16_t port, uint8_t value);
void port_out16(uint16_t port, uint16_t value);
int port_in16(uint16_t port);

// Interrupt controller (port 0x21): bit n of the mask holds IRQn back.
extern uint8_t pic_mask;
uint8_t pic_port_in();
void pic_port_out(uint8_t value);

// Keyboard. A key's way in: platform_pump queues its scan codes in kbq
// (kb_queue_push, platform/input.cpp); poll_service takes one into kb_latch
// and raises IRQ1 (kb_deliver, dos/timing.cpp); the program's handler reads it
// here at port 0x60; the BIOS keyboard (int 16h, bios_keyboard in dos/bios.cpp)
// has no keys of its own, the game reads the port.
extern uint8_t kb_latch;
uint8_t kb_port_latch();  // kb_latch, for host code
uint8_t kb_port_in();     // port 0x60: not consumed, the same code until the next delivery

// Speaker gate (port 0x61, bits 0 and 1) and PIT channel 2 (ports 0x42, 0x43),
// whose divisor sets the speaker's tone.
extern uint8_t port61;
extern uint32_t pit2_count;
extern int32_t pit2_lohi;  // 0: the next write to 0x42 is the low byte
uint8_t speaker_port_in();
void speaker_port_out(uint8_t value);
void pit_port_out(uint16_t port, uint8_t value);
