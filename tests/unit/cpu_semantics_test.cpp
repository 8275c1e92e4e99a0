// The rules of the instruction semantics that a comparison with another CPU
// cannot check: this machine's own choices (shift counts, flags it leaves as
// they were, division faults, 16-bit wrap of words), poll points and R.ip
// stores, and the string instructions' repeat rules.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "core/decode.h"
#include "core/machine.h"
#include "core/semantics.h"
#include "dos/timing.h"
#include "tests/unit/run_end.h"

namespace {

constexpr uint16_t code_seg = 0x2000, data_seg = 0x3000;

// Places `bytes` at code_seg:ip, decodes and executes them as one instruction.
sem_result run_one(std::vector<uint8_t> bytes, uint16_t ip = 0x100) {
    for (size_t k = 0; k < bytes.size(); k++) wb(code_seg, uint16_t(ip + k), bytes[k]);
    uint8_t buf[16] = {};
    std::memcpy(buf, bytes.data(), bytes.size());
    static insn i;
    static char text[192];
    decode_one(buf, 16, ip, i, text, sizeof text);
    EXPECT_NE(i.op, op_bad) << text;
    R.cs = code_seg;
    return sem_exec(i);
}

class cpu_semantics : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(&R, 0, sizeof R);
        std::memset(M, 0, sizeof M);
        R.ds = R.es = R.ss = data_seg;
        R.sp = 0x1000;
        poll_counter = INT_MAX;
    }
};

struct shift_case {
    const char* what;
    std::vector<uint8_t> code;
    uint16_t ax, cx;
    uint8_t cf_in, af_in;
    uint16_t ax_out;
    uint8_t cf, of, af;
};

TEST_F(cpu_semantics, shift_count_rules) {
    const shift_case cases[] = {
        // SHL AL, CL: count 8 moves the old bit 0 into cf, of = cf; 9..31 clear cf and of; 32 is no shift
        {"shl al,cl 8", {0xD2, 0xE0}, 0x0081, 8, 0, 0, 0x0000, 1, 1, 0},
        {"shl al,cl 9", {0xD2, 0xE0}, 0x00FF, 9, 1, 0, 0x0000, 0, 0, 0},
        {"shl al,cl 31", {0xD2, 0xE0}, 0x00FF, 31, 1, 0, 0x0000, 0, 0, 0},
        {"shl al,cl 32", {0xD2, 0xE0}, 0x00FF, 32, 1, 1, 0x00FF, 1, 0, 1},
        {"shl al,cl 33 = 1", {0xD2, 0xE0}, 0x0081, 33, 0, 0, 0x0002, 1, 1, 0},
        // SHR AX, 2 with 0x8003: cf = bit 1, of = the old top bit, af unchanged
        {"shr ax,2", {0xC1, 0xE8, 0x02}, 0x8003, 0, 0, 1, 0x2000, 1, 1, 1},
        {"shr ax,cl 17", {0xD3, 0xE8}, 0x8003, 17, 1, 0, 0x0000, 0, 1, 0},
        {"sar ax,cl 20", {0xD3, 0xF8}, 0x8000, 20, 0, 0, 0xFFFF, 1, 0, 0},
        {"rol al,cl 8", {0xD2, 0xC0}, 0x0081, 8, 0, 0, 0x0081, 1, 0, 0},
        {"rcl al,cl 9", {0xD2, 0xD0}, 0x0081, 9, 1, 0, 0x0081, 1, 0, 0},
        {"rcr ax,1", {0xD1, 0xD8}, 0x0001, 0, 1, 0, 0x8000, 1, 1, 0},
    };
    for (const shift_case& c : cases) {
        SetUp();
        R.ax = c.ax;
        R.cx = c.cx;
        R.cf = c.cf_in;
        R.af = c.af_in;
        R.of = 0;
        run_one(c.code);
        EXPECT_EQ(R.ax, c.ax_out) << c.what;
        EXPECT_EQ(R.cf, c.cf) << c.what;
        EXPECT_EQ(R.of, c.of) << c.what;
        EXPECT_EQ(R.af, c.af) << c.what;
    }
}

