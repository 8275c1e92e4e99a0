// VGA register ports, the palette, the retrace status, mode set and rendering.
#include <cstddef>
#include <cstring>

#include "dos/ports.h"
#include "dos/timing.h"
#include "vga/vga.h"

// Port accesses act on the shared vga block, mostly as an index write followed by a data access on
// the neighbouring port, while the palette port advances by itself. Status reads also move the
// retrace bookkeeping that vga_status_next_change inspects without altering it. vga_set_mode sets
// the starting registers, and vga_render turns planes, palette and start address into pixels.
vga_regs vga;
uint32_t vga_frame[64000];

static constexpr double retrace_window_ms = 1.0;

// Input status 1: bit 3 vertical retrace, bit 0 display disabled. Every display
// period reports retrace on its first read, however seldom the program polls.
static int input_status() {
    // A status read resets the flip-flop, so the next write to 0x3C0 is taken as an index.
    vga.attr_ff = 0;
    vga.status_reads++;
    double t = now_ms();
    int64_t n = int64_t(t / vga_period_ms);
    double ph = t - double(n) * vga_period_ms;
    int tog = vga.retrace_toggle ^ 1;
    if (n != vga.vr_frame) {
        vga.vr_frame = n;
        vga.vr_pending = 1;
    }
    int result;
    if (vga.vr_pending) {
        // A read inside the window leaves the retrace pending, so the first read after the window
        // still reports 9. A first poll 5 ms into a period also gets 9 once; later reads take the
        // branch below.
        if (ph >= retrace_window_ms) vga.vr_pending = 0;
        result = 9;
    } else {
        // Outside the window bit 3 is clear and bit 0 flips from read to read, so a loop waiting
        // for either level of it ends.
        result = ph < retrace_window_ms ? 9 : (tog & 1);
    }
    vga.retrace_toggle = tog;
    return result;
}

double vga_status_next_change(double now) {
    int64_t n = int64_t(now / vga_period_ms);
    if (n != vga.vr_frame) return now;  // a period began since the last read: the next read starts its retrace
    double start = double(n) * vga_period_ms;
    if (now - start < retrace_window_ms) return start + retrace_window_ms;
    if (vga.vr_pending && n == vga.vr_frame) return now;  // the next read ends the retrace it still reports
    return start + vga_period_ms;
}

int vga_port_in(uint16_t port) {
    switch (port) {
    case 0x3C4: return vga.seq_idx;
    case 0x3C5: return vga.seq[vga.seq_idx & 7];
    case 0x3C7: return 3;
    case 0x3C8: return vga.dac_widx;
    case 0x3C9: {
        int v = vga.dac[3 * vga.dac_ridx + vga.dac_rcomp];
        if (vga.dac_rcomp == 2) {
            vga.dac_rcomp = 0;
            // The entry wraps from 255 to 0, which keeps the highest index at 3 * 255 + 2 = 767,
            // the last byte of dac.
            vga.dac_ridx = uint8_t(vga.dac_ridx + 1);
        } else {
            vga.dac_rcomp++;
        }
        return v;
    }
    case 0x3CE: return vga.gc_idx;
    case 0x3CF: return vga.gc_idx < gc_registers ? vga.gc[vga.gc_idx] : 0;
    case 0x3D4: return vga.crtc_idx;
    case 0x3D5: return vga.crtc[vga.crtc_idx & 0x1F];
    case 0x3DA: return input_status();
    default: return -1;
    }
}

void vga_port_out(uint16_t port, uint8_t value) {
    switch (port) {
    case 0x3C0:
        // Writes alternate between index and data. attr_idx is masked when stored, not here, so it
        // must stay at or below 0x1F.
        if (vga.attr_ff) vga.attr[vga.attr_idx] = value;
        else vga.attr_idx = value & 0x1F;
        vga.attr_ff ^= 1;
        break;
    case 0x3C4: vga.seq_idx = value; break;
    case 0x3C5: vga.seq[vga.seq_idx & 7] = value; break;
    case 0x3C7:
        vga.dac_ridx = value;
        vga.dac_rcomp = 0;
        break;
    case 0x3C8:
        vga.dac_widx = value;
        vga.dac_wcomp = 0;
        break;
    case 0x3C9:
        vga.dac[3 * vga.dac_widx + vga.dac_wcomp] = value & 0x3F;
        if (vga.dac_wcomp == 2) {
            vga.dac_wcomp = 0;
            vga.dac_widx = uint8_t(vga.dac_widx + 1);
        } else {
            vga.dac_wcomp++;
        }
        break;
    case 0x3CE: vga.gc_idx = value; break;
    case 0x3CF:
        if (vga.gc_idx < gc_registers) vga.gc[vga.gc_idx] = value;
        break;
    case 0x3D4: vga.crtc_idx = value; break;
    case 0x3D5:
        vga.crtc[vga.crtc_idx & 0x1F] = value;
        if ((vga.crtc_idx & 0x1E) == crtc_start_high) vga.flipped = 1;  // either byte of the start address
        break;
    default: break;
    }
}

