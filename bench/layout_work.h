// The far procedure `work` of tests/dos/game_layout.asm as plain C++, shared by
// the benchmarks that time it natively: the same operations on the same words
// of its data segment.
#pragma once
#include <cstdint>
#include <cstring>

constexpr int layout_blocks = 620;

struct layout_checksum {
    uint16_t bx, bp, di;
    uint64_t instructions;
};

// One call of `work` on `data` (the program's data segment, 0x21D0 bytes).
inline void layout_native_work(uint8_t* data, layout_checksum& s) {
    uint16_t bx = s.bx, bp = s.bp, di = s.di;
    uint64_t n = 15;  // the copy (13 instructions, REP MOVSB counting as one), xor si,si and retf
    std::memcpy(data + 0x2000, data + (bx & 0x0FFF), 256);
    bp = uint16_t(bp + (data[0x2080] | (data[0x2081] << 8)));
    for (int i = 0; i < layout_blocks; i++) {
        uint32_t at = uint32_t(i * 6) % 0x2000;
        uint16_t ax = uint16_t(data[at] | (data[at + 1] << 8));
        bx = uint16_t(bx + ax);
        bx = uint16_t((bx << 1) | (bx >> 15));
        bp ^= bx;
        unsigned cl = bp & 7;
        unsigned cf = cl ? (ax >> (16 - cl)) & 1 : 0;  // AND clears CF; a zero count keeps it
        ax = uint16_t(ax << cl);
        di = uint16_t(di + ax + cf);
        uint16_t cx = bx | 1;
        uint16_t q = uint16_t(bp / cx), r = uint16_t(bp % cx);
        bx = uint16_t(bx + r);
        uint32_t p = uint32_t(q) * cx;
        bp = uint16_t(bp - uint16_t(p >> 16));
        n += 18;
        if (!(bx < bp)) di++, n++;
    }
    s = {bx, bp, di, s.instructions + n};
}
