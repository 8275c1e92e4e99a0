// Memory model: 20-bit wrap, word splits, the VGA window and ROM protection.
#include <gtest/gtest.h>

#include "core/machine.h"
#include "vga/vga.h"

namespace {

// Checks that rb, rw, wb and ww send each byte to the right place: the array M, the VGA planes, or
// nowhere for ROM writes. SetUp clears memory and the VGA state, then opens the graphics window,
// and TearDown closes it because vga is global. The tests plant bytes directly in M or vga_planes
// and read them through the accessors, or the other way round. read_asciiz and the flags word are
// checked here too.
struct memory : ::testing::Test {
    void SetUp() override {
        std::memset(M, 0, sizeof M);
        std::memset(vga_planes, 0, sizeof vga_planes);
        std::memset(vga.latch, 0, sizeof vga.latch);
        std::memset(vga.seq, 0, sizeof vga.seq);
        std::memset(vga.gc, 0, sizeof vga.gc);
        vga.graphics = 1;
        // Enables writes to all four planes; with a zero mask the window writes below would be
        // lost.
        vga.seq[2] = 0x0F;
        vga.seq[4] = 0x08;  // chained: window offset o is plane o&3, index o>>2
    }
    void TearDown() override { vga.graphics = 0; }
};

TEST_F(memory, address_wraps_at_one_megabyte) {
    M[0x00000] = 0x11;
    M[0xFFFFF] = 0x22;
    // FFFF:0010 is linear 0x100000, one past the last byte, and comes back to 0.
    EXPECT_EQ(rb(0xFFFF, 0x0010), 0x11);
    EXPECT_EQ(rb(0xFFFF, 0x000F), 0x22);
}

TEST_F(memory, word_at_offset_ffff_takes_high_byte_from_offset_zero) {
    M[0x12340 + 0xFFFF] = 0xAA;
    M[0x12340] = 0xBB;
    M[0x12340 + 0x10000] = 0xCC;  // linear + 1: must not be used
    EXPECT_EQ(rw(0x1234, 0xFFFF), 0xBBAA);
    ww(0x1234, 0xFFFF, 0x5566);
    EXPECT_EQ(M[0x12340 + 0xFFFF], 0x66);
    EXPECT_EQ(M[0x12340], 0x55);
    EXPECT_EQ(M[0x12340 + 0x10000], 0xCC);
}

TEST_F(memory, word_split_between_ram_and_vga_window) {
    // The low byte goes to 0x9FFFF and the high byte to 0xA0000, so each half must be routed by
    // its own address.
    ww(0x9FFF, 0x000F, 0xBBAA);
    EXPECT_EQ(M[0x9FFFF], 0xAA);
    EXPECT_EQ(vga_planes[0], 0xBB);  // window offset 0: plane 0, index 0
    EXPECT_EQ(M[0xA0000], 0);        // M is not used inside the window
    EXPECT_EQ(rw(0x9FFF, 0x000F), 0xBBAA);
}

TEST_F(memory, word_split_between_ram_and_rom) {
    ww(0xEFFF, 0x000F, 0x1234);
    EXPECT_EQ(M[0xEFFFF], 0x34);
    EXPECT_EQ(M[0xF0000], 0);
}

TEST_F(memory, rom_ignores_writes) {
    wb(0xF000, 0x0010, 0x55);
    EXPECT_EQ(rb(0xF000, 0x0010), 0);
    ww(0xFFFF, 0x0000, 0x1234);
    EXPECT_EQ(rw(0xFFFF, 0x0000), 0);
}

TEST_F(memory, window_reads_go_to_vga_and_text_page_is_ram) {
    // A decoy: the last read of this test would return 0x77 if a closed window fell back to M.
    M[0xA1234] = 0x77;
    // Planes lie 65536 bytes apart; offset 0x1235 has low bits 1, so it selects plane 1.
    vga_planes[1 * 65536 + (0x1235 >> 2)] = 0x42;
    EXPECT_EQ(rb(0xA000, 0x1235), 0x42);
    M[0xB8000] = 0x99;
    EXPECT_EQ(rb(0xB800, 0x0000), 0x99);
    vga.graphics = 0;  // inert window reads zero, never M
    EXPECT_EQ(rb(0xA000, 0x1234), 0);
}

TEST_F(memory, read_asciiz_limits_and_wrap) {
    char buf[128];
    struct {
        int nonzero;
        size_t want;
    } cases[] = {{200, 127}, {127, 127}, {0, 0}, {5, 5}};
    for (auto c : cases) {
        std::memset(M + 0x20000, 0, 0x10000);
        std::memset(M + 0x20000, 'x', c.nonzero);
        // Filling the buffer with nonzero bytes makes sure the terminator found was written by
        // read_asciiz.
        std::memset(buf, 0x7F, sizeof buf);
        read_asciiz(0x2000, 0, buf);
        EXPECT_EQ(std::strlen(buf), c.want) << c.nonzero;
    }
    std::memset(M + 0x20000, 0, 0x10000);
    M[0x2FFFF] = 'a';
    M[0x20000] = 'b';
    read_asciiz(0x2000, 0xFFFF, buf);
    EXPECT_STREQ(buf, "ab");
}

TEST(flags_image, pack_and_unpack) {
    std::memset(&R, 0, sizeof R);
    EXPECT_EQ(flags_pack(), 0xF002);
    // 0x0FD5 with the fixed bits 0xF002 is 0xFFD7; without bit 8 that leaves 0xFED7.
    flags_unpack(0x0FD5);
    EXPECT_EQ(flags_pack(), 0xFED7);  // bit 8 (trap) dropped
    flags_unpack(0x0100);             // trap flag only: ignored
    EXPECT_EQ(flags_pack(), 0xF002);
    R.ax = 0x1234;
    // ah shares storage with the high half of ax, so the low byte 0x34 stays.
    R.ah = 0xAB;
    EXPECT_EQ(R.ax, 0xAB34);
}

}  // namespace
