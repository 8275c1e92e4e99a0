// SETUP.EXE end to end on the emulated PC.
#include "sessions.h"

#include <gtest/gtest.h>

// Runs the real executable through run_dos and checks its transcript, exit code, configuration
// file and final video mode. The golden sessions are the ones the logic tests use, so both builds
// must give the same transcripts.
class dos_golden : public testing::TestWithParam<golden_session> {};

TEST_P(dos_golden, matches_transcript)
{
    check_golden(GetParam(), run_dos(GetParam().run));
}

INSTANTIATE_TEST_SUITE_P(sessions, dos_golden, testing::ValuesIn(golden_sessions()),
                         golden_test_name);

TEST(dos_setup, read_only_cfg_ends_with_error_5)
{
    // The key script is empty, so the error has to come before the program waits for a key.
    session s{nullptr, {{"zyntar.cfg", base_cfg(), file_read_only}}, "", ""};
    session_result r = run_dos(s);
    EXPECT_EQ(r.exit_code, 5);
    EXPECT_NE(r.transcript.find("out \"Runtime error 5"), std::string::npos) << r.transcript;
    EXPECT_EQ(r.cfg, base_cfg());
}

struct mode_case {
    uint8_t before, after;
};

class dos_video_mode : public testing::TestWithParam<mode_case> {};

// The start-up leaves text modes alone and switches graphics modes to mode 3.
TEST_P(dos_video_mode, start_up_mode)
{
    session s{nullptr, {{"zyntar.cfg", base_cfg()}}, "esc n", ""};
    // No case expects FFh, so a mode that was not written back fails the test.
    uint8_t after = 0xFF;
    session_result r = run_dos(s, GetParam().before, &after);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(after, GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(modes, dos_video_mode,
                         testing::Values(mode_case{0x03, 0x03}, mode_case{0x02, 0x02},
                                         mode_case{0x07, 0x07}, mode_case{0x13, 0x03},
                                         mode_case{0x04, 0x03}, mode_case{0x12, 0x03}),
                         [](const testing::TestParamInfo<mode_case> &info) {
                             // Names carry the mode in decimal: 13h is mode_19.
                             return "mode_" + std::to_string(info.param.before);
                         });
