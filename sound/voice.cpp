// Voice driver. Until digitised sound is emulated, every function reports
// success and no voice ever plays.
#include "core/machine.h"
#include "sound/sound.h"

void ctvoice_call() { R.ax = 0; }
void ctvoice_poll() {}
