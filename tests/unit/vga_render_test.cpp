// Mode set and the output picture, and the VGA register ports' index rules:
// each case sets up the adapter and checks pixels of vga_render's picture.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "core/machine.h"
#include "dos/ports.h"
#include "vga/vga.h"

namespace {

// 320 x 200 pixels, row after row, as 0xAARRGGBB.
uint32_t pic[64000];

// The index is cut to 16 bits, so one that runs past the end of a plane wraps to its start and
// does not enter the next plane.
uint8_t& plane(int p, uint32_t i) { return vga_planes[p * 65536 + (i & 0xFFFF)]; }

// Sets one palette entry the way a program does: the index to 0x3C8, then red, green and blue as
// 6-bit values to 0x3C9. The third write moves the index on to the next entry.
void dac_entry(int i, uint8_t r, uint8_t g, uint8_t b) {
    port_out(0x3C8, uint8_t(i));
    port_out(0x3C9, r);
    port_out(0x3C9, g);
    port_out(0x3C9, b);
}

struct vga_state : ::testing::Test {
    // Setting mode 3 leaves the planes and the palette as they were, which
    // mode_13h_registers_and_other_modes checks, so both are cleared by hand. The attribute
    // flip-flop at 0 means that the next write to 0x3C0 is an index.
    void SetUp() override {
        vga_set_mode(3);
        std::memset(vga_planes, 0, sizeof vga_planes);
        std::memset(vga.attr, 0, sizeof vga.attr);
        std::memset(vga.dac, 0, sizeof vga.dac);
        vga.attr_ff = 0;
        vga.flipped = 0;
    }
    // The adapter is global, so it goes back to the same state for whatever test runs next.
    void TearDown() override { SetUp(); }
};

struct pixel {
    int x, y;
    uint32_t colour;
};

struct render_case {
    const char* name;
    std::function<void()> setup;
    std::vector<pixel> pixels;  // empty: every pixel opaque black
};

TEST_F(vga_state, render_table) {
    // The setups run on the state SetUp leaves, with no graphics mode and a black palette; rows
    // that want a picture set mode 13h themselves.
    const render_case cases[] = {
        {"before any mode set",
         [] {
             // Entry 7 is white, so the row fails if planes are drawn without a graphics mode.
             plane(0, 0) = 7;
             dac_entry(7, 63, 63, 63);
         },
         {}},
        {"mode 3 blacks the picture",
         [] {
             vga_set_mode(0x13);
             wb(0xA000, 0, 255);
             vga_set_mode(3);
         },
         {}},
        {"mode 13h starts cleared",
         [] {
             // Written before the mode set: mode 13h has to clear the planes, or pixel 402 would
             // show.
             plane(2, 100) = 9;
             vga_set_mode(0x13);
         },
         {}},
        {"default grey ramp",
         [] {
             // The default ramp rises by one 6-bit step every four entries: 4 and 7 both give 1,
             // widened to 0x04, 8 gives 2, widened to 0x08, and 255 gives 63, widened to 0xFF.
             vga_set_mode(0x13);
             wb(0xA000, 0, 4);
             wb(0xA000, 1, 7);
             wb(0xA000, 2, 8);
             wb(0xA000, 319, 255);
         },
         {{0, 0, 0xFF040404}, {1, 0, 0xFF040404}, {2, 0, 0xFF080808}, {319, 0, 0xFFFFFFFF}, {3, 0, 0xFF000000}}},
        {"6-bit components widen with their top bits",
         [] {
             // A component v widens to (v << 2) | (v >> 4): 32 becomes 128 + 2 = 0x82 and 63
             // becomes 255, so full brightness is reached.
             vga_set_mode(0x13);
             wb(0xA000, 320 * 199 + 5, 1);
             dac_entry(1, 32, 63, 0);
         },
         {{5, 199, 0xFF82FF00}}},
        {"start address 0x3E80 shows the second page",
         [] {
             // One page takes 64000 / 4 = 16000 = 0x3E80 bytes in each plane, so the next page
             // starts there. A row is 80 bytes per plane.
             vga_set_mode(0x13);
             vga.crtc[0x0C] = 0x3E;
             vga.crtc[0x0D] = 0x80;
             plane(1, 0x3E80) = 2;               // x = 1, row 0
             plane(3, 0x3E80 + 80 * 2 + 1) = 3;  // x = 7, row 2
             plane(0, 0) = 4;                    // the first page: not shown
             dac_entry(2, 63, 0, 0);
             dac_entry(3, 0, 63, 0);
             dac_entry(4, 0, 0, 63);
         },
         {{1, 0, 0xFFFF0000}, {7, 2, 0xFF00FF00}, {0, 0, 0xFF000000}}},
        {"a row wraps at the end of a plane",
         [] {
             // From start address 0xFFF0 there are 16 bytes left in each plane, or 64 pixels. x =
             // 63 is the last byte of plane 3, and x = 64 comes from index 0 of plane 0.
             vga_set_mode(0x13);
             vga.crtc[0x0C] = 0xFF;
             vga.crtc[0x0D] = 0xF0;
             plane(0, 0) = 5;
             plane(3, 0xFFFF) = 6;
             dac_entry(5, 0, 0, 63);
             dac_entry(6, 63, 63, 0);
         },
         {{64, 0, 0xFF0000FF}, {63, 0, 0xFFFFFF00}, {0, 0, 0xFF000000}}},
        {"panning 1 moves the picture one pixel left",
         [] {
             // 0x05 & 3 is a pan of 1, so pixel 1 appears at x = 0 and pixel 4 at x = 3.
             vga_set_mode(0x13);
             wb(0xA000, 1, 7);
             wb(0xA000, 4, 9);
             vga.attr[0x13] = 0x05;  // only bits 0-1 count
             dac_entry(7, 63, 0, 0);
             dac_entry(9, 0, 63, 0);
         },
         {{0, 0, 0xFFFF0000}, {3, 0, 0xFF00FF00}, {1, 0, 0xFF000000}}},
        {"offset 0 repeats the first row",
         [] {
             // The offset register is the step from row to row. At 0 all rows read the same bytes,
             // so the 2 written into row 1 never shows.
             vga_set_mode(0x13);
             vga.crtc[0x13] = 0;
             wb(0xA000, 10, 1);
             wb(0xA000, 320 + 10, 2);
             dac_entry(1, 63, 0, 0);
         },
         {{10, 0, 0xFFFF0000}, {10, 1, 0xFFFF0000}, {10, 199, 0xFFFF0000}}},
    };
    for (const render_case& c : cases) {
        SetUp();
        c.setup();
        vga_render(pic);
        // ASSERT stops at the first wrong pixel; with EXPECT a broken row could report 64000
        // failures.
        if (c.pixels.empty()) {
            for (int i = 0; i < 64000; i++) ASSERT_EQ(pic[i], 0xFF000000u) << c.name << " at " << i;
        }
        for (const pixel& p : c.pixels)
            EXPECT_EQ(pic[320 * p.y + p.x], p.colour) << c.name << " at " << p.x << "," << p.y;
    }
}

TEST_F(vga_state, mode_13h_registers_and_other_modes) {
    // Filled with 0x55 so that a register expected to be 0 must really have been written by the
    // mode set.
    std::memset(vga.seq, 0x55, sizeof vga.seq);
    std::memset(vga.gc, 0x55, sizeof vga.gc);
    std::memset(vga.crtc, 0x55, sizeof vga.crtc);
    vga_set_mode(0x13);
    for (int i = 0; i < 8; i++) EXPECT_EQ(vga.seq[i], i == 2 ? 0x0F : i == 4 ? 0x0E : 0) << "seq " << i;
    for (int i = 0; i < 9; i++) EXPECT_EQ(vga.gc[i], i == 5 ? 0x40 : i == 6 ? 0x05 : i == 8 ? 0xFF : 0) << "gc " << i;
    for (int i = 0; i < 32; i++) {
        int want = i == 0x09 ? 0x41 : i == 0x13 ? 0x28 : i == 0x14 ? 0x40 : i == 0x17 ? 0xA3 : 0;
        EXPECT_EQ(vga.crtc[i], want) << "crtc " << i;
    }
    EXPECT_EQ(vga_is_graphics(), 1);
    // Neither 0x12 nor 3 counts as graphics here. Both clear the sequencer and CRTC registers but
    // leave the planes and the palette alone.
    for (int mode : {0x12, 0x03}) {
        vga_set_mode(0x13);
        plane(1, 77) = 0x33;
        dac_entry(200, 1, 2, 3);
        vga_set_mode(mode);
        EXPECT_EQ(vga_is_graphics(), 0) << mode;
        EXPECT_EQ(plane(1, 77), 0x33) << mode;
        // The palette holds three bytes per entry, so entry 200 starts at 600: red there, blue at
        // 602.
        EXPECT_EQ(vga.dac[600], 1) << mode;
        EXPECT_EQ(vga.dac[602], 3) << mode;
        for (int i = 0; i < 8; i++) EXPECT_EQ(vga.seq[i], 0) << mode;
        for (int i = 0; i < 32; i++) EXPECT_EQ(vga.crtc[i], 0) << mode;
    }
}

TEST_F(vga_state, register_indices) {
    // Graphics-controller indices from 9 up hold nothing.
    port_out(0x3CE, 9);
    port_out(0x3CF, 0x77);
    EXPECT_EQ(port_in(0x3CF), 0);
    port_out(0x3CE, 8);
    port_out(0x3CF, 0x12);
    EXPECT_EQ(vga.gc[8], 0x12);
    // Sequencer indices use three bits: 0x0A is the map mask.
    port_out(0x3C4, 0x0A);
    port_out(0x3C5, 0x03);
    EXPECT_EQ(vga.seq[2], 0x03);
    // CRTC indices use five bits: 0x2D is the start address low byte and
    // flips the page; 0x0E does not.
    port_out(0x3D4, 0x0E);
    port_out(0x3D5, 0x44);
    EXPECT_EQ(vga.flipped, 0);
    // A 16-bit write sends the low byte, 0x2D, to the index port and the high byte, 0x99, to the
    // data port after it. 0x2D & 0x1F is 0x0D.
    port_out16(0x3D4, 0x992D);
    EXPECT_EQ(vga.crtc[0x0D], 0x99);
    EXPECT_EQ(vga.flipped, 1);
}

TEST_F(vga_state, palette_indices) {
    dac_entry(255, 1, 2, 3);
    port_out(0x3C9, 4);  // the write index has wrapped to entry 0
    EXPECT_EQ(vga.dac[0], 4);
    // A new write index starts again at red, although the 4 just written left entry 0 unfinished.
    port_out(0x3C8, 10);
    port_out(0x3C7, 255);  // reading does not move the write index
    EXPECT_EQ(port_in(0x3C9), 1);
    EXPECT_EQ(port_in(0x3C9), 2);
    EXPECT_EQ(port_in(0x3C9), 3);
    EXPECT_EQ(port_in(0x3C9), 4);  // entry 0 next
    // Four components have been read by now, but the write side keeps its own place: the 5 lands
    // in the red of entry 10, at 10 * 3 = 30. One component does not finish the entry, so the
    // index still reads 10.
    port_out(0x3C9, 5);
    EXPECT_EQ(vga.dac[30], 5);
    EXPECT_EQ(port_in(0x3C8), 10);
}

TEST_F(vga_state, status_read_resets_the_attribute_flip_flop) {
    port_out(0x3C0, 0x13);  // index; the next write would be the data
    // Reading 0x3DA makes the next write to 0x3C0 an index. Without it the second 0x13 would be
    // stored as data and 0x02 taken as the index.
    port_in(0x3DA);
    port_out(0x3C0, 0x13);  // an index again
    port_out(0x3C0, 0x02);  // data: panning 2
    EXPECT_EQ(vga.attr[0x13], 0x02);
    EXPECT_EQ(vga.attr_idx, 0x13);
}

}  // namespace
