// Timing and the periodic service.
#include <SDL.h>

#include "core/machine.h"
#include "dos/services.h"

int32_t poll_counter = 1;

double now_ms() { return double(SDL_GetPerformanceCounter() - t0) * 1000.0 / double(perf_freq); }

void poll_service() { poll_counter = 1000; }
