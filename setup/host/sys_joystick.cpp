// The joystick of the terminal build: the host's first game controller, read
// through SDL with the mapping zyntar94 gives the game (platform/joystick.h),
// so that a calibration made here holds in the game. SDL starts at the first
// reading, and a controller plugged in later is found at the next one.
// Without a controller every button reads released and the position 0; a
// calibration waiting for a button is then left by Esc or Ctrl+C.
#include "../sys.h"
#include "../../platform/joystick.h"

namespace {

bool joy_started;
SDL_GameController *joy_pad;

void joy_find()
{
    if (joy_pad && !SDL_GameControllerGetAttached(joy_pad)) {
        SDL_GameControllerClose(joy_pad);
        joy_pad = nullptr;
    }
    for (int i = 0; !joy_pad && i < SDL_NumJoysticks(); i++)
        if (SDL_IsGameController(i))
            joy_pad = SDL_GameControllerOpen(i);
}

} // namespace

uint16_t sys_joystick(uint16_t dx)
{
    if (!joy_started) {
        joy_started = true;
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1"); // no window: always ours
        SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    SDL_GameControllerUpdate();
    joy_find();
    uint8_t buttons = 0xF0;
    uint16_t x = 0, y = 0;
    joystick_read(joy_pad, &buttons, &x, &y);
    return dx == 0 ? buttons : x;
}
