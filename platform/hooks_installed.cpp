// Compiled into every program linked with the host layer (an interface
// source of the library), so that the host's hooks are in place before main.
#include "platform/hooks.h"

static const int hooks_installed = (platform_install_hooks(), 1);
