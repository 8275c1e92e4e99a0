// The setup program's logic on the scripted machine.
#include "sessions.h"
#include "setup.h"

#include <gtest/gtest.h>

// Checks the program logic and the drawing primitives without the CPU emulator. Golden, dialog and
// save cases each run the whole program through run_logic with scripted input, then compare the
// transcript or the bytes left in zyntar.cfg. The screen tests call the primitives directly and
// look at single cells of the fake text page, which this accessor exposes.
const uint8_t *fake_page_bytes();

namespace {

class logic_golden : public testing::TestWithParam<golden_session> {};

TEST_P(logic_golden, matches_transcript)
{
    check_golden(GetParam(), run_logic(GetParam().run));
}

INSTANTIATE_TEST_SUITE_P(sessions, logic_golden, testing::ValuesIn(golden_sessions()),
                         golden_test_name);

std::string cfg_bytes(uint8_t device, uint8_t joystick, uint16_t irq, uint16_t port, uint16_t dma,
                      uint16_t left, uint16_t right)
{
    // Same order as setup_config after its two byte fields, low byte first: port 330h becomes 30
    // 03. Two bytes and five words make the 12-byte record.
    const uint16_t words[] = {irq, port, dma, left, right};
    std::string out{(char)device, (char)joystick};
    for (uint16_t w : words) {
        out += (char)(w & 0xFF);
        out += (char)(w >> 8);
    }
    return out;
}

struct dialog_case {
    // Becomes the test's name, so it may hold letters, digits and underscores only.
    const char *what;
    std::string start; // zyntar.cfg before the run
    const char *keys;  // keys after the menu has reached the dialog's row
    const char *joystick;
    std::string expected;
};

class dialog : public testing::TestWithParam<dialog_case> {};

// Each dialog case runs one whole program and saves with 'y'.
TEST_P(dialog, writes_record)
{
    const dialog_case &c = GetParam();
    session s{nullptr, {{"zyntar.cfg", c.start}}, c.keys, c.joystick};
    session_result r = run_logic(s);
    // Checked first and fatal, since the file of a run that was stopped or failed says nothing
    // about the dialog; the transcript shows where it went wrong.
    ASSERT_EQ(r.exit_code, 0) << r.transcript;
    EXPECT_EQ(hex_bytes(r.cfg), hex_bytes(c.expected));
}

// Thresholds of 100 and 200, unlike the 16 and 240 of base_cfg, show that a dialog left these
// fields as they were in the file.
const std::string speaker_cfg = cfg_bytes(1, 0, 0, 0, 0, 100, 200);

// After 3 for the digital card the next three keys choose IRQ, port and DMA: 4 3 1 gives 10, 330h
// and 1. Answer 2 to the last question keeps the DMA already in the record, 5 from base_cfg and 0
// from speaker_cfg. In second_run_starts_from_first it keeps the 1 chosen a moment earlier, not
// the file's 5. The no-sound and speaker choices set all three to 0.
INSTANTIATE_TEST_SUITE_P(
    sound, dialog,
    testing::Values(
        dialog_case{"no_sound", base_cfg(), "down down enter 1 esc y", "",
                    cfg_bytes(0, 1, 0, 0, 0, 16, 240)},
        dialog_case{"speaker", base_cfg(), "down down enter 2 esc y", "",
                    cfg_bytes(1, 1, 0, 0, 0, 16, 240)},
        dialog_case{"digital", speaker_cfg, "down down enter 3 4 3 1 esc y", "",
                    cfg_bytes(2, 0, 10, 0x330, 1, 100, 200)},
        dialog_case{"dma_kept_from_file", base_cfg(), "down down enter 3 1 1 2 esc y", "",
                    cfg_bytes(2, 1, 3, 0x220, 5, 16, 240)},
        dialog_case{"dma_kept_zero", speaker_cfg, "down down enter 3 2 2 2 esc y", "",
                    cfg_bytes(2, 0, 5, 0x240, 0, 100, 200)},
        dialog_case{
            "other_keys_ignored", base_cfg(),
            "down down enter 0 4 a enter esc up x:3b00 3 5 0 esc 4 4 9 3 3 esc 1 esc 1 esc y", "",
            cfg_bytes(2, 1, 10, 0x330, 1, 16, 240)},
        dialog_case{"second_run_starts_from_first", base_cfg(),
                    "down down enter 3 1 1 1 down up enter 3 2 2 2 esc y", "",
                    cfg_bytes(2, 1, 5, 0x240, 1, 16, 240)}),
    [](const testing::TestParamInfo<dialog_case> &info) { return std::string(info.param.what); });

// Presses are taken in the order left, right, centre, and each threshold lies halfway to the
// centre: 30, 250, 140 give 85 and 195. The halves are 16-bit unsigned, so left 140 with centre 30
// gives 140 + 65426 / 2 = 32853, and centre 140 with right 10 gives 140 + 65406 / 2 = 32843. In
// the held-button case the readings 99, 98 and 251 arrive while a button is still down and must
// not count; 70 there means another button is pressed, not a release.
INSTANTIATE_TEST_SUITE_P(
    joystick, dialog,
    testing::Values(
        dialog_case{"calibration", speaker_cfg, "down down down enter y esc y",
                    "f0:0 e0:30 f0:0 d0:250 f0:0 e0:140 f0:0", cfg_bytes(1, 1, 0, 0, 0, 85, 195)},
        dialog_case{"centre_below_left_wraps", speaker_cfg, "down down down enter y esc y",
                    "e0:140 f0:0 e0:250 f0:0 e0:30 f0:0", cfg_bytes(1, 1, 0, 0, 0, 32853, 140)},
        dialog_case{"right_below_centre_wraps", speaker_cfg, "down down down enter y esc y",
                    "e0:30 f0:0 e0:10 f0:0 e0:140 f0:0", cfg_bytes(1, 1, 0, 0, 0, 85, 32843)},
        dialog_case{"held_button_not_taken_twice", speaker_cfg, "down down down enter y esc y",
                    "f0:7 e0:30 e0:99 70:98 f0:97 f0:96 d0:250 d0:251 f0:0 e0:140 f0:0",
                    cfg_bytes(1, 1, 0, 0, 0, 85, 195)},
        dialog_case{"no_keeps_thresholds", base_cfg(), "down down down enter n esc y", "",
                    cfg_bytes(1, 0, 7, 0x240, 5, 16, 240)},
        dialog_case{"upper_case_ignored", speaker_cfg,
                    "down down down enter Y N x:1559 n esc Y N y", "",
                    cfg_bytes(1, 0, 0, 0, 0, 100, 200)},
        dialog_case{"joystick_fields_untouched_by_sound", base_cfg(),
                    "down down down enter y down up up enter 2 esc y",
                    "e0:30 f0:0 e0:250 f0:0 e0:140 f0:0", cfg_bytes(1, 1, 0, 0, 0, 85, 195)}),
    [](const testing::TestParamInfo<dialog_case> &info) { return std::string(info.param.what); });

struct save_case {
    const char *what;
    std::string start;
    const char *keys;
    std::string expected;
};

class save : public testing::TestWithParam<save_case> {};

TEST_P(save, leaves_file)
{
    const save_case &c = GetParam();
    session s{nullptr, {{"zyntar.cfg", c.start}}, c.keys, ""};
    session_result r = run_logic(s);
    // A refused save must also end with code 0, so this holds for both answers.
    ASSERT_EQ(r.exit_code, 0) << r.transcript;
    EXPECT_EQ(hex_bytes(r.cfg), hex_bytes(c.expected));
}

// The 12-byte record plus 10 more, with the length given because the first of them is a NUL.
// Answering no must leave all 22 bytes, while yes leaves a file of 12.
const std::string long_cfg = base_cfg() + std::string("\x00\xff\x1a\r\nEXTRA", 10);

INSTANTIATE_TEST_SUITE_P(
    answers, save,
    testing::Values(save_case{"no_keeps_every_byte", long_cfg, "down down enter 1 esc n", long_cfg},
                    save_case{"upper_case_yes_ignored", long_cfg, "esc Y enter n", long_cfg},
                    save_case{"upper_case_no_ignored", long_cfg, "esc N y", base_cfg()},
                    save_case{"yes_writes_twelve_bytes", long_cfg, "esc y", base_cfg()},
                    save_case{"yes_after_change", long_cfg, "down down enter 2 esc y",
                              cfg_bytes(1, 1, 0, 0, 0, 16, 240)}),
    [](const testing::TestParamInfo<save_case> &info) { return std::string(info.param.what); });

// Screen primitives, checked on the page cells themselves.
TEST(screen, put_text_runs_on_into_next_row)
{
    // Column 79 of row 1 is offset 78 * 2 = 156, so C lands at 160, the first cell of row 2.
    // Background 4 and foreground 7 make attribute 47h.
    put_text(79, 1, 4, 7, "ABCD");
    const uint8_t *p = fake_page_bytes();
    const struct {
        int offset;
        uint8_t c;
    } cells[] = {{156, 'A'}, {158, 'B'}, {160, 'C'}, {162, 'D'}};
    for (auto cell : cells) {
        EXPECT_EQ(p[cell.offset], cell.c);
        EXPECT_EQ(p[cell.offset + 1], 0x47);
    }
}

TEST(screen, draw_box_border_and_interior)
{
    draw_box(10, 3, 13, 5, 3, 0);
    const uint8_t *p = fake_page_bytes();
    for (int y = 3; y <= 5; y++)
        for (int x = 10; x <= 13; x++) {
            // Coordinates count from 1: the interior cell 11,4 is at 3 * 160 + 10 * 2 = 500.
            int at = (y - 1) * 160 + (x - 1) * 2;
            bool inside = y == 4 && (x == 11 || x == 12);
            EXPECT_EQ(p[at], inside ? ' ' : 0xB1) << x << "," << y;
            EXPECT_EQ(p[at + 1], 0x30) << x << "," << y;
        }
}

// A box of width or height two has no interior: only shade cells.
TEST(screen, draw_box_without_interior)
{
    draw_box(20, 10, 21, 12, 1, 3);
    draw_box(30, 10, 34, 11, 1, 3);
    const uint8_t *p = fake_page_bytes();
    // Besides corners this takes 21,11 and 32,10, edge cells between corners, where a wrongly
    // drawn interior could leave a blank.
    const int cells[][2] = {{20, 10}, {21, 11}, {20, 12}, {30, 10}, {32, 10}, {34, 11}};
    for (auto &c : cells) {
        int at = (c[1] - 1) * 160 + (c[0] - 1) * 2;
        EXPECT_EQ(p[at], 0xB1);
        EXPECT_EQ(p[at + 1], 0x13);
    }
}

} // namespace
