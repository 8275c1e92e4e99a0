// Interrupt dispatch: stubs served in place, frames for hooked vectors, nested
// runs that end at F000:FFFE, chaining to F000 stubs, and voice driver calls.
#include <gtest/gtest.h>

#include "core/stack.h"
#include "dos/interrupts.h"
#include "pc/run.h"
#include "tests/unit/run_end.h"

namespace {

struct interrupts : ::testing::Test {
    void SetUp() override {
        std::memset(M, 0, sizeof M);
        std::memset(&R, 0, sizeof R);
        for (int n = 0; n < 256; n++) set_vector(uint8_t(n), 0xF000, uint16_t(n));
        M[0x410] = 0x21;
        R.ss = 0x2000;
        R.sp = 0x0100;
        R.cs = 0x1234;
        R.ip = 0x0042;
        interrupt_nest_exit = 0;
    }
    static void set_vector(uint8_t n, uint16_t seg, uint16_t off) {
        ww(0, uint16_t(4 * n), off);
        ww(0, uint16_t(4 * n + 2), seg);
    }
};

TEST_F(interrupts, stub_vector_is_served_in_place_without_a_frame) {
    R.ax = 0xFFFF;
    EXPECT_EQ(do_int(0x11), 0);  // equipment list
    EXPECT_EQ(R.ax, 0x0021);
    EXPECT_EQ(R.sp, 0x0100);
    EXPECT_EQ(R.cs, 0x1234);
    EXPECT_EQ(R.ip, 0x0042);
}

TEST_F(interrupts, hooked_vector_gets_a_frame_and_control) {
    set_vector(0x60, 0x1500, 0x0010);
    R.if_ = 1;
    R.cf = 1;
    EXPECT_EQ(do_int(0x60), 1);
    EXPECT_EQ(R.cs, 0x1500);
    EXPECT_EQ(R.ip, 0x0010);
    EXPECT_EQ(R.if_, 0);
    EXPECT_EQ(R.sp, 0x00FA);
    EXPECT_EQ(rw(0x2000, 0x00FA), 0x0042);  // IP, CS, FLAGS image from the top
    EXPECT_EQ(rw(0x2000, 0x00FC), 0x1234);
    EXPECT_EQ(rw(0x2000, 0x00FE), 0xF203);
}

TEST_F(interrupts, another_stub_address_counts_as_hooked) {
    // Vector 1Ch pointing at the equipment stub F000:0011: a frame is pushed,
    // the dispatch serves 11h and IRETs, leaving no frame behind.
    set_vector(0x1C, 0xF000, 0x0011);
    R.ax = 0;
    EXPECT_EQ(do_int(0x1C), 1);
    EXPECT_EQ(R.cs, 0xF000);
    EXPECT_EQ(R.ip, 0x0011);
    hle_far();
    EXPECT_EQ(R.ax, 0x0021);
    EXPECT_EQ(R.cs, 0x1234);
    EXPECT_EQ(R.ip, 0x0042);
    EXPECT_EQ(R.sp, 0x0100);
}

TEST_F(interrupts, call_vector_runs_a_nested_run_to_the_return_address) {
    set_vector(0x1C, 0xF000, 0x0011);
    R.if_ = 1;
    R.ax = 0;
    call_vector(0x1C);
    EXPECT_EQ(R.ax, 0x0021);
    EXPECT_EQ(R.cs, 0x1234);
    EXPECT_EQ(R.ip, 0x0042);
    EXPECT_EQ(R.sp, 0x0100);
    EXPECT_EQ(R.if_, 1);  // restored from the frame by the IRET
    EXPECT_EQ(interrupt_nest_exit, 0);
    // The frame held FLAGS with if = 1, then F000, then FFFE.
    EXPECT_EQ(rw(0x2000, 0x00FE) & 0x0200, 0x0200);
    EXPECT_EQ(rw(0x2000, 0x00FC), 0xF000);
    EXPECT_EQ(rw(0x2000, 0x00FA), 0xFFFE);
}

TEST_F(interrupts, call_vector_on_a_stub_serves_it_directly) {
    R.ax = 0;
    call_vector(0x11);
    EXPECT_EQ(R.ax, 0x0021);
    EXPECT_EQ(R.sp, 0x0100);
}

TEST_F(interrupts, far_call_into_a_segment_without_code_is_a_voice_driver_call) {
    push16(0x1000);  // return CS
    push16(0x0229);  // return IP
    R.cs = 0x9000;
    R.ip = 0x0000;
    R.bx = 0;  // driver version
    R.ax = 0x1234;
    hle_far();
    EXPECT_EQ(R.ax, 0x0202);
    EXPECT_EQ(R.cs, 0x1000);
    EXPECT_EQ(R.ip, 0x0229);
    EXPECT_EQ(R.sp, 0x0100);
}

TEST_F(interrupts, reaching_the_nested_return_address_raises_nest_exit) {
    R.cs = 0xF000;
    R.ip = 0xFFFE;
    hle_far();
    EXPECT_EQ(interrupt_nest_exit, 1);
    EXPECT_EQ(R.sp, 0x0100);
    interrupt_nest_exit = 0;
}

TEST_F(interrupts, runaway_nesting_ends_with_a_message_instead_of_a_crash) {
    // The user timer hook pointing at the timer service itself: every tick
    // raises the hook, which ticks again, without end.
    set_vector(0x1C, 0xF000, 0x0008);
    run_end e = run_end_of([] { call_vector(0x1C); });
    EXPECT_EQ(e.stop, machine_stop_fatal);
    EXPECT_EQ(e.err, "zyntar94: interrupt handlers nested more than 256 deep (vector 1Ch at F000:0008)\n");
    EXPECT_EQ(interrupt_nesting, 0);  // every nested run has given up
}

}  // namespace
