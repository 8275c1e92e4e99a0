// The BIOS joystick (int 15h AH=84h) as the host's game controller: the
// answers without a controller, and a virtual controller's buttons, stick and
// d-pad read through the hook the platform sets at start-up.
#include <SDL.h>

#include <functional>

#include "tests/unit/services_fixture.h"

namespace {

using namespace services_test;

// The registers as the service leaves them, copied out of R so that a later call can't disturb a
// result already taken.
struct regs_out {
    uint16_t ax, bx, cx, dx;
    uint8_t cf;
};

// AL, BX and CX are filled with marker values before the call, so a register the service leaves
// alone still shows 0x77 or 0x5555 and can be told from one it set to 0. CF starts at 0, so a
// carry in the result comes from the service.
regs_out joystick(uint16_t dx) {
    R.ax = 0x8477;
    R.bx = R.cx = 0x5555;
    R.dx = dx;
    R.cf = 0;
    bios_int(0x15);
    return {R.ax, R.bx, R.cx, R.dx, R.cf};
}

// One check per register, so a failure shows which of them differs.
void expect_regs(const regs_out& got, const regs_out& want) {
    EXPECT_EQ(got.ax, want.ax);
    EXPECT_EQ(got.bx, want.bx);
    EXPECT_EQ(got.cx, want.cx);
    EXPECT_EQ(got.dx, want.dx);
    EXPECT_EQ(got.cf, want.cf);
}

// No controller, whether the platform set no hook or no controller is open:
// every button released, positions 0, and the carry set.
TEST(bios_joystick, without_a_controller_all_buttons_read_released) {
    reset_machine();
    // The cast gives both list entries the same pointer type; a bare nullptr would leave the
    // loop's list without a type to deduce.
    for (auto hook : {(int (*)(uint8_t*, uint16_t*, uint16_t*)) nullptr, platform_joystick_read}) {
        bios_joystick_read = hook;
        pad = nullptr;
        expect_regs(joystick(0), {0x00F0, 0, 0, 0, 1});
        expect_regs(joystick(1), {0x0000, 0, 0, 0, 1});
        // Here DX = 2 gets zeroed registers, whereas with a controller open it leaves them as they
        // were.
        expect_regs(joystick(2), {0x0000, 0, 0, 0, 1});
    }
    // The hook is global and would otherwise carry over into later tests.
    bios_joystick_read = nullptr;
}

// A virtual controller whose axes and buttons are SDL's by number, opened as
// the platform's controller.
struct bios_joystick_pad : ::testing::Test {
    int index = -1;
    SDL_Joystick* joy = nullptr;
    static void SetUpTestSuite() {
        // Set before SDL_Init, so that SDL accepts joystick input even without window focus.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_Quit(); }
    void SetUp() override {
        reset_machine();
        // No hats are declared, so the d-pad exists only as buttons.
        index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                          SDL_CONTROLLER_BUTTON_MAX, 0);
        ASSERT_GE(index, 0) << SDL_GetError();
        pad = SDL_GameControllerOpen(index);
        ASSERT_NE(pad, nullptr) << SDL_GetError();
        // Borrowed from pad: it is not closed separately and must not be used once pad is closed.
        joy = SDL_GameControllerGetJoystick(pad);
        bios_joystick_read = platform_joystick_read;
    }
    void TearDown() override {
        bios_joystick_read = nullptr;
        // pad is already null after the unplugging test; SDL ignores a null controller here.
        SDL_GameControllerClose(pad);
        pad = nullptr;
        SDL_JoystickDetachVirtual(index);
    }
};

TEST_F(bios_joystick_pad, buttons_and_positions) {
    using SDL_B = SDL_GameControllerButton;
    using SDL_A = SDL_GameControllerAxis;
    struct row {
        const char* name;
        std::vector<std::pair<SDL_B, int>> buttons;
        std::vector<std::pair<SDL_A, int>> axes;
        // A pressed button clears its bit: A takes 0x10 from 0xF0 and gives 0xE0, B takes 0x20 and
        // gives 0xD0.
        uint8_t button_byte;
        // The wanted positions equal (axis + 32768) / 256 rounded down: 1000 gives 33768 / 256 =
        // 131, -1000 gives 124, and rest gives 128. The d-pad overrides this: with left held, an
        // axis at 20000 must read 0, not 206.
        uint16_t x, y;
    };
    const row rows[] = {
        {"at rest", {}, {}, 0xF0, 128, 128},
        {"A is button 1", {{SDL_CONTROLLER_BUTTON_A, 1}}, {}, 0xE0, 128, 128},
        {"B is button 2", {{SDL_CONTROLLER_BUTTON_B, 1}}, {}, 0xD0, 128, 128},
        {"both", {{SDL_CONTROLLER_BUTTON_A, 1}, {SDL_CONTROLLER_BUTTON_B, 1}}, {}, 0xC0, 128, 128},
        {"other buttons are not the joystick's",
         {{SDL_CONTROLLER_BUTTON_X, 1}, {SDL_CONTROLLER_BUTTON_Y, 1}, {SDL_CONTROLLER_BUTTON_START, 1}},
         {{SDL_CONTROLLER_AXIS_RIGHTX, 32767}, {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767}},
         0xF0,
         128,
         128},
        {"full left and up",
         {},
         {{SDL_CONTROLLER_AXIS_LEFTX, -32768}, {SDL_CONTROLLER_AXIS_LEFTY, -32768}},
         0xF0,
         0,
         0},
        {"full right and down",
         {},
         {{SDL_CONTROLLER_AXIS_LEFTX, 32767}, {SDL_CONTROLLER_AXIS_LEFTY, 32767}},
         0xF0,
         255,
         255},
        {"between", {}, {{SDL_CONTROLLER_AXIS_LEFTX, 1000}, {SDL_CONTROLLER_AXIS_LEFTY, -1000}}, 0xF0, 131, 124},
        {"the d-pad pushes the stick all the way",
         {{SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1}, {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 1}},
         {{SDL_CONTROLLER_AXIS_LEFTX, 20000}},
         0xF0,
         0,
         255},
        {"d-pad right and up",
         {{SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1}, {SDL_CONTROLLER_BUTTON_DPAD_UP, 1}},
         {},
         0xF0,
         255,
         0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // The virtual device keeps its state between rows, so each row starts by releasing
        // everything.
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; b++) SDL_JoystickSetVirtualButton(joy, b, 0);
        for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; a++) SDL_JoystickSetVirtualAxis(joy, a, 0);
        for (auto [b, v] : r.buttons) SDL_JoystickSetVirtualButton(joy, b, Uint8(v));
        for (auto [a, v] : r.axes) SDL_JoystickSetVirtualAxis(joy, a, Sint16(v));
        // The setters only store values in the virtual device; the update carries them to the
        // controller that the hook reads.
        SDL_GameControllerUpdate();
        // Buttons come back in AX alone, so BX and CX keep their markers.
        expect_regs(joystick(0), {r.button_byte, 0x5555, 0x5555, 0, 0});
        // X arrives in AX and Y in BX, while CX and DX are cleared, including the 1 passed in DX.
        expect_regs(joystick(1), {r.x, r.y, 0, 0, 0});
    }
}

// Only DX = 0 and 1 read anything; another DX reports failure and leaves the
// registers.
TEST_F(bios_joystick_pad, other_subfunctions_fail) {
    expect_regs(joystick(2), {0x8477, 0x5555, 0x5555, 2, 1});
    expect_regs(joystick(0xFFFF), {0x8477, 0x5555, 0x5555, 0xFFFF, 1});
}

// Unplugged, it reads as no controller at once.
TEST_F(bios_joystick_pad, a_controller_unplugged_reads_as_none) {
    // A is held down across the unplugging, so a stale state would show as 0xE0 instead of 0xF0.
    SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_GameControllerUpdate();
    expect_regs(joystick(0), {0xE0, 0x5555, 0x5555, 0, 0});
    // Closing pad and setting it to null stands in for the unplugging; the virtual device itself
    // stays attached until TearDown.
    SDL_GameControllerClose(pad);
    pad = nullptr;
    expect_regs(joystick(0), {0x00F0, 0, 0, 0, 1});
}

}  // namespace
