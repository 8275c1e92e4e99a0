// Preloaded into the Wine processes of one windows_real_window run: a host
// library whose exit handler takes a second, as a slow X or OpenGL driver's
// may on a loaded machine. A process that leaves by _exit never runs it.
#include <unistd.h>

__attribute__((destructor)) static void slow_exit(void) { usleep(1000000); }
