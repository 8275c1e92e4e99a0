// Instruction semantics shared by every back end. Each supported operation is
// carried out by one inline function taking the insn (its rule in INSN_OPS of
// core/decode.h, e.g. sem_alu for ADD..TEST) and returning a sem_result;
// sem_exec switches over them. See core/decode.h for how a back end
// acts on the result. All effects go to the registers and M through the helpers
// of alu.h and stack.h, the memory operations, and the PC's interrupts, ports
// and periodic service through cpu_hooks (core/machine.h).
//
// Every rule is written once, for a register file c: either R itself (the
// executor, the tools, and the one-argument forms at the end: sem_exec(i) is
// sem_exec(R, i)) or a regs_local that generated code keeps in host locals
// (core/machine.h). Before each call that can look at R (cpu_hooks.interrupt,
// cpu_hooks.poll, the fatal requests) a rule writes c back with regs_sync_out, and
// after one that can change R it reads it again with regs_sync_in; both do
// nothing when c is R.
#pragma once
#include "core/alu.h"
#include "core/decode.h"
#include "core/machine.h"
#include "core/stack.h"

enum sem_result : uint8_t { sem_next, sem_jump, sem_dispatch, sem_exit };

#define SEM_INLINE inline __attribute__((always_inline))

// ---- operands -------------------------------------------------------------

// Registers named by their byte offset in R (insn_reg). In R that is one indexed
// access; in a regs_local the offset is a constant of the instruction and the
// switch folds away.
SEM_INLINE uint16_t& sem_reg16(machine_regs& c, uint8_t roff) {
    return *reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(&c) + roff);
}
SEM_INLINE uint8_t sem_reg8(const machine_regs& c, uint8_t roff) {
    return *(reinterpret_cast<const uint8_t*>(&c) + roff);
}
SEM_INLINE void sem_set_reg8(machine_regs& c, uint8_t roff, uint8_t v) { *(reinterpret_cast<uint8_t*>(&c) + roff) = v; }

SEM_INLINE uint16_t& sem_reg16(regs_local& c, uint8_t roff) {
    switch (roff) {
    case reg_ax: return c.ax;
    case reg_bx: return c.bx;
    case reg_cx: return c.cx;
    case reg_dx: return c.dx;
    case reg_si: return c.si;
    case reg_di: return c.di;
    case reg_bp: return c.bp;
    case reg_sp: return c.sp;
    case reg_cs: return c.cs;
    case reg_ds: return c.ds;
    case reg_es: return c.es;
    case reg_ss: return c.ss;
    default: return c.ip;
    }
}
SEM_INLINE uint8_t sem_reg8(regs_local& c, uint8_t roff) { return uint8_t(sem_reg16(c, roff & 6) >> (roff & 1) * 8); }
SEM_INLINE void sem_set_reg8(regs_local& c, uint8_t roff, uint8_t v) {
    uint16_t& w = sem_reg16(c, roff & 6);
    w = roff & 1 ? uint16_t((w & 0x00FF) | (v << 8)) : uint16_t((w & 0xFF00) | v);
}

SEM_INLINE uint16_t& sem_reg16(uint8_t roff) { return sem_reg16(R, roff); }
SEM_INLINE uint8_t& sem_reg8(uint8_t roff) { return *(reinterpret_cast<uint8_t*>(&R) + roff); }

template <class C>
SEM_INLINE uint16_t sem_ea(C& c, const insn_operand& o) {
    uint16_t d = o.val;
    switch (o.ea) {
    case ea_bx_si: return uint16_t(c.bx + c.si + d);
    case ea_bx_di: return uint16_t(c.bx + c.di + d);
    case ea_bp_si: return uint16_t(c.bp + c.si + d);
    case ea_bp_di: return uint16_t(c.bp + c.di + d);
    case ea_si: return uint16_t(c.si + d);
    case ea_di: return uint16_t(c.di + d);
    case ea_bp: return uint16_t(c.bp + d);
    case ea_bx: return uint16_t(c.bx + d);
    default: return d;
    }
}
SEM_INLINE uint16_t sem_ea(const insn_operand& o) { return sem_ea(R, o); }

// A resolved operand location: the address of a memory operand is computed once
// for a read-modify-write.
struct sem_loc {
    uint16_t seg, off;
};

template <class C>
SEM_INLINE sem_loc sem_locate(C& c, const insn_operand& o) {
    if (o.kind != opnd_mem) return {0, 0};
    return {sem_reg16(c, o.reg), sem_ea(c, o)};
}

template <class C>
SEM_INLINE uint16_t sem_get(C& c, const insn_operand& o, const sem_loc& l, int w) {
    switch (o.kind) {
    case opnd_reg: return w == 1 ? sem_reg8(c, o.reg) : sem_reg16(c, o.reg);
    case opnd_mem: return w == 1 ? rb(l.seg, l.off) : rw(l.seg, l.off);
    default: return o.val;
    }
}

