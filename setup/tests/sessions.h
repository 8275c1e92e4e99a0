// The whole-program sessions checked against golden transcripts, run both
// on the logic and on SETUP.EXE.
#pragma once
#include "session.h"

#include <gtest/gtest.h>

struct golden_session {
    session run;
    int exit_code;
};

const std::vector<golden_session> &golden_sessions();

// A zyntar.cfg with every field set, so that a field left alone shows:
// speaker, joystick on, INT 7, port 240h, DMA 5, thresholds 16 and 240.
std::string base_cfg();
std::string text_lines(int count);

// Checks one run of a golden session: exit code and transcript.
void check_golden(const golden_session &g, const session_result &r);
std::string golden_test_name(const testing::TestParamInfo<golden_session> &info);
