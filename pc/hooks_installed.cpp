// Compiled into every program linked with the PC layer (an interface source of
// the library), so that the CPU reaches the PC's devices from before main.
#include "pc/run.h"

static const int pc_hooks_installed = (pc_install_hooks(), 1);
