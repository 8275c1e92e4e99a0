// The keyboard controller: the data latch the program reads at port 0x60, and
// the key queue of PC set-1 scan-code bytes from the host's keyboard,
// controller and key script on their way to it (at most 63 waiting).
//
// A key's way in: the host queues its scan codes (send_key, from
// platform/input.cpp or a front end of its own); while one waits the keyboard
// raises IRQ1 at each poll of the periodic service (its timing_event), and
// the interrupt controller's delivery takes one into the latch (its
// pic_line) for the program's handler to read at port 0x60. The BIOS
// keyboard (int 16h, bios_keyboard in dos/bios.cpp) has no keys of its own:
// the game reads the port.
#pragma once
#include <cstdint>

#include "core/machine.h"

constexpr int kb_queue_bytes = 64;
// The PC codes a key sends, 0 to 0x17F (0x100 and up: extended), as a set of
// bits: code c is bit c % 8 of byte c / 8.
constexpr int kb_codes = 0x180;
constexpr int kb_held_bytes = kb_codes / 8;
STATE_LAYOUT_BEGIN
struct kb_regs {
    int32_t head, tail;  // queue[head] is the next byte out, queue[tail] the next one in
    // How far the host's input has come, which a saved state holds with the
    // queue: the clock of the pump's last pass (timing_ticks; 0xFFFFFFFF: none
    // yet, the first pass always runs) and of the automation pass in progress.
    uint32_t last_pump, pass_now;
    uint8_t queue[kb_queue_bytes];
    // The keys held as the program was told: a make code queued and no break
    // since. A state holds them, so that a host that loads one can set them
    // against the keys its player holds then (kb_align).
    uint8_t held[kb_held_bytes];
    uint8_t kb_latch;  // the code delivered with the last keyboard interrupt
    uint8_t kb_busy;   // 1 while the keyboard handler started by a delivery runs
    uint8_t spare[2];  // 0
};
STATE_LAYOUT_END
constexpr kb_regs kb_start = [] {
    kb_regs k{};
    k.last_pump = 0xFFFFFFFF;
    return k;
}();
extern kb_regs kb;

void kb_queue_push(uint8_t code);  // dropped when the queue is full
bool kb_queue_full();
int kb_queue_size();
uint8_t kb_queue_pop();  // the caller checks kb_queue_size first

uint8_t kb_port_latch();  // the latch, for host code
// Port 0x60: reading it consumes nothing, the same code until the next
// delivery; with it the keyboard's event and IRQ1's delivery.
void kb_register_ports();
// Whether a saved kb_regs can run: its queue indices lie within the queue.
int kb_state_valid(const void* saved);

// One PC key event (0x100 and up: extended, sent after 0xE0; 0 none): its make
// or break code queued a byte at a time, a byte that does not fit dropped (no
// 0xE0 into a full queue, but with one place left the 0xE0 goes in alone);
// kb_key_sent sees it first (the desktop host records it for ZYNTAR_RECORD; by
// default nothing).
void send_key(int32_t code, int down);
extern void (*kb_key_sent)(int32_t code, int down);

// Whether code is in the set (a code outside 0 to 0x17F never is), and putting
// it in or out.
bool kb_code_in(const uint8_t set[kb_held_bytes], int32_t code);
void kb_code_put(uint8_t set[kb_held_bytes], int32_t code, bool in);
// After a state was loaded: each key kb.held has that the host's set does not
// is released, then each one the host's set has that kb.held does not is
// pressed (send_key, so the queue's limits and kb_key_sent apply).
void kb_align(const uint8_t host_held[kb_held_bytes]);

// The PC keys every host maps: the key_map_size keys of key_pc_codes (each host
// lists its own key for each, in this order: platform/input.cpp's key_map,
// libretro/'s key_host), and a game controller's inputs in order (left, right,
// up, A, B, Start, Back, Y, right trigger), each sending its PC key from
// pad_codes while kb_pad_state holds it pressed.
constexpr int key_map_size = 96;
// The PC codes of those keys (0x100 and up: extended, sent after 0xE0): the
// main block row by row, the keypad, F11 and F12, then the extended keys.
inline constexpr int32_t key_pc_codes[key_map_size] = {
    0x01, 0x02, 0x03, 0x04,  0x05,  0x06,  0x07,  0x08,  0x09,  0x0A,  0x0B,  0x0C,  0x0D,  0x0E,  0x0F,  0x10,
    0x11, 0x12, 0x13, 0x14,  0x15,  0x16,  0x17,  0x18,  0x19,  0x1A,  0x1B,  0x1C,  0x1D,  0x1E,  0x1F,  0x20,
    0x21, 0x22, 0x23, 0x24,  0x25,  0x26,  0x27,  0x28,  0x29,  0x2A,  0x2B,  0x2C,  0x2D,  0x2E,  0x2F,  0x30,
    0x31, 0x32, 0x33, 0x34,  0x35,  0x36,  0x37,  0x38,  0x39,  0x3A,  0x3B,  0x3C,  0x3D,  0x3E,  0x3F,  0x40,
    0x41, 0x42, 0x43, 0x44,  0x47,  0x48,  0x49,  0x4A,  0x4B,  0x4C,  0x4D,  0x4E,  0x4F,  0x50,  0x51,  0x52,
    0x53, 0x57, 0x58, 0x11C, 0x11D, 0x138, 0x147, 0x148, 0x149, 0x14B, 0x14D, 0x14F, 0x150, 0x151, 0x152, 0x153,
};
constexpr int pad_inputs = 9;
extern int32_t kb_pad_state[pad_inputs];
extern const int32_t pad_codes[pad_inputs];

// The keyboard's start state: the latch 0, the queue empty, the pump's next
// pass due, the controller's inputs released.
void kb_input_reset();
