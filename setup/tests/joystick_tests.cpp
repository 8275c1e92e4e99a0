// The terminal build's joystick: the host's game controller through SDL, read
// with zyntar94's own mapping. A virtual controller, plugged in after the
// first reading, is found at the next one and read until it is unplugged.
#include "../sys.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace {

TEST(terminal_joystick, the_game_controller_is_joystick_a)
{
    // Nothing plugged in: all buttons released, position 0.
    EXPECT_EQ(sys_joystick(0), 0xF0);
    EXPECT_EQ(sys_joystick(1), 0);

    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                          SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick *joy = SDL_JoystickOpen(index);
    ASSERT_NE(joy, nullptr) << SDL_GetError();
    struct step {
        const char *name;
        int button, axis_value;
        uint16_t buttons, x;
    } steps[] = {
        {"at rest", -1, 0, 0xF0, 128},
        {"A held, stick full left", SDL_CONTROLLER_BUTTON_A, -32768, 0xE0, 0},
        {"B held, stick full right", SDL_CONTROLLER_BUTTON_B, 32767, 0xD0, 255},
        {"d-pad left beats the stick", SDL_CONTROLLER_BUTTON_DPAD_LEFT, 32767, 0xF0, 0},
    };
    for (const step &s : steps) {
        SCOPED_TRACE(s.name);
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; b++)
            SDL_JoystickSetVirtualButton(joy, b, b == s.button);
        SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_LEFTX, Sint16(s.axis_value));
        EXPECT_EQ(sys_joystick(0), s.buttons);
        EXPECT_EQ(sys_joystick(1), s.x);
    }

    // Unplugged: released again.
    SDL_JoystickClose(joy);
    ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0);
    EXPECT_EQ(sys_joystick(0), 0xF0);
    EXPECT_EQ(sys_joystick(1), 0);
}

} // namespace
