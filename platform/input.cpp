// Host events and the key queue that feeds the keyboard interrupt.
#include <SDL.h>

#include "dos/services.h"
#include "platform/platform.h"

uint8_t kbq[64];
int32_t kbq_head, kbq_tail;
static uint32_t last_pump = 0xFFFFFFFF;  // the first pass always runs

void kb_queue_push(uint8_t code) {
    if (((kbq_head - kbq_tail - 1) & 63) == 0) return;
    kbq[kbq_tail] = code;
    kbq_tail = (kbq_tail + 1) & 63;
}

int kb_queue_size() { return (kbq_tail - kbq_head) & 63; }

uint8_t kb_queue_pop() {
    uint8_t b = kbq[kbq_head];
    kbq_head = (kbq_head + 1) & 63;
    return b;
}

// One pass at most per millisecond of the clock; events wait in SDL's queue.
void platform_pump() {
    uint32_t now = timing_ticks();
    if (now == last_pump) return;
    last_pump = now;
    SDL_Event e;
    while (SDL_PollEvent(&e))
        if (e.type == SDL_QUIT) platform_quit(0);
}
