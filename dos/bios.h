// BIOS services behind the vector stubs F000:00nn.
#pragma once
#include <cstdint>

void bios_int(uint8_t n);  // service n, called for INT n and calls of a stub; 21h goes to dos_int21
