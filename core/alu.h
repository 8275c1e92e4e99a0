// Arithmetic and flag helpers with exact 8086 flag results. Each takes the
// operands, returns the truncated result and stores the flags it defines.
#pragma once
#include "core/machine.h"

inline uint8_t parity_even(uint32_t r) { return uint8_t(!__builtin_parity(r & 0xFF)); }

inline void szp8(uint8_t r) {
    R.zf = r == 0;
    R.sf = r >> 7;
    R.pf = parity_even(r);
}

inline void szp16(uint16_t r) {
    R.zf = r == 0;
    R.sf = r >> 15;
    R.pf = parity_even(r);
}

// Addition and subtraction with carry/borrow in c, at the width of T. Carry
// and borrow come from the unbounded result; overflow from the operand signs.
template <typename T>
inline T alu_add(T a, T b, uint32_t c) {
    constexpr int top = sizeof(T) * 8 - 1;
    uint32_t w = uint32_t(a) + b + c;
    T r = T(w);
    R.cf = w >> (top + 1);
    R.of = ((a ^ r) & (b ^ r)) >> top & 1;
    R.af = ((a ^ b ^ r) >> 4) & 1;
    if constexpr (sizeof(T) == 1) szp8(r); else szp16(r);
    return r;
}

template <typename T>
inline T alu_sub(T a, T b, uint32_t c) {
    constexpr int top = sizeof(T) * 8 - 1;
    T r = T(a - b - c);
    R.cf = uint32_t(a) < uint32_t(b) + c;
    R.of = ((a ^ b) & (a ^ r)) >> top & 1;
    R.af = ((a ^ b ^ r) >> 4) & 1;
    if constexpr (sizeof(T) == 1) szp8(r); else szp16(r);
    return r;
}

inline uint8_t add8(uint8_t a, uint8_t b) { return alu_add<uint8_t>(a, b, 0); }
inline uint16_t add16(uint16_t a, uint16_t b) { return alu_add<uint16_t>(a, b, 0); }
inline uint16_t adc16(uint16_t a, uint16_t b) { return alu_add<uint16_t>(a, b, R.cf); }
inline uint8_t sub8(uint8_t a, uint8_t b) { return alu_sub<uint8_t>(a, b, 0); }
inline uint16_t sub16(uint16_t a, uint16_t b) { return alu_sub<uint16_t>(a, b, 0); }
inline uint8_t sbb8(uint8_t a, uint8_t b) { return alu_sub<uint8_t>(a, b, R.cf); }
inline uint16_t sbb16(uint16_t a, uint16_t b) { return alu_sub<uint16_t>(a, b, R.cf); }

inline uint8_t inc8(uint8_t a) {
    uint8_t r = uint8_t(a + 1);
    R.of = a == 0x7F;
    R.af = (r & 0xF) == 0;
    szp8(r);
    return r;
}

inline uint16_t inc16(uint16_t a) {
    uint16_t r = uint16_t(a + 1);
    R.of = a == 0x7FFF;
    R.af = (r & 0xF) == 0;
    szp16(r);
    return r;
}

inline uint8_t dec8(uint8_t a) {
    uint8_t r = uint8_t(a - 1);
    R.of = a == 0x80;
    R.af = (a & 0xF) == 0;
    szp8(r);
    return r;
}

inline uint16_t dec16(uint16_t a) {
    uint16_t r = uint16_t(a - 1);
    R.of = a == 0x8000;
    R.af = (a & 0xF) == 0;
    szp16(r);
    return r;
}

inline uint16_t shl16(uint16_t a) {
    uint16_t r = uint16_t(a << 1);
    R.cf = a >> 15;
    R.of = R.cf ^ (r >> 15);
    szp16(r);
    return r;
}

// Unsigned DX:AX / divisor. A zero divisor or a quotient above 0xFFFF ends the
// program with the division message for the instruction at ip.
inline void div16(uint16_t divisor, uint16_t ip) {
    if (divisor == 0) divide_error(ip);
    uint32_t dividend = (uint32_t(R.dx) << 16) | R.ax;
    uint32_t q = dividend / divisor;
    if (q > 0xFFFF) divide_error(ip);
    R.ax = uint16_t(q);
    R.dx = uint16_t(dividend % divisor);
}