template <class C>
SEM_INLINE void sem_put(C& c, const insn_operand& o, const sem_loc& l, int w, uint16_t v) {
    if (o.kind == opnd_reg) {
        if (w == 1) sem_set_reg8(c, o.reg, uint8_t(v));
        else sem_reg16(c, o.reg) = v;
    } else if (w == 1) {
        wb(l.seg, l.off, uint8_t(v));
    } else {
        ww(l.seg, l.off, v);
    }
}

template <class C>
SEM_INLINE uint16_t sem_read(C& c, const insn_operand& o, int w) {
    return sem_get(c, o, sem_locate(c, o), w);
}
SEM_INLINE uint16_t sem_read(const insn_operand& o, int w) { return sem_read(R, o, w); }

SEM_INLINE uint16_t sem_next_ip(const insn& i) { return uint16_t(i.off + i.len); }

// Poll point: c.ip already holds the offset of the instruction that carries it.
// True when the run must be left right here (a pause, a loaded state, the
// program's end): the instruction then returns sem_exit with nothing more done.
template <class C>
SEM_INLINE bool sem_poll(C& c) {
    if (--poll_counter <= 0) [[unlikely]] {
        regs_sync_out(c);
        cpu_hooks.poll();
        regs_sync_in(c);
        return machine_stop != machine_stop_none;
    }
    return false;
}

// INT n from the program (R.ip holds the return offset): 1 when a handler of the
// program is now current, or the service ended the program.
template <class C>
SEM_INLINE int sem_do_int(C& c, uint8_t n) {
    regs_sync_out(c);
    int r = cpu_hooks.interrupt(n);
    regs_sync_in(c);
    return r;
}

// ---- data transfer ----------------------------------------------------------

template <class C>
SEM_INLINE sem_result sem_mov(C& c, const insn& i) {
    uint16_t v = sem_read(c, i.src, i.width);
    sem_put(c, i.dst, sem_locate(c, i.dst), i.width, v);
    return sem_next;
}

template <class C>
SEM_INLINE sem_result sem_xchg(C& c, const insn& i) {
    sem_loc ld = sem_locate(c, i.dst), ls = sem_locate(c, i.src);
    uint16_t a = sem_get(c, i.dst, ld, i.width), b = sem_get(c, i.src, ls, i.width);
    sem_put(c, i.dst, ld, i.width, b);
    sem_put(c, i.src, ls, i.width, a);
    return sem_next;
}

template <class C>
SEM_INLINE sem_result sem_lea(C& c, const insn& i) {
    sem_reg16(c, i.dst.reg) = sem_ea(c, i.src);
    return sem_next;
}

template <class C>
SEM_INLINE void sem_load_far(C& c, const insn& i, uint16_t& seg_reg) {
    sem_loc l = sem_locate(c, i.src);
    uint16_t off = rw(l.seg, l.off);
    uint16_t seg = rw(l.seg, uint16_t(l.off + 2));
    sem_reg16(c, i.dst.reg) = off;
    seg_reg = seg;
}
template <class C>
SEM_INLINE sem_result sem_lds(C& c, const insn& i) {
    sem_load_far(c, i, c.ds);
    return sem_next;
}
template <class C>
SEM_INLINE sem_result sem_les(C& c, const insn& i) {
    sem_load_far(c, i, c.es);
    return sem_next;
}

template <class C>
SEM_INLINE sem_result sem_push(C& c, const insn& i) {
    push16(c, sem_read(c, i.dst, 2));
    return sem_next;
}

template <class C>
SEM_INLINE sem_result sem_pop(C& c, const insn& i) {
    uint16_t v = pop16(c);
    sem_put(c, i.dst, sem_locate(c, i.dst), 2, v);
    return sem_next;
}

template <class C>
SEM_INLINE sem_result sem_pushf(C& c, const insn&) {
    push16(c, flags_pack(c));
    return sem_next;
}
template <class C>
SEM_INLINE sem_result sem_popf(C& c, const insn&) {
    flags_unpack(c, pop16(c));
    return sem_next;
}
template <class C>
SEM_INLINE sem_result sem_cbw(C& c, const insn&) {
    regs_set_ah(c, uint8_t(c.ax) >= 0x80 ? 0xFF : 0);
    return sem_next;
}
template <class C>
SEM_INLINE sem_result sem_cwd(C& c, const insn&) {
    c.dx = c.ax >= 0x8000 ? 0xFFFF : 0;
    return sem_next;
}

