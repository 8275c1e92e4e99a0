// The key queue (see key_queue.h).
#include "dos/key_queue.h"

uint8_t kbq[64];
int32_t kbq_head, kbq_tail;
uint32_t last_pump = 0xFFFFFFFF;
uint32_t pass_now;

bool kb_queue_full() { return ((kbq_head - kbq_tail - 1) & 63) == 0; }

void kb_queue_push(uint8_t code) {
    if (kb_queue_full()) return;
    kbq[kbq_tail] = code;
    kbq_tail = (kbq_tail + 1) & 63;
}

int kb_queue_size() { return (kbq_tail - kbq_head) & 63; }

uint8_t kb_queue_pop() {
    uint8_t b = kbq[kbq_head];
    kbq_head = (kbq_head + 1) & 63;
    return b;
}