TEST_F(cpu_semantics, logic_and_neg_flags) {
    R.ax = 0x1234;
    R.bx = 0x1234;
    R.af = 1;
    R.cf = R.of = 1;
    run_one({0x31, 0xD8});  // xor ax, bx
    EXPECT_EQ(R.ax, 0);
    EXPECT_EQ(R.af, 1);
    EXPECT_EQ(R.cf, 0);
    EXPECT_EQ(R.of, 0);
    EXPECT_EQ(R.zf, 1);

    struct {
        uint16_t in, out;
        uint8_t cf, of;
    } negs[] = {{0, 0, 0, 0}, {0x8000, 0x8000, 1, 1}, {1, 0xFFFF, 1, 0}};
    for (auto& n : negs) {
        R.ax = n.in;
        run_one({0xF7, 0xD8});  // neg ax
        EXPECT_EQ(R.ax, n.out);
        EXPECT_EQ(R.cf, n.cf) << n.in;
        EXPECT_EQ(R.of, n.of) << n.in;
    }
}

TEST_F(cpu_semantics, multiply_and_divide_store_their_offset) {
    struct {
        const char* what;
        std::vector<uint8_t> code;
        uint16_t ax, dx, bx, ax_out, dx_out;
    } cases[] = {
        {"idiv -32768 / 1", {0xF7, 0xFB}, 0x8000, 0xFFFF, 1, 0x8000, 0},
        {"idiv -7 / 2", {0xF7, 0xFB}, 0xFFF9, 0xFFFF, 2, 0xFFFD, 0xFFFF},
        {"idiv8 -128 / 1", {0xF6, 0xFB}, 0xFF80, 0, 1, 0x0080, 0},
        {"div8 255 / 1", {0xF6, 0xF3}, 0x00FF, 0, 1, 0x00FF, 0},
        {"mul ax,bx", {0xF7, 0xE3}, 0x8000, 0, 4, 0x0000, 2},
        {"imul3 bx*-3", {0x6B, 0xC3, 0xFD}, 0, 0, 5, 0xFFF1, 0},
    };
    for (auto& c : cases) {
        SetUp();
        R.ax = c.ax;
        R.dx = c.dx;
        R.bx = c.bx;
        R.ip = 0;
        run_one(c.code, 0x0123);
        EXPECT_EQ(R.ip, 0x0123) << c.what;
        EXPECT_EQ(R.ax, c.ax_out) << c.what;
        EXPECT_EQ(R.dx, c.dx_out) << c.what;
    }
}

// A fault is a fatal request naming the instruction; the rule leaves the run
// (sem_exit) with AX and DX as they were.
TEST_F(cpu_semantics, division_faults_name_the_instruction_and_leave_the_run) {
    struct {
        std::vector<uint8_t> code;
        uint16_t ax, dx, bx;
    } faults[] = {
        {{0xF7, 0xFB}, 0x8000, 0xFFFF, 0xFFFF},  // idiv: -32768 / -1
        {{0xF7, 0xF3}, 0, 0, 0},                 // div by zero
        {{0xF6, 0xF3}, 0x0100, 0, 1},            // div8: quotient 256
        {{0xF7, 0xFB}, 0, 0x8000, 0xFFFF},       // idiv: -2147483648 / -1
    };
    for (auto& f : faults) {
        sem_result r = sem_next;
        run_end e = run_end_of([&] {
            std::memset(&R, 0, sizeof R);
            R.ax = f.ax;
            R.dx = f.dx;
            R.bx = f.bx;
            uint8_t buf[16] = {};
            std::memcpy(buf, f.code.data(), f.code.size());
            insn i;
            char text[64];
            decode_one(buf, 16, 0x0D86, i, text, sizeof text);
            EXPECT_TRUE(sem_divide_faults(i));
            R.cs = 0x1000;
            r = sem_exec(i);
        });
        EXPECT_EQ(r, sem_exit);
        EXPECT_EQ(e.stop, machine_stop_fatal);
        EXPECT_EQ(e.err, "zyntar94: Runtime error 200 (division by zero) at 0000:0D86\n");
        EXPECT_EQ(R.ax, f.ax);
        EXPECT_EQ(R.dx, f.dx);
    }
}