// ENTER size, level (target = size, target_seg = level). Levels above 0 copy the
// enclosing frame pointers as the 80186 does.
template <class C>
SEM_INLINE sem_result sem_enter(C& c, const insn& i) {
    uint8_t level = i.target_seg & 0x1F;
    push16(c, c.bp);
    uint16_t frame = c.sp;
    if (level > 0) {
        for (int k = 1; k < level; k++) {
            c.bp = uint16_t(c.bp - 2);
            push16(c, rw(c.ss, c.bp));
        }
        push16(c, frame);
    }
    c.bp = frame;
    c.sp = uint16_t(c.sp - i.target);
    return sem_next;
}

template <class C>
SEM_INLINE sem_result sem_leave(C& c, const insn&) {
    c.sp = c.bp;
    c.bp = pop16(c);
    return sem_next;
}

template <class C>
SEM_INLINE sem_result sem_xlat(C& c, const insn& i) {
    regs_set_al(c, rb(sem_reg16(c, i.src.reg), uint16_t(c.bx + uint8_t(c.ax))));
    return sem_next;
}

template <class C>
SEM_INLINE sem_result sem_sahf(C& c, const insn&) {
    uint8_t ah = uint8_t(c.ax >> 8);
    c.cf = ah & 1;
    c.pf = (ah >> 2) & 1;
    c.af = (ah >> 4) & 1;
    c.zf = (ah >> 6) & 1;
    c.sf = (ah >> 7) & 1;
    return sem_next;
}

template <class C>
SEM_INLINE sem_result sem_nop(C&, const insn&) {
    return sem_next;
}

// ---- flag instructions --------------------------------------------------------

template <class C>
SEM_INLINE sem_result sem_clc(C& c, const insn&) {
    c.cf = 0;
    return sem_next;
}
template <class C>
SEM_INLINE sem_result sem_stc(C& c, const insn&) {
    c.cf = 1;
    return sem_next;
}
template <class C>
SEM_INLINE sem_result sem_cmc(C& c, const insn&) {
    c.cf = uint8_t(1 - c.cf);
    return sem_next;
}
template <class C>
SEM_INLINE sem_result sem_cld(C& c, const insn&) {
    c.df = 0;
    return sem_next;
}
template <class C>
SEM_INLINE sem_result sem_std(C& c, const insn&) {
    c.df = 1;
    return sem_next;
}
template <class C>
SEM_INLINE sem_result sem_cli(C& c, const insn&) {
    c.if_ = 0;
    return sem_next;
}
template <class C>
SEM_INLINE sem_result sem_sti(C& c, const insn&) {
    c.if_ = 1;
    return sem_next;
}

// ---- arithmetic and logic -----------------------------------------------------

template <class C>
SEM_INLINE uint16_t sem_logic_flags(C& c, uint16_t r, int w) {
    c.cf = 0;
    c.of = 0;
    if (w == 1) szp8(c, uint8_t(r));
    else szp16(c, r);
    return r;
}

// Computes dst op src for the two-operand arithmetic and logic group; stores the
// result unless the operation is CMP or TEST.
template <class C>
SEM_INLINE sem_result sem_alu(C& c, const insn& i) {
    const int w = i.width;
    sem_loc l = sem_locate(c, i.dst);
    uint16_t a = sem_get(c, i.dst, l, w);
    uint16_t b = sem_read(c, i.src, w);
    uint16_t r;
    switch (i.op) {
    case op_add: r = w == 1 ? add8(c, uint8_t(a), uint8_t(b)) : add16(c, a, b); break;
    case op_adc: r = w == 1 ? adc8(c, uint8_t(a), uint8_t(b)) : adc16(c, a, b); break;
    case op_sub:
    case op_cmp: r = w == 1 ? sub8(c, uint8_t(a), uint8_t(b)) : sub16(c, a, b); break;
    case op_sbb: r = w == 1 ? sbb8(c, uint8_t(a), uint8_t(b)) : sbb16(c, a, b); break;
    case op_and:
    case op_test: r = sem_logic_flags(c, a & b, w); break;
    case op_or: r = sem_logic_flags(c, a | b, w); break;
    default: r = sem_logic_flags(c, a ^ b, w); break;  // op_xor
    }
    if (i.op != op_cmp && i.op != op_test) sem_put(c, i.dst, l, w, r);
    return sem_next;
}

template <class C>
SEM_INLINE sem_result sem_neg(C& c, const insn& i) {
    sem_loc l = sem_locate(c, i.dst);
    uint16_t a = sem_get(c, i.dst, l, i.width);
    uint16_t r = i.width == 1 ? sub8(c, 0, uint8_t(a)) : sub16(c, 0, a);
    sem_put(c, i.dst, l, i.width, r);
    return sem_next;
}

template <class C>
SEM_INLINE sem_result sem_not(C& c, const insn& i) {
    sem_loc l = sem_locate(c, i.dst);
    sem_put(c, i.dst, l, i.width, uint16_t(~sem_get(c, i.dst, l, i.width)));
    return sem_next;
}

