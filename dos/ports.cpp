// I/O ports of the emulated PC (see ports.h): the port table and the dispatch
// through it.
#include "dos/ports.h"

// Indexed by port number, filled at start-up and constant afterwards.
static port_handler port_table[65536];

void port_register(uint16_t first, uint16_t last, port_handler handler) {
    for (uint32_t p = first; p <= last; p++) port_table[p] = handler;
}

port_handler port_owner(uint16_t port) { return port_table[port]; }

int port_in(uint16_t port) {
    const port_handler& h = port_table[port];
    if (!h.read) return 0xFF;
    return h.read(port) & 0xFF;  // -1 (no register there) reads 0xFF
}

void port_out(uint16_t port, uint8_t value) {
    const port_handler& h = port_table[port];
    if (h.write) h.write(port, value);
}

void port_out16(uint16_t port, uint16_t value) {
    port_out(port, uint8_t(value));
    port_out(uint16_t(port + 1), uint8_t(value >> 8));
}

int port_in16(uint16_t port) { return port_in(port) | (port_in(uint16_t(port + 1)) << 8); }
