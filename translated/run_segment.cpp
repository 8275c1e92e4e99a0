// Entry of the run loop into the program's code. Until a back end is linked in,
// no segment has code and every target is unknown.
#include "translated/translated.h"
#include "core/machine.h"

void run_segment(uint16_t seg) {
    (void)seg;
    bad_target();
}