template <class C>
SEM_INLINE sem_result sem_inc(C& c, const insn& i) {
    sem_loc l = sem_locate(c, i.dst);
    uint16_t a = sem_get(c, i.dst, l, i.width);
    sem_put(c, i.dst, l, i.width, i.width == 1 ? inc8(c, uint8_t(a)) : inc16(c, a));
    return sem_next;
}

template <class C>
SEM_INLINE sem_result sem_dec(C& c, const insn& i) {
    sem_loc l = sem_locate(c, i.dst);
    uint16_t a = sem_get(c, i.dst, l, i.width);
    sem_put(c, i.dst, l, i.width, i.width == 1 ? dec8(c, uint8_t(a)) : dec16(c, a));
    return sem_next;
}

// ---- multiplication and division ----------------------------------------------

template <class C>
SEM_INLINE sem_result sem_mul(C& c, const insn& i) {
    c.ip = i.off;
    uint16_t v = sem_read(c, i.dst, i.width);
    if (i.width == 1) {
        c.ax = uint16_t(uint8_t(c.ax) * uint8_t(v));
        c.cf = c.of = (c.ax >> 8) != 0;
    } else {
        uint32_t p = uint32_t(c.ax) * v;
        c.ax = uint16_t(p);
        c.dx = uint16_t(p >> 16);
        c.cf = c.of = c.dx != 0;
    }
    return sem_next;
}

template <class C>
SEM_INLINE sem_result sem_imul(C& c, const insn& i) {
    c.ip = i.off;
    uint16_t v = sem_read(c, i.dst, i.width);
    if (i.width == 1) {
        int16_t p = int16_t(int8_t(c.ax) * int8_t(v));
        c.ax = uint16_t(p);
        c.cf = c.of = p != int8_t(p);
    } else {
        int32_t p = int32_t(int16_t(c.ax)) * int16_t(v);
        c.ax = uint16_t(p);
        c.dx = uint16_t(uint32_t(p) >> 16);
        c.cf = c.of = p != int16_t(p);
    }
    return sem_next;
}

template <class C>
SEM_INLINE sem_result sem_imul3(C& c, const insn& i) {
    c.ip = i.off;
    int32_t p = int32_t(int16_t(sem_read(c, i.src, 2))) * int16_t(i.aux.val);
    sem_reg16(c, i.dst.reg) = uint16_t(p);
    c.cf = c.of = p != int16_t(p);
    return sem_next;
}

// Quotient and remainder of a division, or false for a division fault (zero
// divisor or quotient out of range). The signed forms work in 64 bits, so no
// dividend/divisor pair can trap on the host.
struct sem_quot {
    uint16_t q, r;
};

template <class C>
SEM_INLINE bool sem_divide(C& c, const insn& i, uint16_t v, sem_quot& out) {
    if (v == 0) return false;
    if (i.op == op_div) {
        if (i.width == 1) {
            uint32_t q = c.ax / uint8_t(v);
            if (q > 0xFF) return false;
            out = {uint16_t(q), uint16_t(c.ax % uint8_t(v))};
        } else {
            uint32_t n = (uint32_t(c.dx) << 16) | c.ax;
            uint32_t q = n / v;
            if (q > 0xFFFF) return false;
            out = {uint16_t(q), uint16_t(n % v)};
        }
    } else if (i.width == 1) {
        int32_t n = int16_t(c.ax), d = int8_t(v);
        int32_t q = n / d;
        if (q < -128 || q > 127) return false;
        out = {uint16_t(q), uint16_t(n % d)};
    } else {
        int64_t n = int32_t((uint32_t(c.dx) << 16) | c.ax), d = int16_t(v);
        int64_t q = n / d;
        if (q < -32768 || q > 32767) return false;
        out = {uint16_t(q), uint16_t(n % d)};
    }
    return true;
}

// True when the DIV/IDIV would fault in the current state (for callers that must
// not end the program, such as a single-step tool).
inline bool sem_divide_faults(const insn& i) {
    if (i.op == op_aam) return uint8_t(i.target) == 0;
    sem_quot qr;
    return !sem_divide(R, i, sem_read(i.dst, i.width), qr);
}

template <class C>
SEM_INLINE sem_result sem_div(C& c, const insn& i) {
    c.ip = i.off;
    uint16_t v = sem_read(c, i.dst, i.width);
    if (i.width == 2 && i.op == op_div) return div16(c, v, i.off) ? sem_next : sem_exit;
    sem_quot qr;
    if (!sem_divide(c, i, v, qr)) [[unlikely]] {
        regs_sync_out(c);
        divide_error(i.off);
        return sem_exit;
    }
    if (i.width == 1) c.ax = uint16_t((qr.r << 8) | uint8_t(qr.q));
    else {
        c.ax = qr.q;
        c.dx = qr.r;
    }
    return sem_next;
}