void vga_register_ports() {
    port_register(0x3C0, 0x3DF, {vga_port_in, vga_port_out});
    // A wait for the retrace ends by the next change of the retrace bit.
    timing_event_register({vga_status_next_change, nullptr});
}

int vga_state_valid(const void* saved) {
    const uint8_t* b = static_cast<const uint8_t*>(saved);
    // Only these three are used as indexes without a mask or range check; the palette entry
    // numbers are bytes and fit the 256 entries.
    return b[offsetof(vga_regs, attr_idx)] <= 0x1F && b[offsetof(vga_regs, dac_wcomp)] < 3 &&
           b[offsetof(vga_regs, dac_rcomp)] < 3;
}

void vga_set_dac(int index, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t* e = vga.dac + 3 * (index & 0xFF);
    e[0] = r & 0x3F;
    e[1] = g & 0x3F;
    e[2] = b & 0x3F;
}

void vga_get_dac(int index, uint8_t out[3]) { std::memcpy(out, vga.dac + 3 * (index & 0xFF), 3); }

void vga_set_mode(int mode) {
    std::memset(vga.seq, 0, sizeof vga.seq);
    std::memset(vga.gc, 0, sizeof vga.gc);
    std::memset(vga.crtc, 0, sizeof vga.crtc);
    std::memset(vga.text_written, 0, sizeof vga.text_written);  // a mode set starts a blank page
    vga.graphics = mode == 0x13;
    // Leaving graphics keeps the planes and the palette as they were; only a switch to mode 13h
    // clears them.
    if (!vga.graphics) return;
    std::memset(vga_planes, 0, sizeof vga_planes);
    vga.seq[seq_map_mask] = 0x0F;
    // Contains the chain-4 bit, so the mode starts in the chained layout.
    vga.seq[seq_memory_mode] = 0x0E;
    vga.crtc[crtc_max_scan_line] = 0x41;
    // 40 words are 80 bytes in each plane, and four planes make 320 pixels.
    vga.crtc[crtc_offset] = 0x28;
    vga.crtc[crtc_underline] = 0x40;
    vga.crtc[crtc_mode_control] = 0xA3;
    vga.gc[gc_mode] = 0x40;
    vga.gc[gc_misc] = 0x05;
    vga.gc[gc_bit_mask] = 0xFF;
    // A grey ramp within the 6-bit range: four neighbouring entries share a shade, and entry 255
    // gets 63.
    for (int n = 0; n < 256; n++) vga_set_dac(n, uint8_t(n >> 2), uint8_t(n >> 2), uint8_t(n >> 2));
}

int vga_is_graphics() { return vga.graphics; }

void vga_render(uint32_t* dst) {
    uint32_t colour[256];
    for (int i = 0; i < 256; i++) {
        // Widens 6 bits to 8 by repeating the top bits, so 63 becomes 255 and 32 becomes 130.
        auto e = [](uint32_t v) { return (v << 2) | (v >> 4); };
        colour[i] = 0xFF000000u | (e(vga.dac[3 * i]) << 16) | (e(vga.dac[3 * i + 1]) << 8) | e(vga.dac[3 * i + 2]);
    }
    if (!vga.graphics) {
        for (int i = 0; i < 64000; i++) dst[i] = 0xFF000000u;
        return;
    }
    uint32_t s = (uint32_t(vga.crtc[crtc_start_high]) << 8) | vga.crtc[crtc_start_low];
    uint32_t pan = vga.attr[attr_h_pan] & 3, step = 2u * vga.crtc[crtc_offset];
    for (int y = 0; y < 200; y++) {
        uint32_t* row = dst + 320 * y;
        for (uint32_t x = 0; x < 320; x++) {
            uint32_t i = x + pan;
            // The low two bits choose the plane, the rest the byte: with pan 3, x = 1 gives i = 4,
            // plane 0 of the next byte. Addresses wrap within the 64 KiB plane.
            row[x] = colour[vga_planes[(i & 3) * 65536 + ((s + (i >> 2)) & 0xFFFF)]];
        }
        s = (s + step) & 0xFFFF;
    }
}
