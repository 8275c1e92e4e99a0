// I/O ports of the emulated PC.
#include "dos/services.h"

int port_in(uint16_t port) { return 0xFF; }
void port_out(uint16_t port, uint8_t value) {}
void port_out16(uint16_t port, uint16_t value) {
    port_out(port, uint8_t(value));
    port_out(uint16_t(port + 1), uint8_t(value >> 8));
}
int port_in16(uint16_t port) { return (port_in(port) & 0xFF) | ((port_in(uint16_t(port + 1)) & 0xFF) << 8); }