// ---- shifts and rotates ---------------------------------------------------------

// Shifts or rotates v (width w bits) by count (already AND 0x1F, not 0) and sets
// the flags of the operation; returns the result.
template <class C>
SEM_INLINE uint16_t sem_shift(C& c, uint8_t op, uint32_t v, unsigned n, unsigned w) {
    const uint32_t mask = w == 8 ? 0xFFu : 0xFFFFu;
    const unsigned top = w - 1;
    uint32_t r;
    switch (op) {
    case op_shl:
        r = n >= w ? 0 : (v << n) & mask;
        c.cf = n <= w ? (v >> (w - n)) & 1 : 0;
        c.of = c.cf ^ (r >> top);
        break;
    case op_shr:
        r = n >= w ? 0 : v >> n;
        c.cf = n <= w ? (v >> (n - 1)) & 1 : 0;
        c.of = uint8_t(v >> top);
        break;
    case op_sar: {
        int32_t s = w == 8 ? int32_t(int8_t(v)) : int32_t(int16_t(v));
        unsigned k = n >= w ? w - 1 : n;
        r = uint32_t(s >> k) & mask;
        c.cf = n >= w ? uint8_t(v >> top) : uint8_t((s >> (n - 1)) & 1);
        c.of = 0;
        break;
    }
    case op_rol: {
        unsigned k = n % w;
        r = ((v << k) | (v >> ((w - k) % w))) & mask;
        c.cf = r & 1;
        c.of = uint8_t((r >> top) ^ c.cf);
        return uint16_t(r);
    }
    case op_ror: {
        unsigned k = n % w;
        r = ((v >> k) | (v << ((w - k) % w))) & mask;
        c.cf = uint8_t(r >> top);
        c.of = uint8_t((r >> top) ^ ((r >> (top - 1)) & 1));
        return uint16_t(r);
    }
    case op_rcl: {
        unsigned k = n % (w + 1);
        uint32_t x = (uint32_t(c.cf) << w) | v;  // w + 1 bits
        if (k) x = ((x << k) | (x >> (w + 1 - k))) & ((mask << 1) | 1);
        r = x & mask;
        c.cf = uint8_t(x >> w);
        c.of = uint8_t(c.cf ^ (r >> top));
        return uint16_t(r);
    }
    default: {  // op_rcr
        unsigned k = n % (w + 1);
        uint32_t x = (uint32_t(c.cf) << w) | v;
        if (k) x = ((x >> k) | (x << (w + 1 - k))) & ((mask << 1) | 1);
        r = x & mask;
        c.cf = uint8_t(x >> w);
        c.of = uint8_t((r >> top) ^ ((r >> (top - 1)) & 1));
        return uint16_t(r);
    }
    }
    if (w == 8) szp8(c, uint8_t(r));
    else szp16(c, uint16_t(r));
    return uint16_t(r);
}

template <class C>
SEM_INLINE sem_result sem_shift_op(C& c, const insn& i) {
    unsigned n = sem_read(c, i.src, 1) & 0x1F;
    if (n == 0) return sem_next;
    sem_loc l = sem_locate(c, i.dst);
    uint16_t v = sem_get(c, i.dst, l, i.width);
    uint16_t r;
    if (i.op == op_shl && i.width == 2 && n == 1) r = shl16(c, v);
    else r = sem_shift(c, i.op, v, n, i.width * 8u);
    sem_put(c, i.dst, l, i.width, r);
    return sem_next;
}

// ---- near control transfer --------------------------------------------------------

template <class C>
SEM_INLINE bool sem_cond(C& c, uint8_t cc) {
    switch (cc) {
    case 0x0: return c.of;
    case 0x1: return !c.of;
    case 0x2: return c.cf;
    case 0x3: return !c.cf;
    case 0x4: return c.zf;
    case 0x5: return !c.zf;
    case 0x6: return c.cf | c.zf;
    case 0x7: return !(c.cf | c.zf);
    case 0x8: return c.sf;
    case 0x9: return !c.sf;
    case 0xA: return c.pf;
    case 0xB: return !c.pf;
    case 0xC: return c.sf != c.of;
    case 0xD: return c.sf == c.of;
    case 0xE: return c.zf || c.sf != c.of;
    default: return !c.zf && c.sf == c.of;
    }
}

// Continues at a direct target: the label when it is an instruction start of the
// segment, otherwise through the dispatch (which ends in bad_target).
template <class C>
SEM_INLINE sem_result sem_goto(C& c, const insn& i) {
    if (i.target_label >= 0) return sem_jump;
    c.ip = i.target;
    return sem_dispatch;
}

// A taken direct jump; backward ones are poll points (c.ip was stored already).
template <class C>
SEM_INLINE sem_result sem_taken(C& c, const insn& i) {
    if ((i.flags & insn_backward) && sem_poll(c)) [[unlikely]]
        return sem_exit;
    return sem_goto(c, i);
}

