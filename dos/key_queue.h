// The key queue: PC set-1 scan-code bytes from the host's keyboard, controller
// and key script on their way to the keyboard interrupt (at most 63 waiting).
// The host fills it (send_key, from platform/input.cpp or a front end of its
// own); the periodic service empties it one byte per keyboard interrupt
// (dos/timing.cpp).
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

// One PC key event (0x100 and up: extended, sent after 0xE0; 0 none): its make
// or break code queued, whole or not at all; key_sent sees it first (the SDL
// host records it for ZYNTAR_RECORD; by default nothing).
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

// The keyboard's start state: the queue empty, the pump's next pass due, the
// controller's inputs released.
void kb_input_reset();
