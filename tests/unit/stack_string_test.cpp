// Stack, string and interrupt-return helpers: wrap within the segment, REP
// counts, direction, and the flag image popped by IRET.
#include <gtest/gtest.h>

#include "core/stack.h"
#include "vga/vga.h"

namespace {

// Each test starts from zeroed memory and registers, so a test that sets no direction flag runs
// its string operations forward.
struct stack_string : ::testing::Test {
    void SetUp() override {
        std::memset(M, 0, sizeof M);
        std::memset(&R, 0, sizeof R);
        vga.graphics = 0;
    }
};

TEST_F(stack_string, push_and_pop_wrap_inside_the_stack_segment) {
    // A push lowers SP by 2 first, modulo 64K. From SP = 0001 it lands on FFFF: the low byte goes
    // to 2FFFF and the high byte wraps to 20000, not on to 30000.
    struct {
        uint16_t sp, sp_after;
        uint32_t lo_at, hi_at;
    } cases[] = {
        {0x0000, 0xFFFE, 0x2000 * 16 + 0xFFFE, 0x2000 * 16 + 0xFFFF},
        {0x0001, 0xFFFF, 0x2000 * 16 + 0xFFFF, 0x2000 * 16 + 0x0000},
    };
    for (auto c : cases) {
        std::memset(M + 0x20000, 0, 0x10000);
        R.ss = 0x2000;
        R.sp = c.sp;
        push16(0xBEEF);
        EXPECT_EQ(R.sp, c.sp_after);
        EXPECT_EQ(M[c.lo_at], 0xEF);
        EXPECT_EQ(M[c.hi_at], 0xBE);
        EXPECT_EQ(pop16(), 0xBEEF);
        EXPECT_EQ(R.sp, c.sp);
    }
    // The bytes are planted by hand here, so the wrapping read is checked without relying on
    // push16.
    R.sp = 0xFFFF;
    M[0x2FFFF] = 0x34;
    M[0x20000] = 0x12;
    EXPECT_EQ(pop16(), 0x1234);
    EXPECT_EQ(R.sp, 0x0001);
}

TEST_F(stack_string, stosb_repeat_counts) {
    struct {
        int rep;
        uint16_t cx;
        uint16_t di_after;
        uint16_t cx_after;
        uint32_t stored;
    } cases[] = {
        {1, 0, 0x0100, 0, 0},  // REP with CX = 0 stores nothing
        {0, 0, 0x0101, 0, 1},  // a single STOSB ignores CX
        {1, 3, 0x0103, 0, 3},
        {1, 0xFFFF, 0x00FF, 0, 0xFFFF},  // 65535 bytes, DI wraps
    };
    for (auto c : cases) {
        // The count below covers the whole segment, so bytes left by the case before would be
        // counted again.
        std::memset(M + 0x30000, 0, 0x10000);
        R.es = 0x3000;
        R.di = 0x0100;
        R.cx = c.cx;
        R.al = 0xAB;
        R.df = 0;
        str_stos_b(c.rep);
        EXPECT_EQ(R.di, c.di_after);
        EXPECT_EQ(R.cx, c.cx_after);
        uint32_t n = 0;
        // Scanning all 64K also catches stray stores. In the last case 0x0100 + 0xFFFF wraps to
        // 0x00FF, the one offset left unwritten.
        for (uint32_t i = 0; i < 0x10000; i++) n += M[0x30000 + i] == 0xAB;
        EXPECT_EQ(n, c.stored) << "rep=" << c.rep << " cx=" << c.cx;
    }
}

TEST_F(stack_string, stosw_splits_at_segment_end) {
    R.es = 0x3000;
    R.di = 0xFFFF;
    R.ax = 0x1234;
    str_stos_w();
    EXPECT_EQ(M[0x3FFFF], 0x34);
    EXPECT_EQ(M[0x30000], 0x12);
    EXPECT_EQ(R.di, 0x0001);
    // With the direction flag set a word store steps DI down by 2, from 0x0010 to 0x000E.
    R.df = 1;
    R.di = 0x0010;
    str_stos_w();
    EXPECT_EQ(R.di, 0x000E);
}

TEST_F(stack_string, movsb_backwards_and_wrapping) {
    R.ds = 0x4000;
    R.es = 0x5000;
    R.si = 0x0010;
    R.di = 0x0020;
    R.cx = 3;
    R.df = 1;
    M[0x40010] = 1;
    M[0x4000F] = 2;
    M[0x4000E] = 3;
    str_movs_b(R.ds, 1);
    EXPECT_EQ(M[0x50020], 1);
    EXPECT_EQ(M[0x5001F], 2);
    EXPECT_EQ(M[0x5001E], 3);
    EXPECT_EQ(R.si, 0x000D);
    EXPECT_EQ(R.di, 0x001D);
    EXPECT_EQ(R.cx, 0);

    // Forward again, with the wrap on the destination only: the second byte goes to 5000:0000, not
    // to linear 60000. CX ran down to 0 above and must be set anew.
    R.df = 0;
    R.si = 0x0000;
    R.di = 0xFFFF;
    R.cx = 2;
    M[0x40000] = 7;
    M[0x40001] = 8;
    str_movs_b(R.ds, 1);
    EXPECT_EQ(M[0x5FFFF], 7);
    EXPECT_EQ(M[0x50000], 8);
    EXPECT_EQ(R.di, 0x0001);
}

TEST_F(stack_string, movsb_reads_each_byte_before_writing_it_through_the_vga) {
    // Unchained write mode 1: each written byte is the latch loaded by the read
    // just before it, so a window-to-window copy moves all four planes.
    vga.graphics = 1;
    std::memset(vga.seq, 0, sizeof vga.seq);
    std::memset(vga.gc, 0, sizeof vga.gc);
    vga.seq[2] = 0x0F;
    vga.gc[5] = 1;
    // Each plane and offset gets its own value, so a mixed-up plane or a stale latch shows.
    for (int p = 0; p < 4; p++) {
        vga_planes[p * 65536 + 0x100] = uint8_t(0x10 + p);
        vga_planes[p * 65536 + 0x101] = uint8_t(0x20 + p);
    }
    R.ds = R.es = 0xA000;
    R.si = 0x100;
    R.di = 0x200;
    // Two bytes are needed to see the order: were both read before either was written, offset
    // 0x200 would get the second latch, 0x20 + p.
    R.cx = 2;
    str_movs_b(R.ds, 1);
    for (int p = 0; p < 4; p++) {
        EXPECT_EQ(vga_planes[p * 65536 + 0x200], 0x10 + p);
        EXPECT_EQ(vga_planes[p * 65536 + 0x201], 0x20 + p);
    }
    vga.graphics = 0;
}

TEST_F(stack_string, iret_pops_ip_cs_and_flag_image) {
    // 0x0F02 sets bits 8 to 11, of which IF, DF and OF are checked; 0x0100 sets only the trap bit,
    // so all eight flags must end up clear.
    struct {
        uint16_t image;
        uint8_t cf, pf, af, zf, sf, if_, df, of;
    } cases[] = {
        {0x0F02, 0, 0, 0, 0, 0, 1, 1, 1},
        {0x0100, 0, 0, 0, 0, 0, 0, 0, 0},
        {0x00D5, 1, 1, 1, 1, 1, 0, 0, 0},
    };
    for (auto c : cases) {
        R.ss = 0x2000;
        R.sp = 0x0100;
        // Every flag starts at 1, so a 0 afterwards must come from the popped image. This needs
        // the eight flag bytes to lie together from cf on.
        std::memset(&R.cf, 1, 8);
        // Pushed in the order an interrupt does, flags, CS, then IP, so that IP is popped first.
        push16(c.image);
        push16(0x1234);
        push16(0x5678);
        do_iret();
        EXPECT_EQ(R.ip, 0x5678);
        EXPECT_EQ(R.cs, 0x1234);
        EXPECT_EQ(R.sp, 0x0100);
        uint8_t got[8] = {R.cf, R.pf, R.af, R.zf, R.sf, R.if_, R.df, R.of};
        uint8_t want[8] = {c.cf, c.pf, c.af, c.zf, c.sf, c.if_, c.df, c.of};
        EXPECT_EQ(0, std::memcmp(got, want, 8)) << std::hex << c.image;
    }
}

}  // namespace
