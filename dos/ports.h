// I/O ports of the emulated PC. Each device registers the ports it answers in
// the port table at start-up (pc_install_hooks calls every device's register
// function); port_in and port_out look the port up there. A port no device
// registered reads 0xFF and ignores writes. The program's accesses reach them
// through cpu_hooks (pc/run.cpp), which counts them as activity
// (timing_count_activity).
#pragma once
#include <cstdint>

int port_in(uint16_t port);
void port_out(uint16_t port, uint8_t value);
void port_out16(uint16_t port, uint16_t value);
int port_in16(uint16_t port);

// One device's side of a port. `read` returns the byte read, or -1 where the
// device has no register there (read as 0xFF); a null `read` reads 0xFF, a
// null `write` ignores writes.
struct port_handler {
    int (*read)(uint16_t port);
    void (*write)(uint16_t port, uint8_t value);
};

// The device owning every port from first to last (inclusive): a later
// registration of a port replaces an earlier one.
void port_register(uint16_t first, uint16_t last, port_handler handler);
// What the table holds for a port ({nullptr, nullptr}: nobody).
port_handler port_owner(uint16_t port);
