// Instruction semantics shared by every back end. Each supported operation is
// carried out by one inline function taking the insn (its name is
// insn_sem_function(op), e.g. sem_alu for ADD..TEST) and returning a sem_result;
// sem_exec switches over them. See core/decode.h for how a back end
// acts on the result. All effects go to R and M through the helpers of alu.h and
// stack.h, the memory operations, do_int, the ports and poll_service.
#pragma once
#include "core/alu.h"
#include "core/decode.h"
#include "core/machine.h"
#include "core/stack.h"
#include "dos/interrupts.h"
#include "dos/ports.h"
#include "dos/timing.h"

enum sem_result : uint8_t { sem_next, sem_jump, sem_dispatch, sem_exit };

#define SEM_INLINE inline __attribute__((always_inline))

// ---- operands -------------------------------------------------------------

SEM_INLINE uint16_t& sem_reg16(uint8_t roff) { return *reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(&R) + roff); }
SEM_INLINE uint8_t& sem_reg8(uint8_t roff) { return *(reinterpret_cast<uint8_t*>(&R) + roff); }

SEM_INLINE uint16_t sem_ea(const insn_operand& o) {
    uint16_t d = o.val;
    switch (o.ea) {
    case ea_bx_si: return uint16_t(R.bx + R.si + d);
    case ea_bx_di: return uint16_t(R.bx + R.di + d);
    case ea_bp_si: return uint16_t(R.bp + R.si + d);
    case ea_bp_di: return uint16_t(R.bp + R.di + d);
    case ea_si: return uint16_t(R.si + d);
    case ea_di: return uint16_t(R.di + d);
    case ea_bp: return uint16_t(R.bp + d);
    case ea_bx: return uint16_t(R.bx + d);
    default: return d;
    }
}

// A resolved operand location: the address of a memory operand is computed once
// for a read-modify-write.
struct sem_loc {
    uint16_t seg, off;
};

SEM_INLINE sem_loc sem_locate(const insn_operand& o) {
    if (o.kind != opnd_mem) return {0, 0};
    return {sem_reg16(o.reg), sem_ea(o)};
}

SEM_INLINE uint16_t sem_get(const insn_operand& o, const sem_loc& l, int w) {
    switch (o.kind) {
    case opnd_reg: return w == 1 ? sem_reg8(o.reg) : sem_reg16(o.reg);
    case opnd_mem: return w == 1 ? rb(l.seg, l.off) : rw(l.seg, l.off);
    default: return o.val;
    }
}

SEM_INLINE void sem_put(const insn_operand& o, const sem_loc& l, int w, uint16_t v) {
    if (o.kind == opnd_reg) {
        if (w == 1) sem_reg8(o.reg) = uint8_t(v);
        else sem_reg16(o.reg) = v;
    } else if (w == 1) {
        wb(l.seg, l.off, uint8_t(v));
    } else {
        ww(l.seg, l.off, v);
    }
}

SEM_INLINE uint16_t sem_read(const insn_operand& o, int w) { return sem_get(o, sem_locate(o), w); }

SEM_INLINE uint16_t sem_next_ip(const insn& i) { return uint16_t(i.off + i.len); }

// Poll point: R.ip already holds the offset of the instruction that carries it.
SEM_INLINE void sem_poll() {
    if (--poll_counter <= 0) poll_service();
}

// ---- data transfer ----------------------------------------------------------

SEM_INLINE sem_result sem_mov(const insn& i) {
    uint16_t v = sem_read(i.src, i.width);
    sem_put(i.dst, sem_locate(i.dst), i.width, v);
    return sem_next;
}

SEM_INLINE sem_result sem_xchg(const insn& i) {
    sem_loc ld = sem_locate(i.dst), ls = sem_locate(i.src);
    uint16_t a = sem_get(i.dst, ld, i.width), b = sem_get(i.src, ls, i.width);
    sem_put(i.dst, ld, i.width, b);
    sem_put(i.src, ls, i.width, a);
    return sem_next;
}

