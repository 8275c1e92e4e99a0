// Stack, string and interrupt-return helpers. Every byte goes through rb/wb, so
// the 20-bit wrap, the VGA window and the ROM protection apply to each of them.
// Each works on a register file c (R, or generated code's regs_local; see
// core/semantics.h); the forms without c work on R.
#pragma once
#include "core/machine.h"

template <class C>
inline void push16(C& c, uint16_t v) {
    c.sp = uint16_t(c.sp - 2);
    ww(c.ss, c.sp, v);
}

template <class C>
inline uint16_t pop16(C& c) {
    uint16_t v = rw(c.ss, c.sp);
    c.sp = uint16_t(c.sp + 2);
    return v;
}

// STOSB, or REP STOSB when rep is 1 (CX tested for zero only before the first byte).
template <class C>
inline void str_stos_b(C& c, int rep) {
    if (rep && c.cx == 0) return;
    uint16_t d = c.df ? 0xFFFF : 1;
    uint8_t al = uint8_t(c.ax);
    if (rep && !c.df) {
        uint32_t n = c.cx, to = mem_plain_block(c.es, c.di, n);
        if (to != 0xFFFFFFFFu) {
            std::memset(M + to, al, n);
            c.di = uint16_t(c.di + n);
            c.cx = 0;
            return;
        }
    }
    for (;;) {
        wb(c.es, c.di, al);
        c.di = uint16_t(c.di + d);
        if (!rep || --c.cx == 0) return;
    }
}

template <class C>
inline void str_stos_w(C& c) {
    ww(c.es, c.di, c.ax);
    c.di = uint16_t(c.di + (c.df ? -2 : 2));
}

// MOVSB, or REP MOVSB; each byte is read before it is written (VGA latches).
template <class C>
inline void str_movs_b(C& c, uint16_t src_seg, int rep) {
    if (rep && c.cx == 0) return;
    uint16_t d = c.df ? 0xFFFF : 1;
    if (rep && !c.df) {
        // Forward, byte after byte: the same as memmove unless the destination
        // starts inside the source after its start (then bytes repeat).
        uint32_t n = c.cx, from = mem_plain_block(src_seg, c.si, n), to = mem_plain_block(c.es, c.di, n);
        if (from != 0xFFFFFFFFu && to != 0xFFFFFFFFu && (to <= from || to >= from + n)) {
            std::memmove(M + to, M + from, n);
            c.si = uint16_t(c.si + n);
            c.di = uint16_t(c.di + n);
            c.cx = 0;
            return;
        }
    }
    for (;;) {
        wb(c.es, c.di, rb(src_seg, c.si));
        c.si = uint16_t(c.si + d);
        c.di = uint16_t(c.di + d);
        if (!rep || --c.cx == 0) return;
    }
}

template <class C>
inline void do_iret(C& c) {
    c.ip = pop16(c);
    c.cs = pop16(c);
    flags_unpack(c, pop16(c));
}

// The same on R.
inline void push16(uint16_t v) { push16(R, v); }
inline uint16_t pop16() { return pop16(R); }
inline void str_stos_b(int rep) { str_stos_b(R, rep); }
inline void str_stos_w() { str_stos_w(R); }
inline void str_movs_b(uint16_t src_seg, int rep) { str_movs_b(R, src_seg, rep); }
inline void do_iret() { do_iret(R); }