template <class C>
SEM_INLINE sem_result sem_jcc(C& c, const insn& i) {
    if (i.flags & insn_backward) c.ip = i.off;
    return sem_cond(c, i.cond) ? sem_taken(c, i) : sem_next;
}

template <class C>
SEM_INLINE sem_result sem_jcxz(C& c, const insn& i) {
    if (i.flags & insn_backward) c.ip = i.off;
    return c.cx == 0 ? sem_taken(c, i) : sem_next;
}

template <class C>
SEM_INLINE sem_result sem_loop(C& c, const insn& i) {
    if (i.flags & insn_backward) c.ip = i.off;
    c.cx = uint16_t(c.cx - 1);
    return c.cx != 0 ? sem_taken(c, i) : sem_next;
}

template <class C>
SEM_INLINE sem_result sem_loopne(C& c, const insn& i) {
    if (i.flags & insn_backward) c.ip = i.off;
    c.cx = uint16_t(c.cx - 1);
    return c.cx != 0 && !c.zf ? sem_taken(c, i) : sem_next;
}

template <class C>
SEM_INLINE sem_result sem_jmp(C& c, const insn& i) {
    if (i.flags & insn_backward) c.ip = i.off;
    return sem_taken(c, i);
}

template <class C>
SEM_INLINE sem_result sem_call(C& c, const insn& i) {
    push16(c, sem_next_ip(i));
    return sem_goto(c, i);
}

template <class C>
SEM_INLINE sem_result sem_jmp_ind(C& c, const insn& i) {
    c.ip = sem_read(c, i.dst, 2);
    return sem_dispatch;
}

template <class C>
SEM_INLINE sem_result sem_call_ind(C& c, const insn& i) {
    uint16_t t = sem_read(c, i.dst, 2);
    push16(c, sem_next_ip(i));
    c.ip = t;
    return sem_dispatch;
}

template <class C>
SEM_INLINE sem_result sem_ret(C& c, const insn& i) {
    c.ip = pop16(c);
    c.sp = uint16_t(c.sp + i.target);
    return sem_dispatch;
}

// ---- far transfers and interrupts ------------------------------------------------

template <class C>
SEM_INLINE sem_result sem_jmp_far(C& c, const insn& i) {
    c.cs = i.target_seg;
    c.ip = i.target;
    return sem_exit;
}

template <class C>
SEM_INLINE sem_result sem_call_far(C& c, const insn& i) {
    push16(c, c.cs);
    push16(c, sem_next_ip(i));
    c.cs = i.target_seg;
    c.ip = i.target;
    return sem_exit;
}

template <class C>
SEM_INLINE sem_result sem_jmp_far_mem(C& c, const insn& i) {
    sem_loc l = sem_locate(c, i.dst);
    uint16_t off = rw(l.seg, l.off);
    uint16_t seg = rw(l.seg, uint16_t(l.off + 2));
    c.cs = seg;
    c.ip = off;
    return sem_exit;
}

template <class C>
SEM_INLINE sem_result sem_call_far_mem(C& c, const insn& i) {
    sem_loc l = sem_locate(c, i.dst);
    uint16_t off = rw(l.seg, l.off);
    uint16_t seg = rw(l.seg, uint16_t(l.off + 2));
    push16(c, c.cs);
    push16(c, sem_next_ip(i));
    c.cs = seg;
    c.ip = off;
    return sem_exit;
}

template <class C>
SEM_INLINE sem_result sem_retf(C& c, const insn& i) {
    c.ip = pop16(c);
    c.cs = pop16(c);
    c.sp = uint16_t(c.sp + i.target);
    return sem_exit;
}

template <class C>
SEM_INLINE sem_result sem_int(C& c, const insn& i) {
    c.ip = sem_next_ip(i);
    return sem_do_int(c, uint8_t(i.target)) ? sem_exit : sem_next;
}

template <class C>
SEM_INLINE sem_result sem_iret(C& c, const insn&) {
    do_iret(c);
    return sem_exit;
}

// ---- ports -----------------------------------------------------------------------

template <class C>
SEM_INLINE uint16_t sem_port(C& c, const insn& i) {
    return i.src.kind == opnd_imm ? i.src.val : c.dx;
}

template <class C>
SEM_INLINE sem_result sem_in(C& c, const insn& i) {
    c.ip = i.off;
    if (sem_poll(c)) [[unlikely]]
        return sem_exit;
    // A port read neither looks at R nor changes it: the register file goes
    // back to R only when the poll above runs the service.
    uint16_t port = sem_port(c, i);
    uint16_t v = uint16_t(i.width == 1 ? cpu_hooks.port_in(port) : cpu_hooks.port_in16(port));
    if (i.width == 1) regs_set_al(c, uint8_t(v));
    else c.ax = v;
    return sem_next;
}

