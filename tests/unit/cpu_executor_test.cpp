// Decoder texts of untranslatable sites, the dispatch table, and the executor's
// contract: entry by R.ip, bad targets, falling off the range, exits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/decode.h"
#include "core/machine.h"
#include "pc/run.h"
#include "dos/interrupts.h"
#include "dos/timing.h"
#include "translated/executor.h"
#include "translated/translated.h"
#include "tests/unit/run_end.h"
#include "tools/translate/insn_print.h"

namespace {

TEST(cpu_decode, untranslatable_texts) {
    struct {
        std::vector<uint8_t> bytes;
        uint16_t off;
        const char* text;
    } cases[] = {
        {{0x61}, 0x02AF, "popaw "},
        {{0x60}, 0x6426, "pushaw "},
        {{0x37}, 0x01F6, "aaa "},
        {{0x3F}, 0x01FE, "aas "},
        {{0x27}, 0x0CDA, "daa "},
        {{0x9F}, 0x0C17, "lahf "},
        {{0xE1, 0xFF}, 0x0C2C, "loope 0xc2d"},
        {{0x6C}, 0x438F, "insb byte ptr es:[di], dx"},
        {{0x6D}, 0x0253, "insw word ptr es:[di], dx"},
        {{0x6E}, 0x0255, "outsb dx, byte ptr [si]"},
        {{0x6F}, 0x0254, "outsw dx, word ptr [si]"},
        {{0x63, 0x08}, 0x0248, "arpl word ptr [bx + si], cx"},
        {{0x62, 0x31}, 0x51FA, "bound si, dword ptr [bx + di]"},
        {{0x65, 0x31, 0x2E, 0x73, 0x70}, 0x4390, "xor word ptr gs:[0x7073], bp"},
        {{0x0F, 0x00, 0xA0, 0x86, 0x01}, 0x0CD3, "verr word ptr [bx + si + 0x186]"},
        {{0x66, 0x69, 0x67, 0x68, 0x32, 0x2E, 0x73, 0x70}, 0x51E3, "imul esp, dword ptr [bx + 0x68], 0x70732e32"},
    };
    for (auto& c : cases) {
        uint8_t buf[16] = {};
        std::memcpy(buf, c.bytes.data(), c.bytes.size());
        insn i;
        char text[192];
        int len = decode_one(buf, 16, c.off, i, text, sizeof text);
        EXPECT_EQ(i.op, op_bad) << c.text;
        EXPECT_EQ(len, int(c.bytes.size())) << c.text;
        ASSERT_NE(i.text, nullptr);
        EXPECT_STREQ(i.text, c.text);
    }
}

TEST(cpu_decode, undecodable_bytes_are_one_byte_sites) {
    struct {
        uint8_t b0, b1;
        const char* text;
    } cases[] = {{0x8F, 0xC8, "db 0x8f"}, {0xFE, 0xF8, "db 0xfe"}, {0xFF, 0xD8, "db 0xff"}};
    for (auto& c : cases) {
        uint8_t buf[16] = {c.b0, c.b1};
        insn i;
        char text[192];
        EXPECT_EQ(decode_one(buf, 16, 0x10, i, text, sizeof text), 1);
        EXPECT_EQ(i.op, op_bad);
        EXPECT_STREQ(i.text, c.text);
    }
}

TEST(cpu_decode, other_8086_kinds_are_supported) {
    struct {
        std::vector<uint8_t> bytes;
        uint8_t op;
    } cases[] = {
        {{0x2F}, op_das},  {{0xD4, 0x0A}, op_aam},    {{0xD5, 0x0A}, op_aad}, {{0xCE}, op_into},
        {{0x9B}, op_nop},  {{0x98}, op_cbw},          {{0x99}, op_cwd},       {{0x9E}, op_sahf},
        {{0xD7}, op_xlat}, {{0xE0, 0xFE}, op_loopne}, {{0xCC}, op_int},
    };
    for (auto& c : cases) {
        uint8_t buf[16] = {};
        std::memcpy(buf, c.bytes.data(), c.bytes.size());
        insn i;
        char text[192];
        decode_one(buf, 16, 0x10, i, text, sizeof text);
        EXPECT_EQ(i.op, c.op) << text;
        EXPECT_EQ(i.text, nullptr) << text;
    }
}

TEST(cpu_decode, dispatch_table_marks_instruction_starts) {
    // mov ax,1 (3) ; nop (1) ; jmp short back to 0 (2) ; first byte of a 3-byte mov beyond the end
    const uint8_t code[] = {0xB8, 0x01, 0x00, 0x90, 0xEB, 0xFA, 0xB8, 0x34, 0x12};
    decoded_range r;
    decode_range(code, sizeof code, 0, 7, 0, r);
    const int32_t expect[7] = {0, dispatch_bad, dispatch_bad, 1, 2, dispatch_bad, 3};
    for (int o = 0; o < 7; o++) EXPECT_EQ(r.dispatch[o], expect[o]) << "offset " << o;
    ASSERT_EQ(r.code.size(), 5u);  // four starts and the fall-off sentinel
    EXPECT_EQ(r.code[2].op, op_jmp);
    EXPECT_EQ(r.code[2].target_label, 0);
    EXPECT_TRUE(r.code[2].flags & insn_backward);
    EXPECT_EQ(r.code[3].len, 3);  // the last instruction reaches past the range
    EXPECT_EQ(r.code[4].op, op_fall_off);
    EXPECT_EQ(r.code[4].off, 7);
}

// The generated code's insn records leave out every field that holds its
// default: zeros, and -1 for a missing target label (label 0 is written).
TEST(cpu_decode, initializers_leave_out_default_fields) {
    const uint8_t code[] = {0xB8, 0x01, 0x00, 0x90, 0xEB, 0xFA, 0xCB};
    decoded_range r;
    decode_range(code, sizeof code, 0, sizeof code, 0, r);
    ASSERT_EQ(r.code.size(), 5u);
    EXPECT_EQ(insn_initializer(r.code[0]),
              "{.len = 3, .op = op_mov, .width = 2, .dst = {.kind = opnd_reg, .reg = reg_ax}, "
              ".src = {.kind = opnd_imm, .val = 0x1}}");
    EXPECT_EQ(insn_initializer(r.code[1]), "{.off = 0x0003, .len = 1, .op = op_nop, .width = 2}");
    std::string jump = insn_initializer(r.code[2]);
    EXPECT_NE(jump.find(".target_label = 0}"), std::string::npos) << jump;
    for (const insn& i : r.code) EXPECT_EQ(insn_initializer(i).find("-1"), std::string::npos) << insn_initializer(i);
}

// A small program in segment 0x0100 of the image (absolute 0x1100).
constexpr uint16_t img_seg = 0x0100, abs_seg = load_seg + img_seg;

void load_program(const std::vector<uint8_t>& code) {
    std::memset(M, 0, sizeof M);
    std::memset(&R, 0, sizeof R);
    for (size_t k = 0; k < code.size(); k++) M[(uint32_t(abs_seg) << 4) + k] = code[k];
    code_map map{};
    map.num_segs = 1;
    map.segs[0] = {img_seg, uint16_t(code.size())};
    exec_init(map);
    R.cs = abs_seg;
    R.ss = 0x5000;
    R.sp = 0x1000;
    poll_counter = 1 << 30;
}

TEST(cpu_executor, runs_until_a_far_transfer) {
    // mov cx,5 ; xor ax,ax ; L: add ax,cx ; loop L ; retf
    load_program({0xB9, 0x05, 0x00, 0x31, 0xC0, 0x01, 0xC8, 0xE2, 0xFC, 0xCB});
    ww(0x5000, 0x1000, 0x0042);  // return address 2222:0042
    ww(0x5000, 0x1002, 0x2222);
    R.ip = 0;
    exec_run_segment(img_seg);
    EXPECT_EQ(R.ax, 15);
    EXPECT_EQ(R.cx, 0);
    EXPECT_EQ(R.cs, 0x2222);
    EXPECT_EQ(R.ip, 0x0042);
    EXPECT_EQ(R.sp, 0x1004);
    EXPECT_EQ((1 << 30) - poll_counter, 4);  // four taken backward LOOPs
}

TEST(cpu_executor, run_segment_sends_other_segments_to_hle_far) {
    load_program({0x90, 0xCB});
    EXPECT_TRUE(exec_has_segment(img_seg));
    EXPECT_FALSE(exec_has_segment(uint16_t(img_seg + 1)));  // same bytes through another paragraph
    // F000:FFFE is the end of a nested run: hle_far sets interrupt_nest_exit
    R.cs = 0xF000;
    R.ip = 0xFFFE;
    interrupt_nest_exit = 0;
    run_segment(uint16_t(R.cs - load_seg));
    EXPECT_EQ(interrupt_nest_exit, 1);
    interrupt_nest_exit = 0;
}

TEST(cpu_executor, int_into_a_hooked_vector_leaves_the_segment) {
    load_program({0xCD, 0x60, 0x90});
    ww(0, 0x60 * 4, 0x0010);  // vector 60h -> 3333:0010
    ww(0, 0x60 * 4 + 2, 0x3333);
    R.if_ = 1;
    R.ip = 0;
    exec_run_segment(img_seg);
    EXPECT_EQ(R.cs, 0x3333);
    EXPECT_EQ(R.ip, 0x0010);
    EXPECT_EQ(R.if_, 0);
    EXPECT_EQ(rw(0x5000, 0x0FFA), 0x0002);  // the frame returns after the INT
    EXPECT_EQ(rw(0x5000, 0x0FFC), abs_seg);
}

struct fatal_case {
    const char* what;
    std::vector<uint8_t> code;
    uint16_t entry;
    const char* message;
};

TEST(cpu_executor, fatal_ends_are_requests) {
    const fatal_case cases[] = {
        {"entry past the range", {0x90, 0x90}, 2, "jump to unknown code at 1100:0002 (image seg 0100)"},
        {"entry inside an instruction",
         {0xB8, 0x01, 0x00, 0xCB},
         1,
         "jump to unknown code at 1100:0001 (image seg 0100)"},
        {"ret to a non-start",
         {0xB8, 0x01, 0x00, 0x68, 0x01, 0x00, 0xC3},
         0,
         "jump to unknown code at 1100:0001 (image seg 0100)"},
        {"direct jump into an instruction",
         {0xEB, 0x01, 0xB8, 0x01, 0x00, 0xCB},
         0,
         "jump to unknown code at 1100:0003 (image seg 0100)"},
        {"falling off the end", {0x90, 0x90}, 0, "jump to unknown code at 1100:0002 (image seg 0100)"},
        {"untranslatable site", {0x90, 0x61}, 0, "unsupported instruction at 0100:0001: popaw "},
        {"division fault", {0x31, 0xDB, 0xF7, 0xF3}, 0, "Runtime error 200 (division by zero) at 0100:0002"},
        {"aam 0", {0x90, 0xD4, 0x00}, 0, "Runtime error 200 (division by zero) at 0100:0001"},
    };
    for (const fatal_case& c : cases) {
        run_end e = run_end_of([&] {
            load_program(c.code);
            R.ip = c.entry;
            exec_run_segment(img_seg);
        });
        EXPECT_EQ(e.stop, machine_stop_fatal) << c.what;
        EXPECT_EQ(e.status, 1) << c.what;
        EXPECT_EQ(e.err, std::string("zyntar94: ") + c.message + "\n") << c.what;
    }
}

// After a fault no further instruction of the program runs: not the rest of
// the faulting one, not the next one in the chain, not an interrupt handler.
TEST(cpu_executor, nothing_runs_after_a_fatal_request) {
    const std::vector<uint8_t> tails[] = {
        {0x31, 0xDB, 0xF7, 0xF3},        // xor bx,bx; div bx
        {0x31, 0xDB, 0xF6, 0xF3},        // xor bx,bx; div bl
        {0xBB, 0x01, 0x00, 0xF7, 0xF3},  // mov bx,1; div bx: 0 / 1, no fault (the control)
        {0xD4, 0x00},                    // aam 0
        {0x61},                          // popa: untranslatable
    };
    for (size_t k = 0; k < std::size(tails); k++) {
        // The faulting part, then MOV BYTE [0100],77h and RETF.
        std::vector<uint8_t> code = tails[k];
        for (uint8_t b : {0xC6, 0x06, 0x00, 0x01, 0x77, 0xCB}) code.push_back(b);
        bool faults = k != 2;
        run_end e = run_end_of([&] {
            load_program(code);
            R.ds = 0x3000;
            exec_run_segment(img_seg);
        });
        EXPECT_EQ(e.stop, faults ? machine_stop_fatal : machine_stop_none) << k;
        EXPECT_EQ(M[0x30100], faults ? 0x00 : 0x77) << k;
    }
}

}  // namespace