SEM_INLINE sem_result sem_lea(const insn& i) {
    sem_reg16(i.dst.reg) = sem_ea(i.src);
    return sem_next;
}

SEM_INLINE void sem_load_far(const insn& i, uint16_t& seg_reg) {
    sem_loc l = sem_locate(i.src);
    uint16_t off = rw(l.seg, l.off);
    uint16_t seg = rw(l.seg, uint16_t(l.off + 2));
    sem_reg16(i.dst.reg) = off;
    seg_reg = seg;
}
SEM_INLINE sem_result sem_lds(const insn& i) { sem_load_far(i, R.ds); return sem_next; }
SEM_INLINE sem_result sem_les(const insn& i) { sem_load_far(i, R.es); return sem_next; }

SEM_INLINE sem_result sem_push(const insn& i) {
    push16(sem_read(i.dst, 2));
    return sem_next;
}

SEM_INLINE sem_result sem_pop(const insn& i) {
    uint16_t v = pop16();
    sem_put(i.dst, sem_locate(i.dst), 2, v);
    return sem_next;
}

SEM_INLINE sem_result sem_pushf(const insn&) { push16(flags_pack()); return sem_next; }
SEM_INLINE sem_result sem_popf(const insn&) { flags_unpack(pop16()); return sem_next; }
SEM_INLINE sem_result sem_cbw(const insn&) { R.ah = R.al >= 0x80 ? 0xFF : 0; return sem_next; }
SEM_INLINE sem_result sem_cwd(const insn&) { R.dx = R.ax >= 0x8000 ? 0xFFFF : 0; return sem_next; }

// ENTER size, level (target = size, target_seg = level). Levels above 0 copy the
// enclosing frame pointers as the 80186 does.
SEM_INLINE sem_result sem_enter(const insn& i) {
    uint8_t level = i.target_seg & 0x1F;
    push16(R.bp);
    uint16_t frame = R.sp;
    if (level > 0) {
        for (int k = 1; k < level; k++) {
            R.bp = uint16_t(R.bp - 2);
            push16(rw(R.ss, R.bp));
        }
        push16(frame);
    }
    R.bp = frame;
    R.sp = uint16_t(R.sp - i.target);
    return sem_next;
}

SEM_INLINE sem_result sem_leave(const insn&) {
    R.sp = R.bp;
    R.bp = pop16();
    return sem_next;
}

SEM_INLINE sem_result sem_xlat(const insn& i) {
    R.al = rb(sem_reg16(i.src.reg), uint16_t(R.bx + R.al));
    return sem_next;
}

SEM_INLINE sem_result sem_sahf(const insn&) {
    R.cf = R.ah & 1;
    R.pf = (R.ah >> 2) & 1;
    R.af = (R.ah >> 4) & 1;
    R.zf = (R.ah >> 6) & 1;
    R.sf = (R.ah >> 7) & 1;
    return sem_next;
}

SEM_INLINE sem_result sem_nop(const insn&) { return sem_next; }

// ---- flag instructions --------------------------------------------------------

SEM_INLINE sem_result sem_clc(const insn&) { R.cf = 0; return sem_next; }
SEM_INLINE sem_result sem_stc(const insn&) { R.cf = 1; return sem_next; }
SEM_INLINE sem_result sem_cmc(const insn&) { R.cf = uint8_t(1 - R.cf); return sem_next; }
SEM_INLINE sem_result sem_cld(const insn&) { R.df = 0; return sem_next; }
SEM_INLINE sem_result sem_std(const insn&) { R.df = 1; return sem_next; }
SEM_INLINE sem_result sem_cli(const insn&) { R.if_ = 0; return sem_next; }
SEM_INLINE sem_result sem_sti(const insn&) { R.if_ = 1; return sem_next; }

// ---- arithmetic and logic -----------------------------------------------------

