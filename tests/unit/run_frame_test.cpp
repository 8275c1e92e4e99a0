// The stand-in game run frame by frame, as a frame-driven front end runs it:
// every machine_run_frame call presents a frame and returns at a poll point of
// the top-level run; a state taken between two calls and put back gives the
// very same frames again; the program loaded a second time in the same process
// starts afresh; and the program's own end comes back as a result, not as the
// end of the process.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/decode.h"
#include "core/digest.h"
#include "core/machine.h"
#include "pc/run.h"
#include "pc/state.h"
#include "pc/state_file.h"
#include "dos/host_files.h"
#include "dos/interrupts.h"
#include "dos/timing.h"
#include "platform/platform.h"
#include "translated/translated.h"
#include "vga/vga.h"

namespace {

namespace fs = std::filesystem;

struct run_frame : ::testing::Test {
    std::vector<uint8_t> exe;
    char old_data[sizeof host_data_dir], old_save[sizeof host_save_dir];
    fs::path save;

    void SetUp() override {
#ifndef ZYNTAR_STANDIN_DATA
        GTEST_SKIP() << "this build has no stand-in game";
#else
        std::memcpy(old_data, host_data_dir, sizeof host_data_dir);
        std::memcpy(old_save, host_save_dir, sizeof host_save_dir);
        save = fs::temp_directory_path() / ("zyntar94-run-frame-" + std::to_string(getpid()));
        fs::create_directories(save);
        std::snprintf(host_data_dir, sizeof host_data_dir, "%s", ZYNTAR_STANDIN_DATA);
        std::snprintf(host_save_dir, sizeof host_save_dir, "%s/", save.c_str());
        FILE* f = std::fopen(ZYNTAR_STANDIN_DATA "ZYNTAR.EXE", "rb");
        ASSERT_NE(f, nullptr);
        uint8_t buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) exe.insert(exe.end(), buf, buf + n);
        std::fclose(f);
        unsetenv("ZYNTAR_INPUT");
        unsetenv("ZYNTAR_QUIT_MS");
        timing_use_virtual(1);
        automation_reset();
        platform_pump_reset();
#endif
    }
    void TearDown() override {
        if (exe.empty()) return;
        machine_reset();
        timing_use_virtual(0);
        std::memcpy(host_data_dir, old_data, sizeof host_data_dir);
        std::memcpy(host_save_dir, old_save, sizeof host_save_dir);
        std::error_code ec;
        fs::remove_all(save, ec);
    }

    // The stand-in loaded afresh, on the executor (no translation is linked here).
    void load() {
        ASSERT_EQ(loader_build_process(exe.data(), uint32_t(exe.size()), "ZYNTAR.EXE", code_map_main), 1);
        engine_select(code_map_main, "ZYNTAR.EXE", nullptr, "ZYNTAR_ENGINE");
        ASSERT_FALSE(machine_ended());
    }

    // One frame, checked: the run stands at a poll point of the top-level run,
    // with a new picture presented. Returns the frame's digest: the picture,
    // the registers and the clock, and every tenth frame memory as well.
    uint64_t frame_step(int k) {
        double before = timing.last_frame_ms;
        machine_set_budget(50000000);  // far more than a frame takes: a run that never pauses ends
        EXPECT_EQ(machine_run_frame(), 1) << "frame " << k;
        machine_set_budget(0);
        EXPECT_GT(timing.last_frame_ms, before) << "frame " << k << ": no picture presented";
        EXPECT_EQ(machine_stop, machine_stop_none);
        EXPECT_EQ(machine_resume_pending, 1);
        EXPECT_EQ(interrupt_nesting, 0);
        EXPECT_EQ(interrupt_nest_exit, 0);
        insn i;
        char text[96];
        decode_one(M + linear(R.cs, R.ip), 16, R.ip, i, text, sizeof text);
        EXPECT_TRUE((i.flags & insn_backward) || i.op == op_in) << "frame " << k << " stops at " << text;
        uint64_t h = digest_bytes(digest_start, reinterpret_cast<const uint8_t*>(vga_frame), sizeof vga_frame);
        h = digest_bytes(h, reinterpret_cast<const uint8_t*>(&R), sizeof R);
        h = digest_le(digest_le(h, uint32_t(timing_points()), 4), uint32_t(timing_points() >> 32), 4);
        if (k % 10 == 0) h = digest_bytes(h, M, 0x100000);
        return h;
    }
};

