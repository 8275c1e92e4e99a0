// DOS services (int 21h).
#include <cstdio>

#include "core/machine.h"
#include "dos/services.h"
#include "platform/platform.h"

void dos_int21() {
    R.cf = 0;
    if (R.ah == 0x4C) platform_quit(R.al);
    std::fprintf(stderr, "zyntar94: unhandled int 21h ah=%02X\n", R.ah);
    R.cf = 1;
    R.ax = 1;
}
