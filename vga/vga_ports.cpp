// VGA register ports, the palette, the retrace status, mode set and rendering.
#include <cstring>

#include "dos/ports.h"
#include "dos/timing.h"
#include "vga/vga.h"

uint8_t seq_idx, gc_idx, crtc_idx, attr_idx, attr_ff;
uint8_t crtc[32];
uint8_t attr[32];
uint8_t dac[768];
uint8_t dac_widx, dac_wcomp, dac_ridx, dac_rcomp;
int vga_flipped;
int64_t vr_frame;
int vr_pending;
int retrace_toggle;
uint32_t vga_status_reads;
uint32_t frame[64000];
uint8_t vga_text_written[text_cells];

static constexpr double retrace_window_ms = 1.0;

// Input status 1: bit 3 vertical retrace, bit 0 display disabled. Every display
// period reports retrace on its first read, however seldom the program polls.
static int input_status() {
    attr_ff = 0;
    vga_status_reads++;
    double t = now_ms();
    int64_t n = int64_t(t / vga_period_ms);
    double ph = t - double(n) * vga_period_ms;
    int tog = retrace_toggle ^ 1;
    if (n != vr_frame) {
        vr_frame = n;
        vr_pending = 1;
    }
    int result;
    if (vr_pending) {
        if (ph >= retrace_window_ms) vr_pending = 0;
        result = 9;
    } else {
        result = ph < retrace_window_ms ? 9 : (tog & 1);
    }
    retrace_toggle = tog;
    return result;
}

double vga_status_next_change(double now) {
    int64_t n = int64_t(now / vga_period_ms);
    if (n != vr_frame) return now;  // a period began since the last read: the next read starts its retrace
    double start = double(n) * vga_period_ms;
    if (now - start < retrace_window_ms) return start + retrace_window_ms;
    if (vr_pending && n == vr_frame) return now;  // the next read ends the retrace it still reports
    return start + vga_period_ms;
}

int vga_port_in(uint16_t port) {
    switch (port) {
    case 0x3C4: return seq_idx;
    case 0x3C5: return seq[seq_idx & 7];
    case 0x3C7: return 3;
    case 0x3C8: return dac_widx;
    case 0x3C9: {
        int v = dac[3 * dac_ridx + dac_rcomp];
        if (dac_rcomp == 2) {
            dac_rcomp = 0;
            dac_ridx = uint8_t(dac_ridx + 1);
        } else {
            dac_rcomp++;
        }
        return v;
    }
    case 0x3CE: return gc_idx;
    case 0x3CF: return gc_idx < gc_registers ? gc[gc_idx] : 0;
    case 0x3D4: return crtc_idx;
    case 0x3D5: return crtc[crtc_idx & 0x1F];
    case 0x3DA: return input_status();
    default: return -1;
    }
}

void vga_port_out(uint16_t port, uint8_t value) {
    switch (port) {
    case 0x3C0:
        if (attr_ff) attr[attr_idx] = value;
        else attr_idx = value & 0x1F;
        attr_ff ^= 1;
        break;
    case 0x3C4: seq_idx = value; break;
    case 0x3C5: seq[seq_idx & 7] = value; break;
    case 0x3C7:
        dac_ridx = value;
        dac_rcomp = 0;
        break;
    case 0x3C8:
        dac_widx = value;
        dac_wcomp = 0;
        break;
    case 0x3C9:
        dac[3 * dac_widx + dac_wcomp] = value & 0x3F;
        if (dac_wcomp == 2) {
            dac_wcomp = 0;
            dac_widx = uint8_t(dac_widx + 1);
        } else {
            dac_wcomp++;
        }
        break;
    case 0x3CE: gc_idx = value; break;
    case 0x3CF:
        if (gc_idx < gc_registers) gc[gc_idx] = value;
        break;
    case 0x3D4: crtc_idx = value; break;
    case 0x3D5:
        crtc[crtc_idx & 0x1F] = value;
        if ((crtc_idx & 0x1E) == crtc_start_high) vga_flipped = 1;  // either byte of the start address
        break;
    default: break;
    }
}

void vga_register_ports() { port_register(0x3C0, 0x3DF, {vga_port_in, vga_port_out}); }

int vga_attr_idx_valid(const void* saved) { return *static_cast<const uint8_t*>(saved) <= 0x1F; }
int vga_dac_comp_valid(const void* saved) { return *static_cast<const uint8_t*>(saved) < 3; }

void vga_set_dac(int index, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t* e = dac + 3 * (index & 0xFF);
    e[0] = r & 0x3F;
    e[1] = g & 0x3F;
    e[2] = b & 0x3F;
}

void vga_get_dac(int index, uint8_t out[3]) { std::memcpy(out, dac + 3 * (index & 0xFF), 3); }

void vga_set_mode(int mode) {
    std::memset(seq, 0, sizeof seq);
    std::memset(gc, 0, sizeof gc);
    std::memset(crtc, 0, sizeof crtc);
    std::memset(vga_text_written, 0, sizeof vga_text_written);  // a mode set starts a blank page
    graphics = mode == 0x13;
    if (!graphics) return;
    std::memset(planes, 0, sizeof planes);
    seq[seq_map_mask] = 0x0F;
    seq[seq_memory_mode] = 0x0E;
    crtc[crtc_max_scan_line] = 0x41;
    crtc[crtc_offset] = 0x28;
    crtc[crtc_underline] = 0x40;
    crtc[crtc_mode_control] = 0xA3;
    gc[gc_mode] = 0x40;
    gc[gc_misc] = 0x05;
    gc[gc_bit_mask] = 0xFF;
    for (int n = 0; n < 256; n++) vga_set_dac(n, uint8_t(n >> 2), uint8_t(n >> 2), uint8_t(n >> 2));
}

int vga_is_graphics() { return graphics; }

void vga_render(uint32_t* dst) {
    uint32_t colour[256];
    for (int i = 0; i < 256; i++) {
        auto e = [](uint32_t v) { return (v << 2) | (v >> 4); };
        colour[i] = 0xFF000000u | (e(dac[3 * i]) << 16) | (e(dac[3 * i + 1]) << 8) | e(dac[3 * i + 2]);
    }
    if (!graphics) {
        for (int i = 0; i < 64000; i++) dst[i] = 0xFF000000u;
        return;
    }
    uint32_t s = (uint32_t(crtc[crtc_start_high]) << 8) | crtc[crtc_start_low];
    uint32_t pan = attr[attr_h_pan] & 3, step = 2u * crtc[crtc_offset];
    for (int y = 0; y < 200; y++) {
        uint32_t* row = dst + 320 * y;
        for (uint32_t x = 0; x < 320; x++) {
            uint32_t i = x + pan;
            row[x] = colour[planes[(i & 3) * 65536 + ((s + (i >> 2)) & 0xFFFF)]];
        }
        s = (s + step) & 0xFFFF;
    }
}
