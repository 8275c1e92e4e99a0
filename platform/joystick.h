// A game controller as joystick A of a PC game port, read the way the BIOS
// joystick service (int 15h AH=84h) answers: shared by zyntar94 (dos/bios.h)
// and the terminal build of setup, so that a calibration made in setup holds
// in the game.
//
// Buttons: A is button 1 (bit 4), B button 2 (bit 5), 0 while pressed; bits 6
// and 7 (joystick B's buttons) always 1, bits 0-3 0: 0xF0 with none pressed.
// Position: the left stick, X and Y each on one fixed scale of 0 at full left
// or up, 128 at rest and 255 at full right or down ((axis + 32768) / 256); a
// pressed d-pad direction reads as the stick pushed all the way.
#pragma once
#include <SDL.h>

#include <cstdint>

#include "dos/bios.h"

// Fills buttons, x and y from pad; returns 0 (and leaves them) without one.
inline int joystick_read(SDL_GameController* pad, uint8_t* buttons, uint16_t* x, uint16_t* y) {
    if (!pad) return 0;
    auto held = [pad](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(pad, b) != 0; };
    auto axis = [&](SDL_GameControllerAxis a, SDL_GameControllerButton low, SDL_GameControllerButton high) {
        if (held(low)) return joystick_position(-32768);
        if (held(high)) return joystick_position(32767);
        return joystick_position(SDL_GameControllerGetAxis(pad, a));
    };
    *buttons =
        uint8_t(0xF0 & ~(held(SDL_CONTROLLER_BUTTON_A) ? 0x10 : 0) & ~(held(SDL_CONTROLLER_BUTTON_B) ? 0x20 : 0));
    *x = axis(SDL_CONTROLLER_AXIS_LEFTX, SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    *y = axis(SDL_CONTROLLER_AXIS_LEFTY, SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    return 1;
}
