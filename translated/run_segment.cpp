// Entry of the run loop into the program's code. Until a back end is linked in,
// no segment has code: everything goes to the far-call service.
#include "core/machine.h"
#include "dos/services.h"
#include "translated/translated.h"

void run_segment(uint16_t seg) {
    (void)seg;
    hle_far();
}
