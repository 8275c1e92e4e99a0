// The controls every front end shares: a neutral game controller (a pad with
// a d-pad, four face buttons by place, Start and Back, a left stick and a
// right trigger) and what the game makes of it: the PC keys its inputs send
// (pad_codes, dos/keyboard.h, in kb_pad_state order), the fire keys, and
// joystick A of the game port as the BIOS joystick service reads it. Each
// host reads its own controller into a pad_reading and takes everything
// else from here; the browser's page gets the thresholds from its module.
#pragma once
#include <cstdint>

#include "dos/bios.h"

enum pad_button : uint8_t {
    pad_left,
    pad_right,
    pad_up,
    pad_down,
    pad_south,  // the bottom face button (A on an Xbox pad, B on a RetroPad)
    pad_east,   // the right face button
    pad_north,  // the top face button
    pad_start,
    pad_back,
    pad_button_count,
};
struct pad_reading {
    bool held[pad_button_count];
    int lx, ly;         // the left stick, -32768 (left, up) to 32767
    int right_trigger;  // 0 (released) to 32767
};

// The stick counts as a d-pad direction beyond these; the trigger as pressed
// beyond its threshold.
constexpr int pad_stick_x_threshold = 12000;
constexpr int pad_stick_up_threshold = -20000;
constexpr int pad_trigger_threshold = 16000;

// The pad's inputs in kb_pad_state order (left, right, up, A, B, Start,
// Back, Y, right trigger), each sending its PC key from pad_codes.
inline void pad_inputs_active(const pad_reading& p, bool active[9]) {
    active[0] = p.held[pad_left] || p.lx < -pad_stick_x_threshold;
    active[1] = p.held[pad_right] || p.lx > pad_stick_x_threshold;
    active[2] = p.held[pad_up] || p.ly < pad_stick_up_threshold;
    active[3] = p.held[pad_south];
    active[4] = p.held[pad_east];
    active[5] = p.held[pad_start];
    active[6] = p.held[pad_back];
    active[7] = p.held[pad_north];
    active[8] = p.right_trigger > pad_trigger_threshold;
}

// Joystick A as the BIOS joystick (int 15h AH=84h) answers: buttons 1 and 2
// are the bottom and right face buttons (bits 4 and 5, 0 while pressed; bits
// 6 and 7, joystick B's, always 1; 0xF0 with none pressed); the position is
// the left stick, X and Y each 0 at full left or up, 128 at rest and 255 at
// full right or down, a pressed d-pad direction the stick pushed all the way.
inline void pad_joystick(const pad_reading& p, uint8_t* buttons, uint16_t* x, uint16_t* y) {
    auto axis = [](bool low, bool high, int at) {
        if (low) return joystick_position(-32768);
        if (high) return joystick_position(32767);
        return joystick_position(at);
    };
    *buttons = uint8_t(0xF0 & ~(p.held[pad_south] ? 0x10 : 0) & ~(p.held[pad_east] ? 0x20 : 0));
    *x = axis(p.held[pad_left], p.held[pad_right], p.lx);
    *y = axis(p.held[pad_up], p.held[pad_down], p.ly);
}

// The game's fire key (Right Shift), which the PC keys Left Ctrl and Space
// also hold: a host sends key_fire_code with each such key, before it.
constexpr int32_t key_fire_code = 0x36;
inline bool key_also_fires(int32_t pc_code) { return pc_code == 0x1D || pc_code == 0x39; }
