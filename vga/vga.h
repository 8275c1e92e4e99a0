// VGA emulation: planar video memory with latches, and its register state.
#pragma once
#include <cstdint>

#include "core/machine.h"

// Video memory: four 64 KiB planes in one array, plane p at p * 65536.
extern uint8_t vga_planes[4 * 65536];

// Register indices and the bits of them that the emulation honours.
constexpr int seq_map_mask = 2;  // bits 0-3: planes a CPU write reaches
constexpr int seq_memory_mode = 4;
constexpr uint8_t seq_chain4 = 0x08;  // memory mode: address bits 0-1 select the plane
constexpr int gc_set_reset = 0;
constexpr int gc_enable_set_reset = 1;
constexpr int gc_data_rotate = 3;  // bits 0-2 rotate count, bits 3-4 function
constexpr uint8_t gc_rotate_count = 0x07;
constexpr int gc_function_shift = 3;  // 0 replace, 1 AND, 2 OR, 3 XOR with the latch
constexpr int gc_read_map = 4;        // bits 0-1: the plane a CPU read returns
constexpr int gc_mode = 5;
constexpr uint8_t gc_write_mode = 0x03;
constexpr int gc_misc = 6;
constexpr int gc_bit_mask = 8;
constexpr int gc_registers = 9;
constexpr int crtc_max_scan_line = 0x09;
constexpr int crtc_start_high = 0x0C;  // display start address, high then low byte
constexpr int crtc_start_low = 0x0D;
constexpr int crtc_offset = 0x13;  // words per scan line
constexpr int crtc_underline = 0x14;
constexpr int crtc_mode_control = 0x17;
constexpr int attr_h_pan = 0x13;  // bits 0-1: pixels of horizontal panning in mode 13h

// CPU access to the graphics window; offset is linear - 0xA0000 (0..0xFFFF).
void vga_write(uint32_t offset, uint8_t value);
uint8_t vga_read(uint32_t offset);

// The next moment from `now` on at which the input status register's (3DAh)
// retrace bit can read differently: the busy-wait throttle sleeps no further
// than that.
double vga_status_next_change(double now);
constexpr double vga_period_ms = 14.26818480152955;  // 1000 / 70.086 Hz

int vga_port_in(uint16_t port);  // low byte is the value; -1 for ports without a register
void vga_port_out(uint16_t port, uint8_t value);
void vga_register_ports();  // the whole range 0x3C0-0x3DF, and the retrace's timing_event
void vga_set_dac(int index, uint8_t r, uint8_t g, uint8_t b);
void vga_get_dac(int index, uint8_t out[3]);

// The colour text page at B8000h is plain memory (M). Which of its 2000
// character cells the program wrote since the last mode set is kept beside it,
// so that the text left on the page can be shown at the end (dos/bios.h).
constexpr uint32_t text_page = 0xB8000;
constexpr uint32_t text_cells = 80 * 25;

// The VGA's registers, palette, latches, retrace and text-page bookkeeping
// (everything of it but the planes).
STATE_LAYOUT_BEGIN
struct vga_regs {
    int64_t vr_frame;       // the display period of the last status read
    uint32_t status_reads;  // reads of the input status register (3DAh) so far
    int32_t graphics;       // 1 while mode 13h is set; the window is inert while 0
    int32_t flipped;        // set by a display start-address write, cleared by the presenter
    int32_t vr_pending;     // the period's retrace not yet reported
    int32_t retrace_toggle;
    uint8_t latch[4];
    uint8_t seq[8];            // sequencer registers
    uint8_t gc[gc_registers];  // graphics-controller registers
    uint8_t seq_idx, gc_idx, crtc_idx, attr_idx, attr_ff;
    uint8_t crtc[32];
    uint8_t attr[32];
    uint8_t dac[768];  // 256 entries of red, green, blue, 6 bits each
    uint8_t dac_widx, dac_wcomp, dac_ridx, dac_rcomp;
    uint8_t text_written[text_cells];  // the text page's cells written since the last mode set
    uint8_t spare[6];                  // 0
};
STATE_LAYOUT_END
extern vga_regs vga;
// Whether a saved vga_regs indexes within its tables (attribute index, palette
// components).
int vga_state_valid(const void* saved);

inline void vga_note_text_write(uint32_t linear_address) {
    uint32_t o = linear_address - text_page;
    if (o < 2 * text_cells && !(o & 1)) vga.text_written[o >> 1] = 1;  // a character, not an attribute
}

// Mode set and the 320x200 output picture (0xFFRRGGBB, 320 words per row).
extern uint32_t vga_frame[64000];
void vga_set_mode(int mode);
void vga_render(uint32_t* dst);
int vga_is_graphics();
