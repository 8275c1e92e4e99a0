// What the emulated PC offers the program: interrupt dispatch, the periodic
// service, I/O ports, and the DOS and BIOS services behind the vector stubs.
#pragma once
#include <cstdint>

// Interrupt dispatch.
int do_int(uint8_t n);        // INT n: 0 served in place, 1 the program's handler is now current
void call_vector(uint8_t n);  // raise an interrupt from host code and run it to its IRET
void hle_far();               // a far transfer into a segment without code (F000 stubs, voice driver)

// Timing and the periodic service run at poll points.
extern int32_t poll_counter;
double now_ms();
void poll_service();

// I/O ports.
int port_in(uint16_t port);
void port_out(uint16_t port, uint8_t value);
void port_out16(uint16_t port, uint16_t value);
int port_in16(uint16_t port);

// DOS (int 21h) and BIOS services.
void dos_int21();
void bios_int(uint8_t n);