template <class C>
SEM_INLINE sem_result sem_out(C& c, const insn& i) {
    regs_sync_out(c);
    if (i.width == 1) cpu_hooks.port_out(sem_port(c, i), uint8_t(c.ax));
    else cpu_hooks.port_out16(sem_port(c, i), c.ax);
    regs_sync_in(c);
    return sem_next;
}

// ---- string instructions (src.reg: the source segment register) -------------------

template <class C>
SEM_INLINE uint16_t sem_string_step(C& c, const insn& i) {
    return uint16_t(c.df ? -int(i.width) : int(i.width));
}

template <class C>
SEM_INLINE sem_result sem_movs(C& c, const insn& i) {
    if (i.width == 1) {
        str_movs_b(c, sem_reg16(c, i.src.reg), i.rep != rep_none);
        return sem_next;
    }
    if (i.rep != rep_none && c.cx == 0) return sem_next;
    uint16_t d = sem_string_step(c, i), seg = sem_reg16(c, i.src.reg);
    if (i.rep != rep_none && !c.df) {
        // Word after word forward equals memmove unless the destination starts
        // inside the source after its start (as for MOVSB).
        uint32_t n = 2u * c.cx, from = mem_plain_block(seg, c.si, n), to = mem_plain_block(c.es, c.di, n);
        if (from != 0xFFFFFFFFu && to != 0xFFFFFFFFu && (to <= from || to >= from + n)) {
            std::memmove(M + to, M + from, n);
            c.si = uint16_t(c.si + n);
            c.di = uint16_t(c.di + n);
            c.cx = 0;
            return sem_next;
        }
    }
    for (;;) {
        ww(c.es, c.di, rw(seg, c.si));
        c.si = uint16_t(c.si + d);
        c.di = uint16_t(c.di + d);
        if (i.rep == rep_none || --c.cx == 0) return sem_next;
    }
}

template <class C>
SEM_INLINE sem_result sem_stos(C& c, const insn& i) {
    if (i.width == 1) {
        str_stos_b(c, i.rep != rep_none);
        return sem_next;
    }
    if (i.rep == rep_none) {
        str_stos_w(c);
        return sem_next;
    }
    if (c.cx == 0) return sem_next;
    uint16_t d = sem_string_step(c, i);
    if (!c.df) {
        uint32_t n = 2u * c.cx, to = mem_plain_block(c.es, c.di, n);
        if (to != 0xFFFFFFFFu) {
            uint16_t v = c.ax;
            for (uint32_t k = 0; k < n; k += 2) std::memcpy(M + to + k, &v, 2);
            c.di = uint16_t(c.di + n);
            c.cx = 0;
            return sem_next;
        }
    }
    for (;;) {
        ww(c.es, c.di, c.ax);
        c.di = uint16_t(c.di + d);
        if (--c.cx == 0) return sem_next;
    }
}

template <class C>
SEM_INLINE sem_result sem_lods(C& c, const insn& i) {
    if (i.rep != rep_none && c.cx == 0) return sem_next;
    uint16_t d = sem_string_step(c, i), seg = sem_reg16(c, i.src.reg);
    for (;;) {
        if (i.width == 1) regs_set_al(c, rb(seg, c.si));
        else c.ax = rw(seg, c.si);
        c.si = uint16_t(c.si + d);
        if (i.rep == rep_none || --c.cx == 0) return sem_next;
    }
}

// REPE/REPNE end test after one compare element.
template <class C>
SEM_INLINE bool sem_rep_continues(C& c, const insn& i) {
    if (i.rep == rep_none || --c.cx == 0) return false;
    return i.rep == rep_repe ? c.zf : !c.zf;
}

// REPE/REPNE CMPSB or SCASB forward over plain RAM (mem_plain_block): the
// elements up to the one that ends the repetition, whose flags are the result.
// `from` is the linear address of the source, or 0xFFFFFFFF for SCASB (AL).
template <class C>
SEM_INLINE void sem_rep_compare_block(C& c, const insn& i, uint32_t from, uint32_t to) {
    const bool want_equal = i.rep == rep_repe;
    const uint32_t n = c.cx;
    uint8_t a, b;
    uint32_t k = 0;
    do {
        a = from != 0xFFFFFFFFu ? M[from + k] : uint8_t(c.ax);
        b = M[to + k];
        k++;
    } while (k < n && (a == b) == want_equal);
    sub8(c, a, b);
    if (from != 0xFFFFFFFFu) c.si = uint16_t(c.si + k);
    c.di = uint16_t(c.di + k);
    c.cx = uint16_t(n - k);
}

