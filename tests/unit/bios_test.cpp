// BIOS services behind the vector stubs.
#include <algorithm>
#include <vector>

#include "tests/unit/services_fixture.h"
#include "tests/unit/run_end.h"
#include "vga/vga.h"

namespace {

using namespace services_test;

// Each test starts on a reset machine in text mode 3 with the DAC all zero, so a nonzero palette
// byte was put there by the test itself. The zeroing comes after the mode set because a mode set
// can load a palette of its own, as mode 13h does.
struct bios : ::testing::Test {
    void SetUp() override {
        reset_machine();
        vga_set_mode(3);
        std::memset(vga.dac, 0, sizeof vga.dac);
    }
    void TearDown() override { vga_set_mode(3); }
    // The tick counter is four bytes at 0x46C, low byte first. Going through M byte by byte keeps
    // both helpers independent of the host's byte order.
    void ticks(uint32_t t) {
        for (int i = 0; i < 4; i++) M[0x46C + i] = uint8_t(t >> (8 * i));
    }
    // Only the top byte needs the cast: shifted left by 24 as an int, a value of 0x80 or more
    // would not fit.
    uint32_t ticks() { return M[0x46C] | M[0x46D] << 8 | M[0x46E] << 16 | uint32_t(M[0x46F]) << 24; }
};

TEST_F(bios, timer_tick_counts_and_wraps_at_midnight) {
    bios_int(8);
    EXPECT_EQ(ticks(), 1u);
    // Two ticks before the wrap. A day has 0x1800B0 ticks, so 0x1800AF is the last value; the tick
    // after it gives 0 and sets the midnight byte at 0x470.
    ticks(0x1800AE);
    bios_int(8);
    EXPECT_EQ(ticks(), 0x1800AFu);
    EXPECT_EQ(M[0x470], 0);
    bios_int(8);
    EXPECT_EQ(ticks(), 0u);
    EXPECT_EQ(M[0x470], 1);
    R.ah = 0x00;
    bios_int(0x1A);
    EXPECT_EQ(R.al, 1);
    EXPECT_EQ(R.cx, 0);
    EXPECT_EQ(R.dx, 0);
    // Reading the clock hands over the midnight byte in AL and clears it, so the second read gets
    // 0. AH is still 0 from the first call.
    bios_int(0x1A);
    EXPECT_EQ(R.al, 0);
}

TEST_F(bios, clock_read_for_every_function) {
    ticks(0x00123456);
    M[0x470] = 1;
    R.ax = 0x0100;  // "set time" is read like function 0
    R.bx = 0x7777;
    R.cf = 1;
    bios_int(0x1A);
    EXPECT_EQ(R.ax, 0x0101);
    // CX takes the high word of the count and DX the low one: 0x00123456 comes back as 0x0012 and
    // 0x3456.
    EXPECT_EQ(R.cx, 0x0012);
    EXPECT_EQ(R.dx, 0x3456);
    EXPECT_EQ(R.bx, 0x7777);
    EXPECT_EQ(R.cf, 1);
    EXPECT_EQ(M[0x470], 0);
    EXPECT_EQ(ticks(), 0x00123456u);
}

TEST_F(bios, set_mode_drops_bit_7_and_mode_query) {
    R.ax = 0x0093;
    bios_int(0x10);
    EXPECT_EQ(vga_is_graphics(), 1);
    EXPECT_EQ(M[0x449], 0x13);
    uint8_t rgb[3];
    vga_get_dac(255, rgb);
    EXPECT_EQ(rgb[0], 63);  // the default grey ramp
    R.ax = 0x0F00;
    // BX goes in as 0x1234 to show that only BH, the page, is written: it becomes 0 and BL keeps
    // 0x34.
    R.bx = 0x1234;
    bios_int(0x10);
    EXPECT_EQ(R.ax, 0x5013);
    EXPECT_EQ(R.bh, 0);
    EXPECT_EQ(R.bl, 0x34);
    R.ax = 0x0003;
    bios_int(0x10);
    EXPECT_EQ(vga_is_graphics(), 0);
    EXPECT_EQ(M[0x449], 0x03);
}

TEST_F(bios, video_queries) {
    // The call's AX and BX, then all four registers as expected afterwards. CX and DX go in as
    // 0x9999 and 0x8888, so a row that expects these values says the call left them alone.
    struct row {
        uint16_t ax, bx;
        uint16_t ax_out, bx_out, cx_out, dx_out;
    };
    const row rows[] = {
        {0x0300, 0x0100, 0x0300, 0x0100, 0x0607, 0x0000},
        {0x0800, 0x0000, 0x0720, 0x0000, 0x9999, 0x8888},
        {0x1130, 0x0000, 0x1130, 0x0000, 0x0010, 0x8818},
        {0x1131, 0x0000, 0x1131, 0x0000, 0x9999, 0x8888},  // other AL: nothing
        {0x1200, 0x0010, 0x1200, 0x0003, 0x0000, 0x8888},
        {0x1200, 0x0020, 0x1200, 0x0020, 0x9999, 0x8888},  // other BL: nothing
        {0x1A00, 0x5555, 0x1A1A, 0x0008, 0x9999, 0x8888},
        {0x1A01, 0x5555, 0x1A1A, 0x0008, 0x9999, 0x8888},
        {0x0E41, 0x0000, 0x0E41, 0x0000, 0x9999, 0x8888},  // unlisted: nothing
        {0x1B00, 0x0000, 0x1B00, 0x0000, 0x9999, 0x8888},  // above 1Ah: nothing
        {0x1011, 0x0000, 0x1011, 0x0000, 0x9999, 0x8888},  // palette AL not listed
    };
    for (const row& r : rows) {
        // All registers are loaded anew for each row, so no row depends on the one before. For
        // 0x1130 only DL changes within DX: 0x8888 becomes 0x8818, and 0x18 is 24, the number of
        // rows less one.
        R.ax = r.ax;
        R.bx = r.bx;
        R.cx = 0x9999;
        R.dx = 0x8888;
        R.bp = 0x4444;
        R.cf = 1;
        bios_int(0x10);
        EXPECT_EQ(R.ax, r.ax_out) << std::hex << r.ax;
        EXPECT_EQ(R.bx, r.bx_out) << std::hex << r.ax;
        EXPECT_EQ(R.cx, r.cx_out) << std::hex << r.ax;
        EXPECT_EQ(R.dx, r.dx_out) << std::hex << r.ax;
        EXPECT_EQ(R.bp, 0x4444);
        EXPECT_EQ(R.cf, 1);  // no BIOS function clears cf
    }
}

TEST_F(bios, palette_functions) {
    // Sets the one DAC entry in BX from DH, CH and CL as red, green and blue. The mask to 6 bits
    // turns 0x7F into 0x3F and 0x40 into 0, not into the maximum.
    R.ax = 0x1010;
    R.bx = 0x0007;
    R.dh = 0x7F;  // 6 bits kept
    R.ch = 0x20;
    R.cl = 0x40;
    bios_int(0x10);
    uint8_t rgb[3];
    vga_get_dac(7, rgb);
    EXPECT_EQ(rgb[0], 0x3F);
    EXPECT_EQ(rgb[1], 0x20);
    EXPECT_EQ(rgb[2], 0x00);

    // A block from BL = 0xFF wraps to entry 0; the table wraps at the segment end.
    const uint8_t table[6] = {1, 2, 3, 4, 5, 6};
    // The cast wraps the offset: 1, 2, 3 land at 0xFFFD to 0xFFFF and 4, 5, 6 at 0 to 2 of the
    // same segment.
    for (int i = 0; i < 6; i++) wb(0x4000, uint16_t(0xFFFD + i), table[i]);
    R.ax = 0x1012;
    R.bx = 0x00FF;
    R.cx = 2;
    R.es = 0x4000;
    R.dx = 0xFFFD;
    bios_int(0x10);
    EXPECT_EQ(vga.dac[3 * 255], 1);
    EXPECT_EQ(vga.dac[3 * 255 + 2], 3);
    EXPECT_EQ(vga.dac[0], 4);
    EXPECT_EQ(vga.dac[2], 6);
    // Entry 1 is still black, so exactly CX = 2 entries were written.
    EXPECT_EQ(vga.dac[3], 0);

    // Reads back three entries from 255 on, with the same wrap: 255, 0 and then 1, which was never
    // set and gives the three zeros.
    R.ax = 0x1017;
    R.bx = 0x00FF;
    R.cx = 3;
    R.es = 0x5000;
    R.dx = 0x0100;
    bios_int(0x10);
    const uint8_t want[9] = {1, 2, 3, 4, 5, 6, 0, 0, 0};
    for (int i = 0; i < 9; i++) EXPECT_EQ(rb(0x5000, uint16_t(0x100 + i)), want[i]) << i;

    // CX = 0 touches nothing.
    wb(0x5000, 0x200, 0xAA);
    R.ax = 0x1017;
    R.cx = 0;
    R.dx = 0x200;
    bios_int(0x10);
    EXPECT_EQ(rb(0x5000, 0x200), 0xAA);
    // ES:DX still points at the 0xAA byte and CX is still 0. Had one entry been loaded, the red of
    // entry 1 would now be 0x2A, the low 6 bits of 0xAA.
    R.ax = 0x1012;
    R.bx = 0x0001;
    bios_int(0x10);
    EXPECT_EQ(vga.dac[3], 0);
}

// A palette table in the VGA window: its entries are read red, green, blue in
// that order, so the latches end up holding what the blue byte's read loaded.
TEST_F(bios, palette_block_reads_each_entry_in_order) {
    // In this chained mode the low two bits of an offset pick the plane. The three reads therefore
    // give 0x13, 0x20 and 0x21, all below 0x40 so that the 6-bit mask leaves them whole.
    vga_set_mode(0x13);
    for (int p = 0; p < 4; p++) {
        vga_planes[p * 65536 + 0x40] = uint8_t(0x10 + p);  // offset 0x103 reads index 0x40 (plane 3)
        vga_planes[p * 65536 + 0x41] = uint8_t(0x20 + p);  // 0x104 and 0x105 read index 0x41
    }
    R.ax = 0x1012;
    R.bx = 0x0005;
    R.cx = 1;
    R.es = 0xA000;
    R.dx = 0x0103;
    bios_int(0x10);
    EXPECT_EQ(vga.dac[15], 0x13);
    EXPECT_EQ(vga.dac[16], 0x20);
    EXPECT_EQ(vga.dac[17], 0x21);
    // Each read loads the latches from all four planes at its index. Reading blue first would
    // leave the 0x10 values of index 0x40 here.
    for (int p = 0; p < 4; p++) EXPECT_EQ(vga.latch[p], 0x20 + p) << "plane " << p;
}

TEST_F(bios, keyboard_joystick_equipment_memory) {
    struct row {
        uint8_t n;
        uint16_t ax;
        uint8_t zf_in;
        uint16_t ax_out;
        uint8_t cf_out, zf_out;
    };
    const row rows[] = {
        {0x16, 0x0000, 0, 0x0000, 0, 0},                                   // read key: nothing, at once
        {0x16, 0x1000, 0, 0x0000, 0, 0}, {0x16, 0x0100, 0, 0x0100, 0, 1},  // key waiting? no
        {0x16, 0x1100, 0, 0x1100, 0, 1}, {0x16, 0x02FF, 1, 0x0200, 0, 1},  // shift state: none
        {0x16, 0x0555, 0, 0x0555, 0, 0},                                   // other: nothing
        {0x15, 0x8400, 0, 0x0000, 1, 0},                                   // joystick: none
        {0x15, 0x8800, 0, 0x8600, 1, 0},                                   // other: unsupported
        {0x11, 0x0000, 0, 0x0021, 0, 0}, {0x12, 0x0000, 0, 0x0280, 0, 0},
    };
    // CF starts at 0, so a 1 afterwards was set by the call. ZF starts as the row says; the shift
    // state row starts with 1 to show that it is kept.
    for (const row& r : rows) {
        R.ax = r.ax;
        R.bx = R.cx = R.dx = 0x5555;
        R.cf = 0;
        R.zf = r.zf_in;
        bios_int(r.n);
        SCOPED_TRACE(testing::Message() << std::hex << int(r.n) << " " << r.ax);
        EXPECT_EQ(R.ax, r.ax_out);
        EXPECT_EQ(R.cf, r.cf_out);
        EXPECT_EQ(R.zf, r.zf_out);
        // Only the joystick call may write BX, CX and DX: without a joystick it clears them
        // together with AX.
        uint16_t others = r.n == 0x15 && r.ax == 0x8400 ? 0 : 0x5555;
        EXPECT_EQ(R.bx, others);
        EXPECT_EQ(R.cx, others);
        EXPECT_EQ(R.dx, others);
    }
}

TEST_F(bios, vectors_without_service_change_nothing) {
    // Covers the vector table and the BIOS data area with a pattern in which neighbouring bytes
    // differ, so a stray write is likely to show.
    for (int i = 0; i < 0x500; i++) M[i] = uint8_t(i * 13);
    for (uint8_t n : {0x00, 0x09, 0x1C, 0x23, 0x2F, 0x33, 0x34, 0x38, 0x3D, 0x67, 0x80, 0xFF}) {
        std::memset(&R, 0x5A, sizeof R);
        // The flags are set to 1 after the fill, since 0x5A is no flag value.
        R.cf = R.zf = R.sf = R.of = R.pf = R.af = R.df = R.if_ = 1;
        machine_regs before = R;
        std::vector<uint8_t> low(M, M + 0x500);
        // AX is cleared in both copies, because before was taken while AX still held 0x5A5A.
        R.ax = before.ax = 0;  // a mouse reset stays 0: no driver
        bios_int(n);
        EXPECT_EQ(std::memcmp(&R, &before, sizeof R), 0) << std::hex << int(n);
        EXPECT_TRUE(std::equal(low.begin(), low.end(), M)) << std::hex << int(n);
    }
}

TEST_F(bios, int21_goes_to_dos) {
    // The DOS version call answers with the major number in AL and the minor in AH, so 0x0005 is
    // version 5.0. It also clears CF, which the int 10h functions leave set.
    R.ax = 0x3000;
    R.cf = 1;
    bios_int(0x21);
    EXPECT_EQ(R.ax, 0x0005);
    EXPECT_EQ(R.cf, 0);
}

TEST(bios_exit, int20_ends_the_program_with_status_0) {
    run_end e = run_end_of([] {
        // Through int 21h this AX would end the program with status 5; int 20h ignores it and ends
        // with 0.
        R.ax = 0x4C05;
        bios_int(0x20);
    });
    EXPECT_EQ(e.stop, machine_stop_exit);
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(e.err, "");
}

}  // namespace
