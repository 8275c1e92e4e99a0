// Planar video memory: the chained (mode 13h) and unchained layouts, the latches,
// the four write modes with rotate, function select, bit mask and map mask.
#include "vga/vga.h"

// CPU accesses to the graphics window read and write the planes here, and do nothing while
// vga.graphics is 0. A read fills all four latches as well as returning a byte, and an unchained
// write may mix those latches into its result, so the order of accesses matters. Chained writes
// bypass the latches.
uint8_t vga_planes[4 * 65536];

static inline uint8_t ror8(uint8_t v, unsigned n) { return n ? uint8_t((v >> n) | (v << (8 - n))) : v; }

void vga_write(uint32_t offset, uint8_t value) {
    if (!vga.graphics) return;
    unsigned mask = vga.seq[seq_map_mask] & 0x0F;
    if (vga.seq[seq_memory_mode] & seq_chain4) {
        // Offset 322 is plane 2, byte 80.
        unsigned p = offset & 3;
        if (mask & (1u << p)) vga_planes[p * 65536 + ((offset >> 2) & 0x3FFF)] = value;
        return;
    }
    uint32_t o = offset & 0xFFFF;
    unsigned wm = vga.gc[gc_mode] & gc_write_mode, fn = (vga.gc[gc_data_rotate] >> gc_function_shift) & 3;
    uint8_t rv = ror8(value, vga.gc[gc_data_rotate] & gc_rotate_count);
    uint8_t bm = vga.gc[gc_bit_mask];
    for (unsigned p = 0; p < 4; p++) {
        if (!(mask & (1u << p))) continue;
        uint8_t l = vga.latch[p];
        uint8_t s, m = bm;
        switch (wm) {
        // Copies the latch, ignoring the CPU's value and the bit mask.
        case 1: vga_planes[p * 65536 + o] = l; continue;
        case 0:
            s = (vga.gc[gc_enable_set_reset] >> p) & 1 ? ((vga.gc[gc_set_reset] >> p) & 1 ? 0xFF : 0x00) : rv;
            break;
        case 2: s = (value >> p) & 1 ? 0xFF : 0x00; break;
        default:
            s = (vga.gc[gc_set_reset] >> p) & 1 ? 0xFF : 0x00;
            // In mode 3 the rotated value only narrows the bit mask.
            m = rv & bm;
            break;
        }
        uint8_t a;
        switch (fn) {
        case 0: a = s; break;
        case 1: a = s & l; break;
        case 2: a = s | l; break;
        default: a = s ^ l; break;
        }
        // Bits outside m come from the latch, not from memory: mask 0x0F, a 0xFF and latch 0x30
        // store 0x3F.
        vga_planes[p * 65536 + o] = uint8_t((a & m) | (l & ~m));
    }
}

uint8_t vga_read(uint32_t offset) {
    if (!vga.graphics) return 0;
    uint32_t i;
    unsigned plane;
    if (vga.seq[seq_memory_mode] & seq_chain4) {
        i = (offset >> 2) & 0x3FFF;
        plane = offset & 3;
    } else {
        i = offset & 0xFFFF;
        plane = vga.gc[gc_read_map] & 3;
    }
    for (unsigned k = 0; k < 4; k++) vga.latch[k] = vga_planes[k * 65536 + i];
    return vga_planes[plane * 65536 + i];
}