template <class C>
SEM_INLINE sem_result sem_cmps(C& c, const insn& i) {
    if (i.rep != rep_none && c.cx == 0) return sem_next;
    uint16_t d = sem_string_step(c, i), seg = sem_reg16(c, i.src.reg);
    if (i.rep != rep_none && i.width == 1 && !c.df) {
        uint32_t from = mem_plain_block(seg, c.si, c.cx), to = mem_plain_block(c.es, c.di, c.cx);
        if (from != 0xFFFFFFFFu && to != 0xFFFFFFFFu) {
            sem_rep_compare_block(c, i, from, to);
            return sem_next;
        }
    }
    do {
        if (i.width == 1) sub8(c, rb(seg, c.si), rb(c.es, c.di));
        else sub16(c, rw(seg, c.si), rw(c.es, c.di));
        c.si = uint16_t(c.si + d);
        c.di = uint16_t(c.di + d);
    } while (sem_rep_continues(c, i));
    return sem_next;
}

template <class C>
SEM_INLINE sem_result sem_scas(C& c, const insn& i) {
    if (i.rep != rep_none && c.cx == 0) return sem_next;
    uint16_t d = sem_string_step(c, i);
    if (i.rep != rep_none && i.width == 1 && !c.df) {
        uint32_t to = mem_plain_block(c.es, c.di, c.cx);
        if (to != 0xFFFFFFFFu) {
            sem_rep_compare_block(c, i, 0xFFFFFFFFu, to);
            return sem_next;
        }
    }
    do {
        if (i.width == 1) sub8(c, uint8_t(c.ax), rb(c.es, c.di));
        else sub16(c, c.ax, rw(c.es, c.di));
        c.di = uint16_t(c.di + d);
    } while (sem_rep_continues(c, i));
    return sem_next;
}

// ---- decimal and ASCII adjust, INTO --------------------------------------------------

template <class C>
SEM_INLINE sem_result sem_das(C& c, const insn&) {
    uint8_t al = uint8_t(c.ax), cf = c.cf, r = al;
    c.cf = 0;
    if ((al & 0xF) > 9 || c.af) {
        c.cf = uint8_t(cf | (r < 6));
        r = uint8_t(r - 6);
        c.af = 1;
    } else {
        c.af = 0;
    }
    if (al > 0x99 || cf) {
        r = uint8_t(r - 0x60);
        c.cf = 1;
    }
    regs_set_al(c, r);
    szp8(c, r);
    return sem_next;
}

// AAM base: AH = AL / base, AL = AL % base; a base of 0 is a division fault.
template <class C>
SEM_INLINE sem_result sem_aam(C& c, const insn& i) {
    c.ip = i.off;
    uint8_t base = uint8_t(i.target);
    if (base == 0) [[unlikely]] {
        regs_sync_out(c);
        divide_error(i.off);
        return sem_exit;
    }
    uint8_t al = uint8_t(c.ax);
    c.ax = uint16_t(((al / base) << 8) | (al % base));
    szp8(c, uint8_t(c.ax));
    return sem_next;
}

template <class C>
SEM_INLINE sem_result sem_aad(C& c, const insn& i) {
    uint8_t al = uint8_t(uint8_t(c.ax) + uint8_t(c.ax >> 8) * uint8_t(i.target));
    c.ax = al;
    szp8(c, al);
    return sem_next;
}

template <class C>
SEM_INLINE sem_result sem_into(C& c, const insn& i) {
    if (!c.of) return sem_next;
    c.ip = sem_next_ip(i);
    return sem_do_int(c, 4) ? sem_exit : sem_next;
}

// ---- sites that end the program (a fatal request; the run is left) -----------------------

template <class C>
inline sem_result sem_bad(C& c, const insn& i) {
    c.ip = i.off;
    regs_sync_out(c);
    bad_insn(i.off, i.text);
    return sem_exit;
}

// Falling off the end of the range: a jump to the first offset after it.
template <class C>
inline sem_result sem_fall_off(C& c, const insn& i) {
    c.ip = i.off;
    regs_sync_out(c);
    bad_target();
    return sem_exit;
}

// ---- the whole instruction set ----------------------------------------------------------

template <class C>
SEM_INLINE sem_result sem_exec(C& c, const insn& i) {
    switch (i.op) {
#define SEM_EXEC_CASE(op, rule) \
    case op: return rule(c, i);
        INSN_OPS(SEM_EXEC_CASE)
#undef SEM_EXEC_CASE
    case op_fall_off: return sem_fall_off(c, i);
    default: return sem_bad(c, i);
    }
}

// ---- the same rules on R ---------------------------------------------------------------

SEM_INLINE sem_result sem_exec(const insn& i) { return sem_exec(R, i); }

inline sem_result sem_bad(const insn& i) { return sem_bad(R, i); }
inline sem_result sem_fall_off(const insn& i) { return sem_fall_off(R, i); }
