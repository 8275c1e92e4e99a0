// Arithmetic and flag helpers with exact 8086 flag results. Each takes the
// operands, returns the truncated result and stores the flags it defines, in
// the register file c (R, or generated code's regs_local; see core/semantics.h).
// The forms without c work on R.
#pragma once
#include <type_traits>

#include "core/machine.h"

// On an x86 host the host's own ADD, ADC, SUB, SBB, INC and DEC leave CF, ZF,
// SF, OF and PF exactly as the 8086 defines them. For R, whose flag bytes live
// in memory and are stored by every such instruction anyway, they come
// straight from SETcc (alu_host below). A regs_local keeps the portable
// arithmetic, so the host compiler can still drop the flags that generated
// code overwrites before anything reads them; so does every other host.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define ALU_HOST_FLAGS 1
#else
#define ALU_HOST_FLAGS 0
#endif

#if ALU_HOST_FLAGS
// INSN (host instructions on %[r] and %[b], with the carry bit in %k[ci]
// where it needs one), then ZF, SF, OF, PF and (alu_host) CF into the flag
// bytes of c; r and c are the caller's. SETcc stores each flag byte itself:
// holding five of them in host registers first made the executor's handlers
// save and restore registers of their own (12 % slower on the sieve on an
// AMD EPYC host).
// clang-format off
#define ALU_HOST_FLAGS_ZSOP "\n\tsetz %[zf]\n\tsets %[sf]\n\tseto %[of]\n\tsetp %[pf]"
#define ALU_HOST_OUT [r] "+q"(r), [zf] "=m"(c.zf), [sf] "=m"(c.sf), [of] "=m"(c.of), [pf] "=m"(c.pf)
#define alu_host(insn, ...) \
    asm(insn "\n\tsetc %[cf]" ALU_HOST_FLAGS_ZSOP : ALU_HOST_OUT, [cf] "=m"(c.cf) : __VA_ARGS__ : "cc")
#define alu_host_keep_cf(insn, ...) asm(insn ALU_HOST_FLAGS_ZSOP : ALU_HOST_OUT : __VA_ARGS__ : "cc")
// clang-format on
#endif

inline uint8_t parity_even(uint32_t r) { return uint8_t(!__builtin_parity(r & 0xFF)); }

template <class C>
inline void szp8(C& c, uint8_t r) {
    c.zf = r == 0;
    c.sf = r >> 7;
    c.pf = parity_even(r);
}

template <class C>
inline void szp16(C& c, uint16_t r) {
    c.zf = r == 0;
    c.sf = r >> 15;
    c.pf = parity_even(r);
}

// Addition and subtraction with carry/borrow in carry, at the width of T. Carry
// and borrow come from the unbounded result; overflow from the operand signs.
template <typename T, class C>
inline __attribute__((always_inline)) T alu_add(C& c, T a, T b, uint32_t carry) {
#if ALU_HOST_FLAGS
    if constexpr (std::is_same_v<C, machine_regs>) {
        T r = a;
        if (__builtin_constant_p(carry) && carry == 0) alu_host("add %[b], %[r]", [b] "q"(b));
        else alu_host("bt $0, %k[ci]\n\tadc %[b], %[r]", [b] "q"(b), [ci] "r"(carry));
        c.af = ((a ^ b ^ r) >> 4) & 1;
        return r;
    }
#endif
    constexpr int top = sizeof(T) * 8 - 1;
    uint32_t w = uint32_t(a) + b + carry;
    T r = T(w);
    c.cf = w >> (top + 1);
    c.of = ((a ^ r) & (b ^ r)) >> top & 1;
    c.af = ((a ^ b ^ r) >> 4) & 1;
    if constexpr (sizeof(T) == 1) szp8(c, r);
    else szp16(c, r);
    return r;
}

template <typename T, class C>
inline __attribute__((always_inline)) T alu_sub(C& c, T a, T b, uint32_t borrow) {
#if ALU_HOST_FLAGS
    if constexpr (std::is_same_v<C, machine_regs>) {
        T r = a;
        if (__builtin_constant_p(borrow) && borrow == 0) alu_host("sub %[b], %[r]", [b] "q"(b));
        else alu_host("bt $0, %k[ci]\n\tsbb %[b], %[r]", [b] "q"(b), [ci] "r"(borrow));
        c.af = ((a ^ b ^ r) >> 4) & 1;
        return r;
    }
#endif
    constexpr int top = sizeof(T) * 8 - 1;
    T r = T(a - b - borrow);
    c.cf = uint32_t(a) < uint32_t(b) + borrow;
    c.of = ((a ^ b) & (a ^ r)) >> top & 1;
    c.af = ((a ^ b ^ r) >> 4) & 1;
    if constexpr (sizeof(T) == 1) szp8(c, r);
    else szp16(c, r);
    return r;
}