// Code that never reaches a poll point (INC BX, then a near call to itself,
// forever) ends when the run's instruction budget is used up, and the run
// returns at once.
TEST(cpu_executor, the_budget_ends_a_run_that_never_polls) {
    constexpr uint64_t budget = 100000;
    load_program({0x43, 0xE8, 0xFC, 0xFF});
    machine_set_budget(budget);
    run_end e = run_end_of([] { EXPECT_EQ(machine_run_frame(), 0); });
    machine_set_budget(0);
    EXPECT_EQ(e.stop, machine_stop_budget);
    EXPECT_EQ(e.err, "");
    // Two instructions a round; whole chains of up to 64 count.
    EXPECT_LE(2u * R.bx, budget);
    EXPECT_GT(2u * R.bx, budget - 128);
    EXPECT_EQ(machine_budget_left, INT64_MAX);
}

// A far return that keeps landing outside the program's code (RETF to a
// segment without code, whose far return lands there again) counts against
// the budget too.
TEST(cpu_executor, the_budget_ends_a_run_outside_the_code) {
    load_program({0xCB});                                                                        // RETF
    for (uint32_t a = 0x51000; a < 0x60000; a += 4) M[a] = 0, M[a + 2] = 0x00, M[a + 3] = 0x20;  // 2000:0000
    machine_set_budget(1000);
    run_end e = run_end_of([] { EXPECT_EQ(machine_run_frame(), 0); });
    machine_set_budget(0);
    EXPECT_EQ(e.stop, machine_stop_budget);
}
