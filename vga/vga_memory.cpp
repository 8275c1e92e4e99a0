// Planar video memory: the chained (mode 13h) and unchained layouts, the latches,
// the four write modes with rotate, function select, bit mask and map mask.
#include "vga/vga.h"

uint8_t planes[4 * 65536];
uint8_t latch[4];
int graphics;
uint8_t seq[8];
uint8_t gc[9];

static inline uint8_t ror8(uint8_t v, unsigned n) {
    return n ? uint8_t((v >> n) | (v << (8 - n))) : v;
}

void vga_write(uint32_t offset, uint8_t value) {
    if (!graphics) return;
    unsigned mask = seq[2] & 0x0F;
    if (seq[4] & 0x08) {
        unsigned p = offset & 3;
        if (mask & (1u << p)) planes[p * 65536 + ((offset >> 2) & 0x3FFF)] = value;
        return;
    }
    uint32_t o = offset & 0xFFFF;
    unsigned wm = gc[5] & 3, fn = (gc[3] >> 3) & 3;
    uint8_t rv = ror8(value, gc[3] & 7);
    uint8_t bm = gc[8];
    for (unsigned p = 0; p < 4; p++) {
        if (!(mask & (1u << p))) continue;
        uint8_t l = latch[p];
        uint8_t s, m = bm;
        switch (wm) {
        case 1:
            planes[p * 65536 + o] = l;
            continue;
        case 0:
            s = (gc[1] >> p) & 1 ? ((gc[0] >> p) & 1 ? 0xFF : 0x00) : rv;
            break;
        case 2:
            s = (value >> p) & 1 ? 0xFF : 0x00;
            break;
        default:
            s = (gc[0] >> p) & 1 ? 0xFF : 0x00;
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
        planes[p * 65536 + o] = uint8_t((a & m) | (l & ~m));
    }
}

uint8_t vga_read(uint32_t offset) {
    if (!graphics) return 0;
    uint32_t i;
    unsigned plane;
    if (seq[4] & 0x08) {
        i = (offset >> 2) & 0x3FFF;
        plane = offset & 3;
    } else {
        i = offset & 0xFFFF;
        plane = gc[4] & 3;
    }
    for (unsigned k = 0; k < 4; k++) latch[k] = planes[k * 65536 + i];
    return planes[plane * 65536 + i];
}