TEST_F(run_frame, the_standin_runs_frame_by_frame_and_ends_with_its_status) {
    constexpr int frames = 150, taken_at = 60;
    load();
    std::vector<uint64_t> first;
    std::vector<uint8_t> state;
    for (int k = 0; k < frames; k++) {
        first.push_back(frame_step(k));
        if (k == taken_at) state_write_image(state);
    }
    EXPECT_NE(first[1], first[frames - 1]);  // the program went on: its clock and picture moved

    // The state taken between two frames, put back: the same frames again.
    char msg[1600];
    ASSERT_EQ(machine_load_state(state.data(), state.size(), "between frames", msg, sizeof msg), 1) << msg;
    for (int k = taken_at + 1; k < frames; k++) ASSERT_EQ(frame_step(k), first[size_t(k)]) << "frame " << k;

    // The program loaded again in the same process starts from its beginning.
    load();
    for (int k = 0; k < frames; k++) ASSERT_EQ(frame_step(k), first[size_t(k)]) << "frame " << k;

    // Esc on the title ends the program: the call says so, with its status.
    kb_queue_push(0x01);
    kb_queue_push(0x81);
    int calls = 0;
    machine_set_budget(500000000);
    while (machine_run_frame() && calls < 1000) calls++;
    machine_set_budget(0);
    EXPECT_LT(calls, 1000);
    EXPECT_TRUE(machine_ended());
    EXPECT_EQ(machine_stop, machine_stop_exit);
    EXPECT_EQ(machine_status, 0);
    EXPECT_EQ(interrupt_nesting, 0);
    EXPECT_EQ(machine_run_frame(), 0);  // an ended program stays ended until the next load
}

// A state loads whenever the program is loaded, before its first frame
// included: it names the program as the loader built it, though the running
// program has written within reach of its code since (the data right behind
// its last code range). Into another program it does not load.
TEST_F(run_frame, a_state_loads_before_the_first_frame_and_only_into_its_program) {
    constexpr int frames = 80, taken_at = 60;
    load();
    uint64_t as_loaded = code_digest(code_map_main);
    std::vector<uint64_t> first;
    std::vector<uint8_t> state;
    for (int k = 0; k < frames; k++) {
        first.push_back(frame_step(k));
        if (k == taken_at) state_write_image(state);
    }
    ASSERT_NE(code_digest(code_map_main), as_loaded);  // the run wrote within reach of the code

    char msg[1600];
    load();
    ASSERT_EQ(machine_load_state(state.data(), state.size(), "before the first frame", msg, sizeof msg), 1) << msg;
    for (int k = taken_at + 1; k < frames; k++) ASSERT_EQ(frame_step(k), first[size_t(k)]) << "frame " << k;

    // The same load module with one byte of code changed: another program.
    std::vector<uint8_t> other = exe;
    uint32_t header = 16u * uint32_t(other[8] | (other[9] << 8));
    other[header + code_map_main.entry_ip] ^= 0xFF;
    ASSERT_EQ(loader_build_process(other.data(), uint32_t(other.size()), "OTHER.EXE", code_map_main), 1);
    EXPECT_EQ(machine_load_state(state.data(), state.size(), "the state", msg, sizeof msg), 0);
    EXPECT_NE(std::strstr(msg, "belongs to another program"), nullptr) << msg;
}

}  // namespace
