// The key queue: PC set-1 scan-code bytes from the host's keyboard, controller
// and key script on their way to the keyboard interrupt (at most 63 waiting).
// The host fills it (send_key, platform/input.cpp); the periodic service
// empties it one byte per keyboard interrupt (dos/timing.cpp).
#pragma once
#include <cstdint>

extern uint8_t kbq[64];
extern int32_t kbq_head, kbq_tail;
void kb_queue_push(uint8_t code);  // dropped when the queue is full
bool kb_queue_full();
int kb_queue_size();
uint8_t kb_queue_pop();  // the caller checks kb_queue_size first

// How far the host's input has come, which a saved state holds with the queue:
// the clock of the pump's last pass (timing_ticks; 0xFFFFFFFF: none yet, the
// first pass always runs) and of the automation pass in progress.
extern uint32_t last_pump;
extern uint32_t pass_now;
