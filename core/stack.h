// Stack, string and interrupt-return helpers. Every byte goes through rb/wb, so
// the 20-bit wrap, the VGA window and the ROM protection apply to each of them.
#pragma once
#include "core/machine.h"

inline void push16(uint16_t v) {
    R.sp = uint16_t(R.sp - 2);
    ww(R.ss, R.sp, v);
}

inline uint16_t pop16() {
    uint16_t v = rw(R.ss, R.sp);
    R.sp = uint16_t(R.sp + 2);
    return v;
}

// STOSB, or REP STOSB when rep is 1 (CX tested for zero only before the first byte).
inline void str_stos_b(int rep) {
    if (rep && R.cx == 0) return;
    uint16_t d = R.df ? 0xFFFF : 1;
    for (;;) {
        wb(R.es, R.di, R.al);
        R.di = uint16_t(R.di + d);
        if (!rep || --R.cx == 0) return;
    }
}

inline void str_stos_w() {
    ww(R.es, R.di, R.ax);
    R.di = uint16_t(R.di + (R.df ? -2 : 2));
}

// MOVSB, or REP MOVSB; each byte is read before it is written (VGA latches).
inline void str_movs_b(uint16_t src_seg, int rep) {
    if (rep && R.cx == 0) return;
    uint16_t d = R.df ? 0xFFFF : 1;
    for (;;) {
        wb(R.es, R.di, rb(src_seg, R.si));
        R.si = uint16_t(R.si + d);
        R.di = uint16_t(R.di + d);
        if (!rep || --R.cx == 0) return;
    }
}

inline void do_iret() {
    R.ip = pop16();
    R.cs = pop16();
    flags_unpack(pop16());
}
