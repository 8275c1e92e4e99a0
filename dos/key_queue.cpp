// The key queue (see key_queue.h).
#include "dos/key_queue.h"

#include "pc/state.h"

// Ring buffer of scan-code bytes, filled by send_key and drained by kb_queue_pop; both indices
// wrap at 64, and equal indices mean empty.
uint8_t kbq[64];
int32_t kbq_head, kbq_tail;
uint32_t last_pump = 0xFFFFFFFF;
uint32_t pass_now;
int32_t pad_state[pad_inputs];
const int32_t pad_codes[pad_inputs] = {0x14B, 0x14D, 0x148, 0x36, 0x1C, 0x3B, 0x01, 0x3C, 0x36};

static void no_key_hook(int32_t, int) {}
void (*key_sent)(int32_t code, int down) = no_key_hook;

// One slot stays unused to tell full from empty: head 0, tail 63 gives (0 - 63 - 1) & 63 = 0.
bool kb_queue_full() { return ((kbq_head - kbq_tail - 1) & 63) == 0; }

void kb_queue_push(uint8_t code) {
    if (kb_queue_full()) return;
    kbq[kbq_tail] = code;
    kbq_tail = (kbq_tail + 1) & 63;
}

int kb_queue_size() { return (kbq_tail - kbq_head) & 63; }

// Popping an empty queue would move head past tail, and the size would then read 63.
uint8_t kb_queue_pop() {
    uint8_t b = kbq[kbq_head];
    kbq_head = (kbq_head + 1) & 63;
    return b;
}

void send_key(int32_t code, int down) {
    if (code == 0) return;
    key_sent(code, down);
    if (code & 0x100) {
        if (kb_queue_full()) return;
        kb_queue_push(0xE0);
    }
    // Bit 7 marks a release: 0x14B queues E0 4B when pressed, E0 CB when released.
    kb_queue_push(uint8_t((code & 0x7F) | (down ? 0 : 0x80)));
}

void kb_input_reset() {
    state_reset_device(state_keyboard);
    for (int32_t& s : pad_state) s = 0;
}
