// The keyboard controller and its key queue (see keyboard.h).
#include "dos/keyboard.h"

#include <cstring>

#include "dos/pic.h"
#include "dos/ports.h"
#include "dos/timing.h"
#include "pc/state_types.h"

kb_regs kb = kb_start;
int32_t kb_pad_state[pad_inputs];
const int32_t pad_codes[pad_inputs] = {0x14B, 0x14D, 0x148, 0x36, 0x1C, 0x3B, 0x01, 0x3C, 0x36};

static void no_key_hook(int32_t, int) {}
void (*kb_key_sent)(int32_t code, int down) = no_key_hook;

constexpr int32_t kb_queue_wrap = kb_queue_bytes - 1;

bool kb_queue_full() { return ((kb.head - kb.tail - 1) & kb_queue_wrap) == 0; }

void kb_queue_push(uint8_t code) {
    if (kb_queue_full()) return;
    kb.queue[kb.tail] = code;
    kb.tail = (kb.tail + 1) & kb_queue_wrap;
}

int kb_queue_size() { return (kb.tail - kb.head) & kb_queue_wrap; }

uint8_t kb_queue_pop() {
    uint8_t b = kb.queue[kb.head];
    kb.head = (kb.head + 1) & kb_queue_wrap;
    return b;
}

uint8_t kb_port_latch() { return kb.kb_latch; }

static int kb_port_in(uint16_t) { return kb.kb_latch; }

// IRQ1 is raised at every poll while a code waits in the queue and no
// keyboard handler runs; its delivery takes one code into the latch for the
// handler to read, and none is requested while the handler runs.
static void kb_serve(double) {
    if (!kb.kb_busy && kb_queue_size() != 0) pic_raise(1);
}
static int kb_line_ready() { return kb_queue_size() != 0; }
static void kb_line_begin() {
    kb.kb_latch = kb_queue_pop();
    kb.kb_busy = 1;
}
static void kb_line_end() { kb.kb_busy = 0; }

void kb_register_ports() {
    port_register(0x60, 0x60, {kb_port_in, nullptr});
    timing_event_register({nullptr, kb_serve});
    pic_connect(1, {kb_line_ready, kb_line_begin, kb_line_end});
}

int kb_state_valid(const void* saved) {
    kb_regs k;
    std::memcpy(&k, saved, sizeof k);
    return uint32_t(k.head) < uint32_t(kb_queue_bytes) && uint32_t(k.tail) < uint32_t(kb_queue_bytes);
}

void send_key(int32_t code, int down) {
    if (code == 0) return;
    kb_key_sent(code, down);
    if (code & 0x100) {
        if (kb_queue_full()) return;
        kb_queue_push(0xE0);
    }
    if (kb_queue_full()) return;  // dropped: the program still holds what it held
    kb_queue_push(uint8_t((code & 0x7F) | (down ? 0 : 0x80)));
    kb_code_put(kb.held, code, down != 0);
}

bool kb_code_in(const uint8_t set[kb_held_bytes], int32_t code) {
    return uint32_t(code) < uint32_t(kb_codes) && (set[code / 8] >> (code % 8) & 1);
}

void kb_code_put(uint8_t set[kb_held_bytes], int32_t code, bool in) {
    if (uint32_t(code) >= uint32_t(kb_codes)) return;
    uint8_t bit = uint8_t(1 << (code % 8));
    set[code / 8] = uint8_t(in ? set[code / 8] | bit : set[code / 8] & ~bit);
}

void kb_align(const uint8_t host_held[kb_held_bytes]) {
    for (int down = 0; down < 2; down++)
        for (int32_t code = 1; code < kb_codes; code++)
            if (kb_code_in(host_held, code) == bool(down) && kb_code_in(kb.held, code) != bool(down))
                send_key(code, down);
}

void kb_input_reset() {
    state_reset_hook(state_keyboard);
    for (int32_t& s : kb_pad_state) s = 0;
}
