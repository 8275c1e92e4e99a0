// The keyboard controller: the data latch the program reads at port 0x60, and
// the key queue of PC set-1 scan-code bytes from the host's keyboard,
// controller and key script on their way to it (at most 63 waiting).
//
// A key's way in: the host queues its scan codes (send_key, from
// platform/input.cpp or a front end of its own); the periodic service takes one
// into the latch per keyboard interrupt and raises IRQ1 (kb_deliver,
// dos/timing.cpp); the program's handler reads it at port 0x60. The BIOS
// keyboard (int 16h, bios_keyboard in dos/bios.cpp) has no keys of its own:
// the game reads the port.
#pragma once
#include <cstdint>

constexpr int kb_queue_bytes = 64;
struct kb_regs {
    int32_t head, tail;  // queue[head] is the next byte out, queue[tail] the next one in
    // How far the host's input has come, which a saved state holds with the
    // queue: the clock of the pump's last pass (timing_ticks; 0xFFFFFFFF: none
    // yet, the first pass always runs) and of the automation pass in progress.
    uint32_t last_pump, pass_now;
    uint8_t queue[kb_queue_bytes];
    uint8_t kb_latch;  // the code delivered with the last keyboard interrupt
};
constexpr kb_regs kb_start = {0, 0, 0xFFFFFFFF, 0, {}, 0};
extern kb_regs kb;

void kb_queue_push(uint8_t code);  // dropped when the queue is full
bool kb_queue_full();
int kb_queue_size();
uint8_t kb_queue_pop();  // the caller checks kb_queue_size first

uint8_t kb_port_latch();  // the latch, for host code
// Port 0x60: reading it consumes nothing, the same code until the next delivery.
void kb_register_ports();
// Whether a saved kb_regs can run: its queue indices lie within the queue.
int kb_state_valid(const void* saved);

// One PC key event (0x100 and up: extended, sent after 0xE0; 0 none): its make
// or break code queued a byte at a time, a byte that does not fit dropped (no
// 0xE0 into a full queue, but with one place left the 0xE0 goes in alone);
// key_sent sees it first (the desktop host records it for ZYNTAR_RECORD; by
// default nothing).
void send_key(int32_t code, int down);
extern void (*key_sent)(int32_t code, int down);

// The PC keys every host maps: key_map_size host keys (platform/input.cpp's
// key_map, libretro/'s key_codes), and a game controller's inputs in order
// (left, right, up, A, B, Start, Back, Y, right trigger), each sending its PC
// key from pad_codes while pad_state holds it pressed.
constexpr int key_map_size = 96;
constexpr int pad_inputs = 9;
extern int32_t pad_state[pad_inputs];
extern const int32_t pad_codes[pad_inputs];

// The keyboard's start state: the latch 0, the queue empty, the pump's next
// pass due, the controller's inputs released.
void kb_input_reset();