template <class C>
inline uint8_t add8(C& c, uint8_t a, uint8_t b) {
    return alu_add<uint8_t>(c, a, b, 0);
}
template <class C>
inline uint16_t add16(C& c, uint16_t a, uint16_t b) {
    return alu_add<uint16_t>(c, a, b, 0);
}
template <class C>
inline uint8_t adc8(C& c, uint8_t a, uint8_t b) {
    return alu_add<uint8_t>(c, a, b, c.cf);
}
template <class C>
inline uint16_t adc16(C& c, uint16_t a, uint16_t b) {
    return alu_add<uint16_t>(c, a, b, c.cf);
}
template <class C>
inline uint8_t sub8(C& c, uint8_t a, uint8_t b) {
    return alu_sub<uint8_t>(c, a, b, 0);
}
template <class C>
inline uint16_t sub16(C& c, uint16_t a, uint16_t b) {
    return alu_sub<uint16_t>(c, a, b, 0);
}
template <class C>
inline uint8_t sbb8(C& c, uint8_t a, uint8_t b) {
    return alu_sub<uint8_t>(c, a, b, c.cf);
}
template <class C>
inline uint16_t sbb16(C& c, uint16_t a, uint16_t b) {
    return alu_sub<uint16_t>(c, a, b, c.cf);
}

template <class C>
inline uint8_t inc8(C& c, uint8_t a) {
#if ALU_HOST_FLAGS
    if constexpr (std::is_same_v<C, machine_regs>) {
        uint8_t r = a;
        alu_host_keep_cf("inc %[r]");
        c.af = (r & 0xF) == 0;
        return r;
    }
#endif
    uint8_t r = uint8_t(a + 1);
    c.of = a == 0x7F;
    c.af = (r & 0xF) == 0;
    szp8(c, r);
    return r;
}

template <class C>
inline uint16_t inc16(C& c, uint16_t a) {
#if ALU_HOST_FLAGS
    if constexpr (std::is_same_v<C, machine_regs>) {
        uint16_t r = a;
        alu_host_keep_cf("inc %[r]");
        c.af = (r & 0xF) == 0;
        return r;
    }
#endif
    uint16_t r = uint16_t(a + 1);
    c.of = a == 0x7FFF;
    c.af = (r & 0xF) == 0;
    szp16(c, r);
    return r;
}

template <class C>
inline uint8_t dec8(C& c, uint8_t a) {
#if ALU_HOST_FLAGS
    if constexpr (std::is_same_v<C, machine_regs>) {
        uint8_t r = a;
        alu_host_keep_cf("dec %[r]");
        c.af = (a & 0xF) == 0;
        return r;
    }
#endif
    uint8_t r = uint8_t(a - 1);
    c.of = a == 0x80;
    c.af = (a & 0xF) == 0;
    szp8(c, r);
    return r;
}

template <class C>
inline uint16_t dec16(C& c, uint16_t a) {
#if ALU_HOST_FLAGS
    if constexpr (std::is_same_v<C, machine_regs>) {
        uint16_t r = a;
        alu_host_keep_cf("dec %[r]");
        c.af = (a & 0xF) == 0;
        return r;
    }
#endif
    uint16_t r = uint16_t(a - 1);
    c.of = a == 0x8000;
    c.af = (a & 0xF) == 0;
    szp16(c, r);
    return r;
}

template <class C>
inline uint16_t shl16(C& c, uint16_t a) {
    uint16_t r = uint16_t(a << 1);
    c.cf = a >> 15;
    c.of = c.cf ^ (r >> 15);
    szp16(c, r);
    return r;
}

// Unsigned DX:AX / divisor. A zero divisor or a quotient above 0xFFFF is a
// fatal request with the division message for the instruction at ip: false
// then, and AX and DX stay as they were.
template <class C>
inline bool div16(C& c, uint16_t divisor, uint16_t ip) {
    uint32_t dividend = (uint32_t(c.dx) << 16) | c.ax;
    if (divisor == 0 || dividend / divisor > 0xFFFF) [[unlikely]] {
        regs_sync_out(c);
        divide_error(ip);
        return false;
    }
    c.ax = uint16_t(dividend / divisor);
    c.dx = uint16_t(dividend % divisor);
    return true;
}

// The same on R.
inline void szp8(uint8_t r) { szp8(R, r); }
inline void szp16(uint16_t r) { szp16(R, r); }
template <typename T>
inline T alu_add(T a, T b, uint32_t carry) {
    return alu_add<T>(R, a, b, carry);
}
template <typename T>
inline T alu_sub(T a, T b, uint32_t borrow) {
    return alu_sub<T>(R, a, b, borrow);
}
inline uint8_t add8(uint8_t a, uint8_t b) { return add8(R, a, b); }
inline uint16_t add16(uint16_t a, uint16_t b) { return add16(R, a, b); }
inline uint8_t adc8(uint8_t a, uint8_t b) { return adc8(R, a, b); }
inline uint16_t adc16(uint16_t a, uint16_t b) { return adc16(R, a, b); }
inline uint8_t sub8(uint8_t a, uint8_t b) { return sub8(R, a, b); }
inline uint16_t sub16(uint16_t a, uint16_t b) { return sub16(R, a, b); }
inline uint8_t sbb8(uint8_t a, uint8_t b) { return sbb8(R, a, b); }
inline uint16_t sbb16(uint16_t a, uint16_t b) { return sbb16(R, a, b); }
inline uint8_t inc8(uint8_t a) { return inc8(R, a); }
inline uint16_t inc16(uint16_t a) { return inc16(R, a); }
inline uint8_t dec8(uint8_t a) { return dec8(R, a); }
inline uint16_t dec16(uint16_t a) { return dec16(R, a); }
inline uint16_t shl16(uint16_t a) { return shl16(R, a); }
inline bool div16(uint16_t divisor, uint16_t ip) { return div16(R, divisor, ip); }
