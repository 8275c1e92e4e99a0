// Planar video memory: chained and unchained layouts, latches and write modes.
#include <gtest/gtest.h>

#include <cstring>

#include "vga/vga.h"

namespace {

// The four planes lie one after another, 65536 bytes each, so plane 2 index 0x10 is byte 0x20010.
// The index is not masked here: it has to stay below 65536 or it reaches into the next plane.
uint8_t& plane(int p, uint32_t i) { return vga_planes[p * 65536 + i]; }

struct vga_memory : ::testing::Test {
    // Zeroed registers mean unchained addressing and write mode 0. The two values set after that
    // open all four planes (0x0F) and let all eight bits through (0xFF), so a test sets just the
    // registers it is about. unchained_write_modes also calls this between its rows.
    void SetUp() override {
        std::memset(vga_planes, 0, sizeof vga_planes);
        std::memset(vga.latch, 0, sizeof vga.latch);
        std::memset(vga.seq, 0, sizeof vga.seq);
        std::memset(vga.gc, 0, sizeof vga.gc);
        vga.graphics = 1;
        vga.seq[2] = 0x0F;
        vga.gc[8] = 0xFF;
    }
    void TearDown() override { vga.graphics = 0; }
    // Latches are filled the way a program does it, by a read. The four bytes go to index 0xFFFF,
    // away from the indices the tests check. This needs unchained addressing: chained, address
    // 0xFFFF would read index 0x3FFF instead.
    void load_latches(uint8_t l0, uint8_t l1, uint8_t l2, uint8_t l3) {
        plane(0, 0xFFFF) = l0;
        plane(1, 0xFFFF) = l1;
        plane(2, 0xFFFF) = l2;
        plane(3, 0xFFFF) = l3;
        vga_read(0xFFFF);
    }
};

// Plane 2 holds 0 at 0x10, so a read that still loaded the latches would turn latch 2 from 0x5A
// into 0.
TEST_F(vga_memory, inert_without_graphics_mode) {
    vga.graphics = 0;
    vga.latch[2] = 0x5A;
    plane(0, 0x10) = 0x77;
    vga_write(0x10, 0x99);
    EXPECT_EQ(plane(0, 0x10), 0x77);
    EXPECT_EQ(vga_read(0x10), 0);
    EXPECT_EQ(vga.latch[2], 0x5A);
}

TEST_F(vga_memory, chained_layout_addresses_and_map_mask) {
    // Bit 3 of sequencer register 4 turns chaining on. The low two address bits then pick the
    // plane and the rest the index: 0x1235 gives plane 1 and 0x1235 >> 2 = 0x48D.
    vga.seq[4] = 0x08;
    vga_write(0x1235, 0xAA);
    EXPECT_EQ(plane(1, 0x48D), 0xAA);
    // 0x0D is 1101 in binary: plane 1 is closed, so 0xBB must not arrive. The map mask is the one
    // register that still counts in a chained write.
    vga.seq[2] = 0x0D;
    vga_write(0x1235, 0xBB);
    EXPECT_EQ(plane(1, 0x48D), 0xAA);
    // Set/reset, function, rotate and bit mask play no part in chained writes.
    vga.seq[2] = 0x0F;
    // These values would all change an unchained write: a bit mask of 0 alone would leave nothing
    // of the value 0x3C. Address 2 goes to plane 2, index 0.
    vga.gc[0] = 0x0F;
    vga.gc[1] = 0x0F;
    vga.gc[3] = 0x1B;
    vga.gc[8] = 0x00;
    vga.gc[5] = 2;
    vga_write(0x0002, 0x3C);
    EXPECT_EQ(plane(2, 0), 0x3C);
    // A chained read loads all four latches from the same index.
    plane(0, 0x48D) = 1;
    plane(3, 0x48D) = 4;
    EXPECT_EQ(vga_read(0x1235), 0xAA);
    EXPECT_EQ(vga.latch[0], 1);
    EXPECT_EQ(vga.latch[1], 0xAA);
    EXPECT_EQ(vga.latch[3], 4);
}

// One write with its registers, the latches before it and the byte wanted in each plane. rotate_fn
// is the whole register: the low three bits are the rotate count, and 0x08, 0x10 and 0x18 select
// AND, OR and XOR with the latch.
struct write_case {
    const char* what;
    uint8_t mode, set_reset, enable, rotate_fn, bit_mask, map_mask, value;
    uint8_t latches[4];
    uint8_t want[4];
};

TEST_F(vga_memory, unchained_write_modes) {
    // Two rows worked out. Bit mask 0x0F in mode 0 with set/reset on: plane 0 takes its low bits
    // from 0xFF and its high bits from latch 0xA0, giving 0xAF. Mode 3 with value 0xF0 and bit
    // mask 0x3C: the mask becomes 0x30, so planes 0 and 1 (colour bit 1) get 0x30, while planes 2
    // and 3 lose those bits from latch 0xFF, giving 0xCF.
    const write_case cases[] = {
        {"mode 0 plain replace", 0, 0, 0, 0x00, 0xFF, 0x0F, 0x5A, {1, 2, 3, 4}, {0x5A, 0x5A, 0x5A, 0x5A}},
        {"mode 0 set/reset on all planes",
         0,
         0x05,
         0x0F,
         0x00,
         0xFF,
         0x0F,
         0x5A,
         {0, 0, 0, 0},
         {0xFF, 0x00, 0xFF, 0x00}},
        {"mode 0 bit mask keeps latch bits",
         0,
         0x0F,
         0x0F,
         0x00,
         0x0F,
         0x0F,
         0,
         {0xA0, 0xB0, 0xC0, 0xD0},
         {0xAF, 0xBF, 0xCF, 0xDF}},
        {"mode 0 rotate 7 of 0x01 is 0x02", 0, 0, 0, 0x07, 0xFF, 0x0F, 0x01, {0, 0, 0, 0}, {0x02, 0x02, 0x02, 0x02}},
        {"mode 0 AND with latch", 0, 0, 0, 0x08, 0xFF, 0x0F, 0xF0, {0xFF, 0x3C, 0x0F, 0x00}, {0xF0, 0x30, 0x00, 0x00}},
        {"mode 0 OR with latch", 0, 0, 0, 0x10, 0xFF, 0x0F, 0x0F, {0xF0, 0x00, 0x11, 0x0F}, {0xFF, 0x0F, 0x1F, 0x0F}},
        {"mode 0 XOR with latch", 0, 0, 0, 0x18, 0xFF, 0x0F, 0xFF, {0xF0, 0x00, 0x11, 0xFF}, {0x0F, 0xFF, 0xEE, 0x00}},
        {"mode 0 map mask skips planes", 0, 0, 0, 0x00, 0xFF, 0x05, 0x77, {0, 0, 0, 0}, {0x77, 0xEE, 0x77, 0xEE}},
        {"mode 1 copies the latches",
         1,
         0x0F,
         0x0F,
         0x1B,
         0x00,
         0x0F,
         0x99,
         {0x11, 0x22, 0x33, 0x44},
         {0x11, 0x22, 0x33, 0x44}},
        {"mode 2 value bits as colour",
         2,
         0,
         0,
         0x03,
         0xFF,
         0x0F,
         0x05,
         {0x12, 0x12, 0x12, 0x12},
         {0xFF, 0x00, 0xFF, 0x00}},
        {"mode 2 under bit mask", 2, 0, 0, 0x00, 0xF0, 0x0F, 0x0A, {0x0F, 0x0F, 0x0F, 0x0F}, {0x0F, 0xFF, 0x0F, 0xFF}},
        {"mode 3 rotated value masks", 3, 0x0F, 0, 0x01, 0xFF, 0x0F, 0x01, {0, 0, 0, 0}, {0x80, 0x80, 0x80, 0x80}},
        {"mode 3 rotated value AND bit mask",
         3,
         0x03,
         0,
         0x00,
         0x3C,
         0x0F,
         0xF0,
         {0x00, 0x00, 0xFF, 0xFF},
         {0x30, 0x30, 0xCF, 0xCF}},
    };
    for (const auto& c : cases) {
        // The rows share one fixture, so the registers of the row before have to be reset first.
        SetUp();
        // 0xEE marks an untouched byte; the map mask row expects it to survive in planes 1 and 3.
        for (int p = 0; p < 4; p++) plane(p, 0x100) = 0xEE;
        // Loaded while the registers still hold the defaults, before the row's own values go in.
        load_latches(c.latches[0], c.latches[1], c.latches[2], c.latches[3]);
        vga.gc[5] = c.mode;
        vga.gc[0] = c.set_reset;
        vga.gc[1] = c.enable;
        vga.gc[3] = c.rotate_fn;
        vga.gc[8] = c.bit_mask;
        vga.seq[2] = c.map_mask;
        vga_write(0x100, c.value);
        for (int p = 0; p < 4; p++) EXPECT_EQ(plane(p, 0x100), c.want[p]) << c.what << " plane " << p;
        for (int p = 0; p < 4; p++)
            EXPECT_EQ(vga.latch[p], c.latches[p]) << c.what << ": a write never changes the latches";
    }
}

TEST_F(vga_memory, unchained_read_uses_read_map_select_low_bits) {
    // A different byte per plane shows which plane the read returned and that each latch came from
    // its own plane.
    for (int p = 0; p < 4; p++) plane(p, 0x4321) = uint8_t(0xC0 + p);
    vga.gc[4] = 0xFE;  // bits above 1 ignored: plane 2
    EXPECT_EQ(vga_read(0x4321), 0xC2);
    for (int p = 0; p < 4; p++) EXPECT_EQ(vga.latch[p], 0xC0 + p);
}

TEST_F(vga_memory, mode1_copy_after_read_is_independent_of_value_and_bit_mask) {
    for (int p = 0; p < 4; p++) plane(p, 0x10) = uint8_t(p * 3 + 1);
    // The result is dropped; the read is there to load the latches with 1, 4, 7 and 10, which the
    // mode 1 write then puts down at 0x20.
    vga_read(0x10);
    vga.gc[5] = 1;
    vga.gc[8] = 0x00;
    vga_write(0x20, 0xFF);
    for (int p = 0; p < 4; p++) EXPECT_EQ(plane(p, 0x20), p * 3 + 1);
}

}  // namespace
