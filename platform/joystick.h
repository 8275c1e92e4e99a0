// A game controller read into the neutral pad of dos/controls.h, and as
// joystick A of a PC game port (pad_joystick): shared by zyntar94 (the BIOS
// joystick, dos/bios.h; the controller's keys, platform/input.cpp) and the
// terminal build of setup, so that a calibration made in setup holds in the
// game. A is the bottom face button, B the right one, Y the top one.
#pragma once
#include <SDL.h>

#include <cstdint>

#include "dos/controls.h"

// The pad as SDL reads it; a button set in ignored (nullptr: none) reads
// released.
inline pad_reading joystick_pad_reading(SDL_GameController* pad, const bool* ignored = nullptr) {
    auto held = [&](SDL_GameControllerButton b) {
        return !(ignored && ignored[b]) && SDL_GameControllerGetButton(pad, b) != 0;
    };
    pad_reading p{};
    p.held[pad_left] = held(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    p.held[pad_right] = held(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    p.held[pad_up] = held(SDL_CONTROLLER_BUTTON_DPAD_UP);
    p.held[pad_down] = held(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    p.held[pad_south] = held(SDL_CONTROLLER_BUTTON_A);
    p.held[pad_east] = held(SDL_CONTROLLER_BUTTON_B);
    p.held[pad_north] = held(SDL_CONTROLLER_BUTTON_Y);
    p.held[pad_start] = held(SDL_CONTROLLER_BUTTON_START);
    p.held[pad_back] = held(SDL_CONTROLLER_BUTTON_BACK);
    p.lx = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
    p.ly = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY);
    p.right_trigger = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    return p;
}

// Fills buttons, x and y from pad; returns 0 (and leaves them) without one.
inline int joystick_read(SDL_GameController* pad, uint8_t* buttons, uint16_t* x, uint16_t* y) {
    if (!pad) return 0;
    pad_joystick(joystick_pad_reading(pad), buttons, x, y);
    return 1;
}
