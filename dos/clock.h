// The machine's clock: milliseconds since the machine started, as the
// periodic service keeps it (the wall clock or the virtual one: timing_now,
// dos/timing.h). What a device needs to know of time.
#pragma once

double now_ms();
