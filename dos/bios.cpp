// BIOS services behind the vector stubs F000:00nn.
#include "core/machine.h"
#include "dos/services.h"
#include "platform/platform.h"

void bios_int(uint8_t n) {
    if (n == 0x21) dos_int21();
    else if (n == 0x20) platform_quit(0);
}
