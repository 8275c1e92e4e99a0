// The controls every front end shares (dos/controls.h): the neutral pad's
// inputs in kb_pad_state order, joystick A's byte and position, the fire keys.
#include <gtest/gtest.h>

#include "dos/controls.h"
#include "dos/keyboard.h"

namespace {

pad_reading pad_with(pad_button b) {
    pad_reading p{};
    p.held[b] = true;
    return p;
}

TEST(controls, pad_inputs_follow_buttons_stick_and_trigger) {
    struct row {
        pad_reading pad;
        int active;  // the one input of kb_pad_state order held, -1 none
    };
    auto stick = [](int lx, int ly) {
        pad_reading p{};
        p.lx = lx, p.ly = ly;
        return p;
    };
    auto trigger = [](int t) {
        pad_reading p{};
        p.right_trigger = t;
        return p;
    };
    const row rows[] = {
        {pad_reading{}, -1},      {pad_with(pad_left), 0},  {pad_with(pad_right), 1}, {pad_with(pad_up), 2},
        {pad_with(pad_down), -1}, {pad_with(pad_south), 3}, {pad_with(pad_east), 4},  {pad_with(pad_start), 5},
        {pad_with(pad_back), 6},  {pad_with(pad_north), 7}, {trigger(16001), 8},      {trigger(16000), -1},
        {stick(-12001, 0), 0},    {stick(-12000, 0), -1},   {stick(12001, 0), 1},     {stick(12000, 0), -1},
        {stick(0, -20001), 2},    {stick(0, -20000), -1},   {stick(0, 32767), -1},  // down is no input of the game's
    };
    static_assert(pad_inputs == 9, "rows follow kb_pad_state order");
    for (const row& r : rows) {
        bool active[pad_inputs];
        pad_inputs_active(r.pad, active);
        for (int i = 0; i < pad_inputs; i++) EXPECT_EQ(active[i], i == r.active) << "row for input " << r.active;
    }
}

TEST(controls, joystick_byte_and_position) {
    uint8_t buttons;
    uint16_t x, y;
    pad_joystick(pad_reading{}, &buttons, &x, &y);
    EXPECT_EQ(buttons, 0xF0);
    EXPECT_EQ(x, 128);
    EXPECT_EQ(y, 128);
    pad_reading p{};
    p.held[pad_south] = p.held[pad_east] = true;
    p.lx = -32768;
    p.ly = 32767;
    pad_joystick(p, &buttons, &x, &y);
    EXPECT_EQ(buttons, 0xC0);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 255);
    pad_joystick(pad_with(pad_east), &buttons, &x, &y);
    EXPECT_EQ(buttons, 0xD0);
    p = pad_with(pad_right);
    p.lx = -32768;  // the d-pad wins over the stick
    p.held[pad_up] = true;
    pad_joystick(p, &buttons, &x, &y);
    EXPECT_EQ(x, 255);
    EXPECT_EQ(y, 0);
}

TEST(controls, left_ctrl_and_space_also_fire) {
    EXPECT_TRUE(key_also_fires(0x1D));
    EXPECT_TRUE(key_also_fires(0x39));
    EXPECT_FALSE(key_also_fires(0x11D));  // Right Ctrl
    EXPECT_FALSE(key_also_fires(key_fire_code));
    EXPECT_EQ(key_fire_code, 0x36);  // Right Shift
}

}  // namespace