SEM_INLINE uint8_t sem_adc8(uint8_t a, uint8_t b) {
    uint32_t w = uint32_t(a) + b + R.cf;
    uint8_t r = uint8_t(w);
    R.cf = uint8_t(w >> 8);
    R.of = ((a ^ r) & (b ^ r)) >> 7;
    R.af = ((a ^ b ^ r) >> 4) & 1;
    szp8(r);
    return r;
}

SEM_INLINE uint16_t sem_logic_flags(uint16_t r, int w) {
    R.cf = 0;
    R.of = 0;
    if (w == 1) szp8(uint8_t(r));
    else szp16(r);
    return r;
}

// Computes dst op src for the two-operand arithmetic and logic group; stores the
// result unless the operation is CMP or TEST.
SEM_INLINE sem_result sem_alu(const insn& i) {
    const int w = i.width;
    sem_loc l = sem_locate(i.dst);
    uint16_t a = sem_get(i.dst, l, w);
    uint16_t b = sem_read(i.src, w);
    uint16_t r;
    switch (i.op) {
    case op_add: r = w == 1 ? add8(uint8_t(a), uint8_t(b)) : add16(a, b); break;
    case op_adc: r = w == 1 ? sem_adc8(uint8_t(a), uint8_t(b)) : adc16(a, b); break;
    case op_sub: case op_cmp: r = w == 1 ? sub8(uint8_t(a), uint8_t(b)) : sub16(a, b); break;
    case op_sbb: r = w == 1 ? sbb8(uint8_t(a), uint8_t(b)) : sbb16(a, b); break;
    case op_and: case op_test: r = sem_logic_flags(a & b, w); break;
    case op_or: r = sem_logic_flags(a | b, w); break;
    default: r = sem_logic_flags(a ^ b, w); break;  // op_xor
    }
    if (i.op != op_cmp && i.op != op_test) sem_put(i.dst, l, w, r);
    return sem_next;
}

SEM_INLINE sem_result sem_neg(const insn& i) {
    sem_loc l = sem_locate(i.dst);
    uint16_t a = sem_get(i.dst, l, i.width);
    uint16_t r = i.width == 1 ? sub8(0, uint8_t(a)) : sub16(0, a);
    sem_put(i.dst, l, i.width, r);
    return sem_next;
}

SEM_INLINE sem_result sem_not(const insn& i) {
    sem_loc l = sem_locate(i.dst);
    sem_put(i.dst, l, i.width, uint16_t(~sem_get(i.dst, l, i.width)));
    return sem_next;
}

SEM_INLINE sem_result sem_inc(const insn& i) {
    sem_loc l = sem_locate(i.dst);
    uint16_t a = sem_get(i.dst, l, i.width);
    sem_put(i.dst, l, i.width, i.width == 1 ? inc8(uint8_t(a)) : inc16(a));
    return sem_next;
}

SEM_INLINE sem_result sem_dec(const insn& i) {
    sem_loc l = sem_locate(i.dst);
    uint16_t a = sem_get(i.dst, l, i.width);
    sem_put(i.dst, l, i.width, i.width == 1 ? dec8(uint8_t(a)) : dec16(a));
    return sem_next;
}

// ---- multiplication and division ----------------------------------------------

SEM_INLINE sem_result sem_mul(const insn& i) {
    R.ip = i.off;
    uint16_t v = sem_read(i.dst, i.width);
    if (i.width == 1) {
        R.ax = uint16_t(R.al * uint8_t(v));
        R.cf = R.of = R.ah != 0;
    } else {
        uint32_t p = uint32_t(R.ax) * v;
        R.ax = uint16_t(p);
        R.dx = uint16_t(p >> 16);
        R.cf = R.of = R.dx != 0;
    }
    return sem_next;
}