TEST_F(cpu_semantics, poll_points_and_ip_stores) {
    struct {
        const char* what;
        std::vector<uint8_t> code;
        uint16_t ip;
        uint8_t zf;
        uint16_t cx;
        sem_result res;
        uint16_t ip_after;
        int polls;
    } cases[] = {
        {"backward jne taken", {0x75, 0xFC}, 0x200, 0, 0, sem_dispatch, 0x1FE, 1},
        {"backward jne not taken", {0x75, 0xFC}, 0x200, 1, 0, sem_next, 0x200, 0},
        {"forward je taken", {0x74, 0x10}, 0x200, 1, 0, sem_dispatch, 0x212, 0},
        {"backward jmp to itself", {0xEB, 0xFE}, 0x200, 0, 0, sem_dispatch, 0x200, 1},
        {"loop backward taken", {0xE2, 0xF0}, 0x200, 0, 2, sem_dispatch, 0x1F2, 1},
        {"loop backward ends", {0xE2, 0xF0}, 0x200, 0, 1, sem_next, 0x200, 0},
        {"in al, dx", {0xEC}, 0x300, 0, 0, sem_next, 0x300, 1},
        {"near call is no poll point", {0xE8, 0xF0, 0xFF}, 0x300, 0, 0, sem_dispatch, 0x2F3, 0},
    };
    for (auto& c : cases) {
        SetUp();
        R.ip = 0xAAAA;
        R.zf = c.zf;
        R.cx = c.cx;
        R.dx = 0x3DA;
        // decode_one leaves target_label at -1, so a taken direct transfer
        // reports sem_dispatch with R.ip = target
        EXPECT_EQ(run_one(c.code, c.ip), c.res) << c.what;
        EXPECT_EQ(R.ip, c.ip_after) << c.what;
        EXPECT_EQ(INT_MAX - poll_counter, c.polls) << c.what;
    }
    // a forward jump not taken leaves R.ip alone
    SetUp();
    R.ip = 0xAAAA;
    R.zf = 0;
    EXPECT_EQ(run_one({0x74, 0x10}, 0x200), sem_next);
    EXPECT_EQ(R.ip, 0xAAAA);
}

TEST_F(cpu_semantics, stack_frames_and_flags_image) {
    run_one({0x9C});  // pushf with all flags 0
    EXPECT_EQ(rw(data_seg, 0x0FFE), 0xF002);
    R.bp = 0x4444;
    run_one({0xC8, 0x10, 0x00, 0x00});  // enter 16, 0
    EXPECT_EQ(R.bp, 0x0FFC);
    EXPECT_EQ(R.sp, 0x0FEC);
    EXPECT_EQ(rw(data_seg, 0x0FFC), 0x4444);
    run_one({0xC9});  // leave
    EXPECT_EQ(R.bp, 0x4444);
    EXPECT_EQ(R.sp, 0x0FFE);
    R.sp = 0x1000;
    run_one({0x6A, 0x80});  // push -128
    EXPECT_EQ(rw(data_seg, 0x0FFE), 0xFF80);
}

TEST_F(cpu_semantics, word_access_wraps_inside_the_segment) {
    wb(data_seg, 0xFFFF, 0x34);
    wb(data_seg, 0x0000, 0x12);
    R.bx = 0xFFFF;
    run_one({0x8B, 0x07});  // mov ax, [bx]
    EXPECT_EQ(R.ax, 0x1234);
}

TEST_F(cpu_semantics, repeated_strings) {
    // REP MOVSB with CX = 0 moves nothing
    wb(data_seg, 0x10, 0xAB);
    R.si = 0x10;
    R.di = 0x20;
    run_one({0xF3, 0xA4});
    EXPECT_EQ(rb(data_seg, 0x20), 0);
    EXPECT_EQ(R.si, 0x10);
    // CX = 0xFFFF moves 65535 bytes and leaves CX = 0
    R.es = 0x5000;
    R.si = R.di = 0;
    R.cx = 0xFFFF;
    run_one({0xF3, 0xA4});
    EXPECT_EQ(R.cx, 0);
    EXPECT_EQ(R.di, 0xFFFF);
    EXPECT_EQ(rb(0x5000, 0x10), 0xAB);
    // REPE CMPSB stops after the first unequal byte, pointers past it
    SetUp();
    const char a[] = "abcX", b[] = "abcY";
    for (int k = 0; k < 4; k++) {
        wb(data_seg, uint16_t(0x100 + k), uint8_t(a[k]));
        wb(data_seg, uint16_t(0x200 + k), uint8_t(b[k]));
    }
    R.si = 0x100;
    R.di = 0x200;
    R.cx = 10;
    run_one({0xF3, 0xA6});
    EXPECT_EQ(R.si, 0x104);
    EXPECT_EQ(R.di, 0x204);
    EXPECT_EQ(R.cx, 6);
    EXPECT_EQ(R.zf, 0);
    // REPNE SCASB finds the byte, CX counts it
    R.di = 0x200;
    R.cx = 10;
    R.al = 'c';
    run_one({0xF2, 0xAE});
    EXPECT_EQ(R.di, 0x203);
    EXPECT_EQ(R.cx, 7);
    EXPECT_EQ(R.zf, 1);
}

}  // namespace
