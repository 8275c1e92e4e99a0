// Generated code runs the semantics on a copy of the registers in locals
// (regs_local) and writes it back to R around every call that can see R. The
// same instructions on the copy and on R itself must leave the same machine:
// byte registers inside the words, segment registers of memory operands, and
// services and ports that read and write registers between the two syncs.
// Also the block paths of repeated string instructions in plain RAM, against
// the element-by-element rule where the two could differ.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "core/decode.h"
#include "core/machine.h"
#include "core/semantics.h"
#include "dos/dos.h"
#include "dos/interrupts.h"
#include "dos/pic.h"
#include "dos/timing.h"
#include "vga/vga.h"

namespace {

constexpr uint16_t code_seg = 0x2000, data_seg = 0x3000, extra_seg = 0x4000;

struct machine_state {
    machine_regs regs;
    std::vector<uint8_t> low;  // the first 0x50000 bytes of M: vectors, code, data, extra, stack
    uint8_t pic;
};

machine_state snapshot() { return {R, std::vector<uint8_t>(M, M + 0x50000), pic.pic_mask}; }

void start_state() {
    std::memset(M, 0, 0x50000);
    for (uint32_t k = 0; k < 0x200; k++) {
        M[data_seg * 16 + k] = uint8_t(k * 7 + 3);
        M[extra_seg * 16 + k] = uint8_t(k * 7 + 3 + (k == 5));
    }
    M[0x21 * 4] = 0x21, M[0x21 * 4 + 3] = 0xF0;  // vector 21h: its stub F000:0021, served in place
    R = {};
    R.ax = 0x8182, R.bx = 0x0010, R.cx = 0x0003, R.dx = 0x0021;
    R.si = 0x0020, R.di = 0x0040, R.bp = 0x0030, R.sp = 0x0100;
    R.cs = code_seg, R.ds = data_seg, R.es = extra_seg, R.ss = data_seg;
    R.cf = 1, R.af = 1, R.if_ = 1;
    pic.pic_mask = 0;
    poll_counter = INT_MAX;
}

// Runs the instructions in `code` one after another, on R or on a copy.
void run(const std::vector<uint8_t>& code, bool on_copy) {
    regs_local c;
    if (on_copy) regs_sync_in(c);
    uint16_t ip = 0x100;
    for (size_t k = 0; k < code.size(); k++) M[code_seg * 16 + ip + k] = code[k];
    while (ip < 0x100 + code.size()) {
        insn i;
        char text[192];
        ip = uint16_t(ip + decode_one(M + code_seg * 16 + ip, 16, ip, i, text, sizeof text));
        ASSERT_NE(i.op, op_bad) << text;
        sem_result r = on_copy ? sem_exec(c, i) : sem_exec(i);
        ASSERT_EQ(r, sem_next) << text;
    }
    if (on_copy) regs_sync_out(c);
}

struct copy_case {
    const char* what;
    std::vector<uint8_t> code;
};

TEST(register_copy, leaves_the_same_machine_as_r) {
    const copy_case cases[] = {
        {"byte registers written",
         {0xB4, 0x11, 0xB7, 0x22, 0xB5, 0x33, 0xB6, 0x44, 0xB0, 0x55, 0xB3, 0x66, 0xB1, 0x77, 0xB2, 0x88}},
        {"byte registers read",
         {0x00, 0xEF, 0x28, 0xC4, 0x30, 0xF3, 0x86, 0xE0, 0x86,
          0xD6}},  // add bh,ch; sub ah,al; xor bl,dh; xchg ah,al; xchg dh,dl
        {"word and segment registers",
         {0x89, 0xD8, 0x8E, 0xC0, 0x8C, 0xD9, 0x87, 0xF7, 0x8D, 0x40,
          0x05}},  // mov ax,bx; mov es,ax; mov cx,ds; xchg di,si; lea ax,[bx+si+5]
        {"memory through each segment",
         {0x8A, 0x27, 0x26, 0x8A, 0x3F, 0x8B, 0x46, 0x02, 0x2E, 0x88, 0x26, 0x00, 0x01, 0x36, 0x00, 0x77, 0x01}},
        {"inc, dec, neg, not of halves", {0xFE, 0xC4, 0xFE, 0xCF, 0xF6, 0xDD, 0xF6, 0xD6}},
        {"shifts and rotates of halves",
         {0xD0, 0xE4, 0xD2, 0xCF, 0xC0, 0xDE, 0x03, 0xD1, 0xD3}},  // shl ah,1; ror bh,cl; rcr dh,3; rcl bx,1
        // mov bh,13h; mul bh; mov ch,F0h; imul ch; mov cl,7; div cl; mov dh,10h; idiv dh
        {"multiply and divide by halves",
         {0xB7, 0x13, 0xF6, 0xE7, 0xB5, 0xF0, 0xF6, 0xED, 0xB1, 0x07, 0xF6, 0xF1, 0xB6, 0x10, 0xF6, 0xFE}},
        {"adjust and convert",
         {0x98, 0x99, 0xD4, 0x0A, 0xD5, 0x0A, 0x2F, 0x9E, 0xF5}},  // cbw; cwd; aam; aad; das; sahf; cmc
        {"8-bit adc carries in",
         {0xF9, 0x12, 0xC7, 0x10, 0xE5, 0x80, 0xD4, 0xFF}},  // stc; adc al,bh; adc ch,ah; adc ah,0xff
        {"flags through the stack",
         {0x9C, 0xF8, 0xFD, 0xFA, 0x9D, 0x50, 0x5B}},               // pushf; clc; std; cli; popf; push ax; pop bx
        {"string elements", {0xAC, 0xAA, 0xA5, 0xA6, 0xAE, 0xD7}},  // lodsb; stosb; movsw; cmpsb; scasb; xlat
        {"repeated strings", {0xF3, 0xA4, 0xB1, 0x04, 0xF3, 0xAB, 0xB1, 0x09, 0xF3, 0xA6, 0xB1, 0x09, 0xF2, 0xAE}},
        {"enter and leave", {0xC8, 0x08, 0x00, 0x00, 0xC9}},
        {"ports between the syncs",
         {0xB0, 0xA5, 0xE6, 0x21, 0xB0, 0x00, 0xE4, 0x21, 0xEC}},  // out 21h,al; in al,21h; in al,dx
        {"a service reads and writes registers",
         {0xB8, 0x21, 0x35, 0xCD, 0x21, 0xB4, 0x47, 0xCD, 0x21}},  // int 21h AH=35h (ES:BX), AH=47h (DS:SI)
    };
    for (const copy_case& k : cases) {
        start_state();
        run(k.code, false);
        machine_state want = snapshot();
        start_state();
        run(k.code, true);
        machine_state got = snapshot();
        EXPECT_EQ(0, std::memcmp(&got.regs, &want.regs, sizeof want.regs)) << k.what;
        EXPECT_TRUE(got.low == want.low) << k.what;
        EXPECT_EQ(got.pic, want.pic) << k.what;
    }
}

// The copy is what the rules change; R changes only when it is written back.
TEST(register_copy, r_changes_only_at_the_sync) {
    start_state();
    regs_local c;
    regs_sync_in(c);
    insn i;
    char text[192];
    const uint8_t mov_bh[] = {0xB7, 0x5A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    decode_one(mov_bh, 16, 0x100, i, text, sizeof text);
    sem_exec(c, i);
    EXPECT_EQ(R.bx, 0x0010);
    EXPECT_EQ(c.bx, 0x5A10);
    regs_sync_out(c);
    EXPECT_EQ(R.bh, 0x5A);
}

struct block_case {
    const char* what;
    std::vector<uint8_t> code;  // executed at 2000:0100 with DS = ES = 3000
    uint16_t si, di, cx;
    std::vector<uint8_t> at_0x40;  // bytes of 3000:0040.. afterwards
    uint16_t si_out, di_out, cx_out;
    uint8_t zf;
};

TEST(register_copy, repeated_strings_in_plain_ram_keep_the_element_rule) {
    // Data at 3000:0040: 01 02 03 04 05 06 07 08; AX = 0xBBAA.
    const block_case cases[] = {
        // Forward into its own source one byte on: each byte copies the one just written.
        {"rep movsb, destination 1 after source", {0xF3, 0xA4}, 0x40, 0x41, 4, {1, 1, 1, 1, 1, 6}, 0x44, 0x45, 0, 0},
        {"rep movsb, destination 1 before source", {0xF3, 0xA4}, 0x41, 0x40, 4, {2, 3, 4, 5, 5, 6}, 0x45, 0x44, 0, 0},
        {"rep movsw, destination 1 after source", {0xF3, 0xA5}, 0x40, 0x41, 2, {1, 1, 2, 2, 4, 6}, 0x44, 0x45, 0, 0},
        {"rep movsw, destination 3 after source",
         {0xF3, 0xA5},
         0x40,
         0x43,
         2,
         {1, 2, 3, 1, 2, 3, 1, 8},
         0x44,
         0x47,
         0,
         0},
        {"rep stosw", {0xF3, 0xAB}, 0, 0x41, 2, {1, 0xAA, 0xBB, 0xAA, 0xBB, 6}, 0, 0x45, 0, 0},
        {"rep stosb", {0xF3, 0xAA}, 0, 0x42, 3, {1, 2, 0xAA, 0xAA, 0xAA, 6}, 0, 0x45, 0, 0},
        // The repetition stops after the element that ends it, with its flags.
        {"repe cmpsb stops after the first difference", {0xF3, 0xA6}, 0x40, 0x80, 8, {1, 2}, 0x43, 0x83, 5, 0},
        {"repe cmpsb runs out equal", {0xF3, 0xA6}, 0x40, 0x80, 2, {1, 2}, 0x42, 0x82, 0, 1},
        {"repne scasb finds the byte", {0xF2, 0xAE}, 0, 0x40, 8, {1, 2}, 0, 0x45, 3, 1},
        {"repne scasb runs out", {0xF2, 0xAE}, 0, 0x40, 3, {1, 2}, 0, 0x43, 0, 0},
    };
    for (const block_case& k : cases) {
        for (int on_copy = 0; on_copy < 2; on_copy++) {
            start_state();
            for (int b = 0; b < 8; b++) M[data_seg * 16 + 0x40 + b] = uint8_t(b + 1);
            for (int b = 0; b < 8; b++) M[data_seg * 16 + 0x80 + b] = uint8_t(b == 2 ? 0x33 : b + 1);
            R.es = data_seg;
            R.ax = 0xBBAA;
            if (k.code[1] == 0xAE) R.ax = 5;
            R.si = k.si, R.di = k.di, R.cx = k.cx, R.df = 0;
            run(k.code, on_copy);
            for (size_t b = 0; b < k.at_0x40.size(); b++)
                EXPECT_EQ(M[data_seg * 16 + 0x40 + b], k.at_0x40[b]) << k.what << " byte " << b;
            EXPECT_EQ(R.si, k.si_out) << k.what;
            EXPECT_EQ(R.di, k.di_out) << k.what;
            EXPECT_EQ(R.cx, k.cx_out) << k.what;
            EXPECT_EQ(R.zf, k.zf) << k.what;
        }
    }
}

// A block that reaches the VGA window, the ROM or the end of its segment is
// done element by element: the window gets its bytes, the ROM none, and the
// offsets wrap inside the segment.
TEST(register_copy, repeated_strings_at_the_edges_of_plain_ram) {
    start_state();
    vga.graphics = 0;
    std::memset(M + 0x9FFFE, 0, 4);
    R.es = 0x9FFF, R.di = 0x000E, R.cx = 4, R.ax = 0x77;
    run({0xF3, 0xAA}, true);
    EXPECT_EQ(M[0x9FFFE], 0x77);
    EXPECT_EQ(M[0x9FFFF], 0x77);
    EXPECT_EQ(M[0xA0000], 0);  // through vga_write, not into M
    EXPECT_EQ(R.di, 0x0012);

    start_state();
    R.es = 0xF000, R.di = 0, R.cx = 2, R.ax = 0x77;
    M[0xF0000] = 0;
    run({0xF3, 0xAA}, true);
    EXPECT_EQ(M[0xF0000], 0);

    start_state();
    R.es = extra_seg, R.di = 0xFFFE, R.cx = 2, R.ax = 0x1234;
    run({0xF3, 0xAB}, true);
    EXPECT_EQ(M[extra_seg * 16 + 0xFFFE], 0x34);
    EXPECT_EQ(M[extra_seg * 16 + 0xFFFF], 0x12);
    EXPECT_EQ(M[extra_seg * 16 + 0x0000], 0x34);
    EXPECT_EQ(M[extra_seg * 16 + 0x0001], 0x12);
    EXPECT_EQ(R.di, 0x0002);
}

}  // namespace