SEM_INLINE sem_result sem_imul(const insn& i) {
    R.ip = i.off;
    uint16_t v = sem_read(i.dst, i.width);
    if (i.width == 1) {
        int16_t p = int16_t(int8_t(R.al) * int8_t(v));
        R.ax = uint16_t(p);
        R.cf = R.of = p != int8_t(p);
    } else {
        int32_t p = int32_t(int16_t(R.ax)) * int16_t(v);
        R.ax = uint16_t(p);
        R.dx = uint16_t(uint32_t(p) >> 16);
        R.cf = R.of = p != int16_t(p);
    }
    return sem_next;
}

SEM_INLINE sem_result sem_imul3(const insn& i) {
    R.ip = i.off;
    int32_t p = int32_t(int16_t(sem_read(i.src, 2))) * int16_t(i.aux.val);
    sem_reg16(i.dst.reg) = uint16_t(p);
    R.cf = R.of = p != int16_t(p);
    return sem_next;
}

// Quotient and remainder of a division, or false for a division fault (zero
// divisor or quotient out of range). The signed forms work in 64 bits, so no
// dividend/divisor pair can trap on the host.
struct sem_quot {
    uint16_t q, r;
};

SEM_INLINE bool sem_divide(const insn& i, uint16_t v, sem_quot& out) {
    if (v == 0) return false;
    if (i.op == op_div) {
        if (i.width == 1) {
            uint32_t q = R.ax / uint8_t(v);
            if (q > 0xFF) return false;
            out = {uint16_t(q), uint16_t(R.ax % uint8_t(v))};
        } else {
            uint32_t n = (uint32_t(R.dx) << 16) | R.ax;
            uint32_t q = n / v;
            if (q > 0xFFFF) return false;
            out = {uint16_t(q), uint16_t(n % v)};
        }
    } else if (i.width == 1) {
        int32_t n = int16_t(R.ax), d = int8_t(v);
        int32_t q = n / d;
        if (q < -128 || q > 127) return false;
        out = {uint16_t(q), uint16_t(n % d)};
    } else {
        int64_t n = int32_t((uint32_t(R.dx) << 16) | R.ax), d = int16_t(v);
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
    return !sem_divide(i, sem_read(i.dst, i.width), qr);
}

SEM_INLINE sem_result sem_div(const insn& i) {
    R.ip = i.off;
    uint16_t v = sem_read(i.dst, i.width);
    if (i.width == 2 && i.op == op_div) {
        div16(v, i.off);
        return sem_next;
    }
    sem_quot qr;
    if (!sem_divide(i, v, qr)) divide_error(i.off);
    if (i.width == 1) {
        R.al = uint8_t(qr.q);
        R.ah = uint8_t(qr.r);
    } else {
        R.ax = qr.q;
        R.dx = qr.r;
    }
    return sem_next;
}

// ---- shifts and rotates ---------------------------------------------------------

// Shifts or rotates v (width w bits) by count (already AND 0x1F, not 0) and sets
// the flags of the operation; returns the result.
SEM_INLINE uint16_t sem_shift(uint8_t op, uint32_t v, unsigned c, unsigned w) {
    const uint32_t mask = w == 8 ? 0xFFu : 0xFFFFu;
    const unsigned top = w - 1;
    uint32_t r;
    switch (op) {
    case op_shl:
        r = c >= w ? 0 : (v << c) & mask;
        R.cf = c <= w ? (v >> (w - c)) & 1 : 0;
        R.of = R.cf ^ (r >> top);
        break;
    case op_shr:
        r = c >= w ? 0 : v >> c;
        R.cf = c <= w ? (v >> (c - 1)) & 1 : 0;
        R.of = uint8_t(v >> top);
        break;
    case op_sar: {
        int32_t s = w == 8 ? int32_t(int8_t(v)) : int32_t(int16_t(v));
        unsigned k = c >= w ? w - 1 : c;
        r = uint32_t(s >> k) & mask;
        R.cf = c >= w ? uint8_t(v >> top) : uint8_t((s >> (c - 1)) & 1);
        R.of = 0;
        break;
    }
    case op_rol: {
        unsigned k = c % w;
        r = ((v << k) | (v >> ((w - k) % w))) & mask;
        R.cf = r & 1;
        R.of = uint8_t((r >> top) ^ R.cf);
        return uint16_t(r);
    }
    case op_ror: {
        unsigned k = c % w;
        r = ((v >> k) | (v << ((w - k) % w))) & mask;
        R.cf = uint8_t(r >> top);
        R.of = uint8_t((r >> top) ^ ((r >> (top - 1)) & 1));
        return uint16_t(r);
    }
    case op_rcl: {
        unsigned k = c % (w + 1);
        uint32_t x = (uint32_t(R.cf) << w) | v;  // w + 1 bits
        if (k) x = ((x << k) | (x >> (w + 1 - k))) & ((mask << 1) | 1);
        r = x & mask;
        R.cf = uint8_t(x >> w);
        R.of = uint8_t(R.cf ^ (r >> top));
        return uint16_t(r);
    }
    default: {  // op_rcr
        unsigned k = c % (w + 1);
        uint32_t x = (uint32_t(R.cf) << w) | v;
        if (k) x = ((x >> k) | (x << (w + 1 - k))) & ((mask << 1) | 1);
        r = x & mask;
        R.cf = uint8_t(x >> w);
        R.of = uint8_t((r >> top) ^ ((r >> (top - 1)) & 1));
        return uint16_t(r);
    }
    }
    if (w == 8) szp8(uint8_t(r));
    else szp16(uint16_t(r));
    return uint16_t(r);
}

SEM_INLINE sem_result sem_shift_op(const insn& i) {
    unsigned c = sem_read(i.src, 1) & 0x1F;
    if (c == 0) return sem_next;
    sem_loc l = sem_locate(i.dst);
    uint16_t v = sem_get(i.dst, l, i.width);
    uint16_t r;
    if (i.op == op_shl && i.width == 2 && c == 1) r = shl16(v);
    else r = sem_shift(i.op, v, c, i.width * 8u);
    sem_put(i.dst, l, i.width, r);
    return sem_next;
}

// ---- near control transfer --------------------------------------------------------

SEM_INLINE bool sem_cond(uint8_t c) {
    switch (c) {
    case 0x0: return R.of;
    case 0x1: return !R.of;
    case 0x2: return R.cf;
    case 0x3: return !R.cf;
    case 0x4: return R.zf;
    case 0x5: return !R.zf;
    case 0x6: return R.cf | R.zf;
    case 0x7: return !(R.cf | R.zf);
    case 0x8: return R.sf;
    case 0x9: return !R.sf;
    case 0xA: return R.pf;
    case 0xB: return !R.pf;
    case 0xC: return R.sf != R.of;
    case 0xD: return R.sf == R.of;
    case 0xE: return R.zf || R.sf != R.of;
    default: return !R.zf && R.sf == R.of;
    }
}

// Continues at a direct target: the label when it is an instruction start of the
// segment, otherwise through the dispatch (which ends in bad_target).
SEM_INLINE sem_result sem_goto(const insn& i) {
    if (i.target_label >= 0) return sem_jump;
    R.ip = i.target;
    return sem_dispatch;
}

// A taken direct jump; backward ones are poll points (R.ip was stored already).
SEM_INLINE sem_result sem_taken(const insn& i) {
    if (i.flags & insn_backward) sem_poll();
    return sem_goto(i);
}

SEM_INLINE sem_result sem_jcc(const insn& i) {
    if (i.flags & insn_backward) R.ip = i.off;
    return sem_cond(i.cond) ? sem_taken(i) : sem_next;
}

SEM_INLINE sem_result sem_jcxz(const insn& i) {
    if (i.flags & insn_backward) R.ip = i.off;
    return R.cx == 0 ? sem_taken(i) : sem_next;
}

SEM_INLINE sem_result sem_loop(const insn& i) {
    if (i.flags & insn_backward) R.ip = i.off;
    R.cx = uint16_t(R.cx - 1);
    return R.cx != 0 ? sem_taken(i) : sem_next;
}

SEM_INLINE sem_result sem_loopne(const insn& i) {
    if (i.flags & insn_backward) R.ip = i.off;
    R.cx = uint16_t(R.cx - 1);
    return R.cx != 0 && !R.zf ? sem_taken(i) : sem_next;
}

SEM_INLINE sem_result sem_jmp(const insn& i) {
    if (i.flags & insn_backward) R.ip = i.off;
    return sem_taken(i);
}

SEM_INLINE sem_result sem_call(const insn& i) {
    push16(sem_next_ip(i));
    return sem_goto(i);
}

SEM_INLINE sem_result sem_jmp_ind(const insn& i) {
    R.ip = sem_read(i.dst, 2);
    return sem_dispatch;
}

SEM_INLINE sem_result sem_call_ind(const insn& i) {
    uint16_t t = sem_read(i.dst, 2);
    push16(sem_next_ip(i));
    R.ip = t;
    return sem_dispatch;
}

SEM_INLINE sem_result sem_ret(const insn& i) {
    R.ip = pop16();
    R.sp = uint16_t(R.sp + i.target);
    return sem_dispatch;
}

// ---- far transfers and interrupts ------------------------------------------------

SEM_INLINE sem_result sem_jmp_far(const insn& i) {
    R.cs = i.target_seg;
    R.ip = i.target;
    return sem_exit;
}

SEM_INLINE sem_result sem_call_far(const insn& i) {
    push16(R.cs);
    push16(sem_next_ip(i));
    R.cs = i.target_seg;
    R.ip = i.target;
    return sem_exit;
}

SEM_INLINE sem_result sem_jmp_far_mem(const insn& i) {
    sem_loc l = sem_locate(i.dst);
    uint16_t off = rw(l.seg, l.off);
    uint16_t seg = rw(l.seg, uint16_t(l.off + 2));
    R.cs = seg;
    R.ip = off;
    return sem_exit;
}

SEM_INLINE sem_result sem_call_far_mem(const insn& i) {
    sem_loc l = sem_locate(i.dst);
    uint16_t off = rw(l.seg, l.off);
    uint16_t seg = rw(l.seg, uint16_t(l.off + 2));
    push16(R.cs);
    push16(sem_next_ip(i));
    R.cs = seg;
    R.ip = off;
    return sem_exit;
}

SEM_INLINE sem_result sem_retf(const insn& i) {
    R.ip = pop16();
    R.cs = pop16();
    R.sp = uint16_t(R.sp + i.target);
    return sem_exit;
}

SEM_INLINE sem_result sem_int(const insn& i) {
    R.ip = sem_next_ip(i);
    return do_int(uint8_t(i.target)) ? sem_exit : sem_next;
}

SEM_INLINE sem_result sem_iret(const insn&) {
    do_iret();
    return sem_exit;
}

// ---- ports -----------------------------------------------------------------------

SEM_INLINE uint16_t sem_port(const insn& i) { return i.src.kind == opnd_imm ? i.src.val : R.dx; }

SEM_INLINE sem_result sem_in(const insn& i) {
    R.ip = i.off;
    sem_poll();
    if (i.width == 1) R.al = uint8_t(port_in(sem_port(i)));
    else R.ax = uint16_t(port_in16(sem_port(i)));
    return sem_next;
}

SEM_INLINE sem_result sem_out(const insn& i) {
    if (i.width == 1) port_out(sem_port(i), R.al);
    else port_out16(sem_port(i), R.ax);
    return sem_next;
}

// ---- string instructions (src.reg: the source segment register) -------------------

SEM_INLINE uint16_t sem_string_step(const insn& i) {
    return uint16_t(R.df ? -int(i.width) : int(i.width));
}

SEM_INLINE sem_result sem_movs(const insn& i) {
    if (i.width == 1) {
        str_movs_b(sem_reg16(i.src.reg), i.rep != rep_none);
        return sem_next;
    }
    if (i.rep != rep_none && R.cx == 0) return sem_next;
    uint16_t d = sem_string_step(i), seg = sem_reg16(i.src.reg);
    for (;;) {
        ww(R.es, R.di, rw(seg, R.si));
        R.si = uint16_t(R.si + d);
        R.di = uint16_t(R.di + d);
        if (i.rep == rep_none || --R.cx == 0) return sem_next;
    }
}

SEM_INLINE sem_result sem_stos(const insn& i) {
    if (i.width == 1) {
        str_stos_b(i.rep != rep_none);
        return sem_next;
    }
    if (i.rep == rep_none) {
        str_stos_w();
        return sem_next;
    }
    if (R.cx == 0) return sem_next;
    uint16_t d = sem_string_step(i);
    for (;;) {
        ww(R.es, R.di, R.ax);
        R.di = uint16_t(R.di + d);
        if (--R.cx == 0) return sem_next;
    }
}

SEM_INLINE sem_result sem_lods(const insn& i) {
    if (i.rep != rep_none && R.cx == 0) return sem_next;
    uint16_t d = sem_string_step(i), seg = sem_reg16(i.src.reg);
    for (;;) {
        if (i.width == 1) R.al = rb(seg, R.si);
        else R.ax = rw(seg, R.si);
        R.si = uint16_t(R.si + d);
        if (i.rep == rep_none || --R.cx == 0) return sem_next;
    }
}

// REPE/REPNE end test after one compare element.
SEM_INLINE bool sem_rep_continues(const insn& i) {
    if (i.rep == rep_none || --R.cx == 0) return false;
    return i.rep == rep_repe ? R.zf : !R.zf;
}

SEM_INLINE sem_result sem_cmps(const insn& i) {
    if (i.rep != rep_none && R.cx == 0) return sem_next;
    uint16_t d = sem_string_step(i), seg = sem_reg16(i.src.reg);
    do {
        if (i.width == 1) sub8(rb(seg, R.si), rb(R.es, R.di));
        else sub16(rw(seg, R.si), rw(R.es, R.di));
        R.si = uint16_t(R.si + d);
        R.di = uint16_t(R.di + d);
    } while (sem_rep_continues(i));
    return sem_next;
}

SEM_INLINE sem_result sem_scas(const insn& i) {
    if (i.rep != rep_none && R.cx == 0) return sem_next;
    uint16_t d = sem_string_step(i);
    do {
        if (i.width == 1) sub8(R.al, rb(R.es, R.di));
        else sub16(R.ax, rw(R.es, R.di));
        R.di = uint16_t(R.di + d);
    } while (sem_rep_continues(i));
    return sem_next;
}

// ---- decimal and ASCII adjust, INTO --------------------------------------------------

SEM_INLINE sem_result sem_das(const insn&) {
    uint8_t al = R.al, cf = R.cf;
    R.cf = 0;
    if ((al & 0xF) > 9 || R.af) {
        R.cf = uint8_t(cf | (R.al < 6));
        R.al = uint8_t(R.al - 6);
        R.af = 1;
    } else {
        R.af = 0;
    }
    if (al > 0x99 || cf) {
        R.al = uint8_t(R.al - 0x60);
        R.cf = 1;
    }
    szp8(R.al);
    return sem_next;
}

// AAM base: AH = AL / base, AL = AL % base; a base of 0 is a division fault.
SEM_INLINE sem_result sem_aam(const insn& i) {
    R.ip = i.off;
    uint8_t base = uint8_t(i.target);
    if (base == 0) divide_error(i.off);
    uint8_t al = R.al;
    R.ah = uint8_t(al / base);
    R.al = uint8_t(al % base);
    szp8(R.al);
    return sem_next;
}

SEM_INLINE sem_result sem_aad(const insn& i) {
    R.al = uint8_t(R.al + R.ah * uint8_t(i.target));
    R.ah = 0;
    szp8(R.al);
    return sem_next;
}

SEM_INLINE sem_result sem_into(const insn& i) {
    if (!R.of) return sem_next;
    R.ip = sem_next_ip(i);
    return do_int(4) ? sem_exit : sem_next;
}

// ---- sites that end the program ------------------------------------------------------

[[noreturn]] inline void sem_bad(const insn& i) {
    R.ip = i.off;
    bad_insn(i.off, i.text);
}

// Falling off the end of the range: a jump to the first offset after it.
[[noreturn]] inline void sem_fall_off(const insn& i) {
    R.ip = i.off;
    bad_target();
}

// ---- the whole instruction set ----------------------------------------------------------

SEM_INLINE sem_result sem_exec(const insn& i) {
    switch (i.op) {
    case op_mov: return sem_mov(i);
    case op_xchg: return sem_xchg(i);
    case op_lea: return sem_lea(i);
    case op_lds: return sem_lds(i);
    case op_les: return sem_les(i);
    case op_push: return sem_push(i);
    case op_pop: return sem_pop(i);
    case op_pushf: return sem_pushf(i);
    case op_popf: return sem_popf(i);
    case op_cbw: return sem_cbw(i);
    case op_cwd: return sem_cwd(i);
    case op_enter: return sem_enter(i);
    case op_leave: return sem_leave(i);
    case op_xlat: return sem_xlat(i);
    case op_sahf: return sem_sahf(i);
    case op_nop: return sem_nop(i);
    case op_clc: return sem_clc(i);
    case op_stc: return sem_stc(i);
    case op_cmc: return sem_cmc(i);
    case op_cld: return sem_cld(i);
    case op_std: return sem_std(i);
    case op_cli: return sem_cli(i);
    case op_sti: return sem_sti(i);
    case op_add: case op_or: case op_adc: case op_sbb: case op_and: case op_sub: case op_xor: case op_cmp:
    case op_test: return sem_alu(i);
    case op_neg: return sem_neg(i);
    case op_not: return sem_not(i);
    case op_inc: return sem_inc(i);
    case op_dec: return sem_dec(i);
    case op_mul: return sem_mul(i);
    case op_imul: return sem_imul(i);
    case op_imul3: return sem_imul3(i);
    case op_div: case op_idiv: return sem_div(i);
    case op_rol: case op_ror: case op_rcl: case op_rcr: case op_shl: case op_shr: case op_sar:
        return sem_shift_op(i);
    case op_jcc: return sem_jcc(i);
    case op_jcxz: return sem_jcxz(i);
    case op_loop: return sem_loop(i);
    case op_loopne: return sem_loopne(i);
    case op_jmp: return sem_jmp(i);
    case op_call: return sem_call(i);
    case op_jmp_ind: return sem_jmp_ind(i);
    case op_call_ind: return sem_call_ind(i);
    case op_ret: return sem_ret(i);
    case op_jmp_far: return sem_jmp_far(i);
    case op_call_far: return sem_call_far(i);
    case op_jmp_far_mem: return sem_jmp_far_mem(i);
    case op_call_far_mem: return sem_call_far_mem(i);
    case op_retf: return sem_retf(i);
    case op_int: return sem_int(i);
    case op_iret: return sem_iret(i);
    case op_in: return sem_in(i);
    case op_out: return sem_out(i);
    case op_movs: return sem_movs(i);
    case op_stos: return sem_stos(i);
    case op_lods: return sem_lods(i);
    case op_cmps: return sem_cmps(i);
    case op_scas: return sem_scas(i);
    case op_das: return sem_das(i);
    case op_aam: return sem_aam(i);
    case op_aad: return sem_aad(i);
    case op_into: return sem_into(i);
    case op_fall_off: sem_fall_off(i);
    default: sem_bad(i);
    }
}
