// Executor back end (see executor.h).
//
// Every decoded instruction gets a slot holding a copy of its insn, the slot of
// its direct near target, and a handler chosen once at start-up: an instance
// of exec_step for the instruction's operation, operand kinds and width (and
// condition, poll flag and repeat prefix where those apply; for the commonest
// operations on a general register, the register too). A handler calls
// the shared semantics on a copy of the insn whose chosen fields are
// compile-time constants, so the operand, width and operation switches of the
// semantics fold away and the memory access of the operand is inlined. A
// handler continues with the next slot's handler by a tail call, so every
// handler has its own indirect jump (which the host predicts far better than
// one shared call site), up to a budget of exec_chain instructions: should a
// compiler not turn the call into a jump (an unoptimised build), the host stack
// still grows by at most that many frames before the run loop takes over.
// Instructions outside the instantiated forms take the generic handler, which
// runs sem_exec on the insn as decoded. Nothing is allocated while running.
#include "translated/executor.h"

#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "core/machine.h"
#include "core/semantics.h"

namespace {

struct exec_slot;
// Runs the slot and up to budget - 1 following ones; returns the slot to go on
// with, or one of the marks below.
using exec_handler = const exec_slot* (*)(const exec_slot*, unsigned budget);
constexpr unsigned exec_chain = 64;

struct exec_slot {
    exec_handler run;
    const exec_slot* jump;  // slot of the direct near target (insn.target_label), or nullptr
    insn i;
};

// What a handler returns besides the next slot: leave the segment function, or
// dispatch on R.ip. Neither is a valid slot address.
const exec_slot* const exec_go_exit = nullptr;
const exec_slot* const exec_go_dispatch = reinterpret_cast<const exec_slot*>(uintptr_t(1));

SEM_INLINE const exec_slot* exec_follow(const exec_slot* s, unsigned budget, sem_result r) {
    const exec_slot* next;
    switch (r) {
    case sem_next: next = s + 1; break;
    case sem_jump: next = s->jump; break;
    case sem_dispatch: return exec_go_dispatch;
    default: return exec_go_exit;
    }
    if (--budget == 0) return next;
    return next->run(next, budget);
}

// Handler families, by the fields they fix at compile time.
enum exec_family : uint8_t {
    fam_plain,   // the operation only
    fam_ds,      // width, dst kind (reg, mem), src kind (reg, mem, imm, none)
    fam_d,       // width, dst kind (reg, mem, imm)
    fam_s,       // width, src kind (reg, mem, imm)
    fam_branch,  // backward flag, direct target known, condition (jcc only)
    fam_string,  // width, repeat prefix
};

constexpr uint8_t exec_kinds[4] = {opnd_reg, opnd_mem, opnd_imm, opnd_none};

// The rule of operation Op, as sem_exec chooses it. Naming the one rule here,
// rather than folding sem_exec's switch, spares the compiler from inlining the
// whole instruction set into every handler before it throws all but one away.
template <uint8_t Op>
SEM_INLINE sem_result exec_rule(const insn& c) {
#define EXEC_RULE(op, rule)                    \
    if constexpr (Op == op) return rule(R, c); \
    else
    INSN_OPS(EXEC_RULE) return sem_exec(c);
#undef EXEC_RULE
}

// Key layouts (bit fields of K):
//   fam_ds:     bit 0 width-1, bit 1 dst kind (reg, mem), bits 2-3 src kind index
//   fam_d:      bit 0 width-1, bits 1-2 dst kind index (reg, mem, imm)
//   fam_s:      bit 0 width-1, bits 1-2 src kind index (reg, mem, imm)
//   fam_branch: bit 0 backward, bit 1 has a label, bits 2-5 condition
//   fam_string: bit 0 width-1, bits 1-2 repeat prefix
template <uint8_t Op, uint8_t F, unsigned K>
SEM_INLINE insn exec_fixed(const insn& i) {
    insn c = i;
    c.op = Op;
    if constexpr (F == fam_ds) {
        c.width = uint8_t(1 + (K & 1));
        c.dst.kind = exec_kinds[(K >> 1) & 1];
        c.src.kind = exec_kinds[(K >> 2) & 3];
    } else if constexpr (F == fam_d) {
        c.width = uint8_t(1 + (K & 1));
        c.dst.kind = exec_kinds[(K >> 1) & 3];
    } else if constexpr (F == fam_s) {
        c.width = uint8_t(1 + (K & 1));
        c.src.kind = exec_kinds[(K >> 1) & 3];
    } else if constexpr (F == fam_branch) {
        c.flags = (K & 1) ? insn_backward : 0;
        c.target_label = (K & 2) ? 0 : -1;  // only the sign is read; the slot holds the target
        c.cond = uint8_t(K >> 2);
    } else if constexpr (F == fam_string) {
        c.width = uint8_t(1 + (K & 1));
        c.rep = uint8_t((K >> 1) & 3);
    }
    return c;
}

template <uint8_t Op, uint8_t F, unsigned K>
const exec_slot* exec_step(const exec_slot* s, unsigned budget) {
    return exec_follow(s, budget, exec_rule<Op>(exec_fixed<Op, F, K>(s->i)));
}

// The same with the destination a fixed general register: the one at offset
// Dst * (K & 1 ? 2 : 1) in R (a word register for width 2, a byte one for 1).
template <uint8_t Op, uint8_t F, unsigned K, unsigned Dst>
const exec_slot* exec_step_dst(const exec_slot* s, unsigned budget) {
    insn c = exec_fixed<Op, F, K>(s->i);
    c.dst.reg = uint8_t((K & 1) ? 2 * Dst : Dst);
    return exec_follow(s, budget, exec_rule<Op>(c));
}

template <uint8_t Op, uint8_t F, unsigned K, unsigned... D>
constexpr std::array<exec_handler, sizeof...(D)> exec_dst_table(std::integer_sequence<unsigned, D...>) {
    return {&exec_step_dst<Op, F, K, D>...};
}

template <uint8_t Op, uint8_t F, unsigned K>
exec_handler exec_dst_of(uint8_t reg) {
    static constexpr auto table = exec_dst_table<Op, F, K>(std::make_integer_sequence<unsigned, 8>{});
    return table[(K & 1) ? reg / 2 : reg];
}

const exec_slot* exec_step_generic(const exec_slot* s, unsigned budget) {
    return exec_follow(s, budget, sem_exec(s->i));
}

template <uint8_t Op, uint8_t F, unsigned... K>
constexpr std::array<exec_handler, sizeof...(K)> exec_table(std::integer_sequence<unsigned, K...>) {
    return {&exec_step<Op, F, K>...};
}

// The handler of K in the table of (Op, F) with N keys.
template <uint8_t Op, uint8_t F, unsigned N>
exec_handler exec_of(unsigned k) {
    static constexpr auto table = exec_table<Op, F>(std::make_integer_sequence<unsigned, N>{});
    return table[k];
}

constexpr int exec_kind_index(uint8_t kind, int limit) {
    for (int k = 0; k < limit; k++)
        if (exec_kinds[k] == kind) return k;
    return -1;
}

// Keys by the layouts above, from the width bit and the kind indices.
constexpr unsigned exec_ds_key(int w, int d, int sk) { return unsigned(w | d << 1 | sk << 2); }
constexpr unsigned exec_d_key(int w, int d) { return unsigned(w | d << 1); }

#define EXEC_DS(op)                                                                  \
    case op: {                                                                       \
        int d = exec_kind_index(i.dst.kind, 2), sk = exec_kind_index(i.src.kind, 4); \
        if (d < 0 || sk < 0 || w < 0) return exec_step_generic;                      \
        return exec_of<op, fam_ds, 16>(exec_ds_key(w, d, sk));                       \
    }
#define EXEC_D(op)                                      \
    case op: {                                          \
        int d = exec_kind_index(i.dst.kind, 3);         \
        if (d < 0 || w < 0) return exec_step_generic;   \
        return exec_of<op, fam_d, 8>(exec_d_key(w, d)); \
    }
#define EXEC_S(op)                                           \
    case op: {                                               \
        int sk = exec_kind_index(i.src.kind, 3);             \
        if (sk < 0 || w < 0) return exec_step_generic;       \
        return exec_of<op, fam_s, 8>(unsigned(w | sk << 1)); \
    }
#define EXEC_BRANCH(op, conds)                                                                     \
    case op:                                                                                       \
        return exec_of<op, fam_branch, 4 * (conds)>(unsigned(((i.flags & insn_backward) ? 1 : 0) | \
                                                             (i.target_label >= 0 ? 2 : 0) |       \
                                                             ((conds) > 1 ? (i.cond & 15) << 2 : 0)));
#define EXEC_STRING(op)                                           \
    case op:                                                      \
        if (w < 0 || i.rep > rep_repne) return exec_step_generic; \
        return exec_of<op, fam_string, 8>(unsigned(w | i.rep << 1));
#define EXEC_PLAIN(op) \
    case op: return &exec_step<op, fam_plain, 0>;

// The handler for an instruction as decoded, by operation, operand kinds and width.
exec_handler exec_pick_general(const insn& i) {
    int w = i.width == 1 ? 0 : i.width == 2 ? 1 : -1;
    switch (i.op) {
        // clang-format off
        EXEC_DS(op_mov) EXEC_DS(op_xchg)
        EXEC_DS(op_add) EXEC_DS(op_or) EXEC_DS(op_adc) EXEC_DS(op_sbb) EXEC_DS(op_and)
        EXEC_DS(op_sub) EXEC_DS(op_xor) EXEC_DS(op_cmp) EXEC_DS(op_test)
        EXEC_DS(op_rol) EXEC_DS(op_ror) EXEC_DS(op_rcl) EXEC_DS(op_rcr)
        EXEC_DS(op_shl) EXEC_DS(op_shr) EXEC_DS(op_sar)
        EXEC_D(op_neg) EXEC_D(op_not) EXEC_D(op_inc) EXEC_D(op_dec)
        EXEC_D(op_mul) EXEC_D(op_imul) EXEC_D(op_div) EXEC_D(op_idiv)
        EXEC_D(op_push) EXEC_D(op_pop) EXEC_D(op_jmp_ind) EXEC_D(op_call_ind)
        EXEC_S(op_imul3) EXEC_S(op_in) EXEC_S(op_out)
        EXEC_BRANCH(op_jcc, 16) EXEC_BRANCH(op_jcxz, 1) EXEC_BRANCH(op_loop, 1)
        EXEC_BRANCH(op_loopne, 1) EXEC_BRANCH(op_jmp, 1) EXEC_BRANCH(op_call, 1)
        EXEC_STRING(op_movs) EXEC_STRING(op_stos) EXEC_STRING(op_lods)
        EXEC_STRING(op_cmps) EXEC_STRING(op_scas)
        EXEC_PLAIN(op_lea) EXEC_PLAIN(op_lds) EXEC_PLAIN(op_les) EXEC_PLAIN(op_pushf)
        EXEC_PLAIN(op_popf) EXEC_PLAIN(op_cbw) EXEC_PLAIN(op_cwd) EXEC_PLAIN(op_enter)
        EXEC_PLAIN(op_leave) EXEC_PLAIN(op_xlat) EXEC_PLAIN(op_sahf) EXEC_PLAIN(op_nop)
        EXEC_PLAIN(op_clc) EXEC_PLAIN(op_stc) EXEC_PLAIN(op_cmc) EXEC_PLAIN(op_cld)
        EXEC_PLAIN(op_std) EXEC_PLAIN(op_cli) EXEC_PLAIN(op_sti) EXEC_PLAIN(op_ret)
        EXEC_PLAIN(op_jmp_far) EXEC_PLAIN(op_call_far) EXEC_PLAIN(op_jmp_far_mem)
        EXEC_PLAIN(op_call_far_mem) EXEC_PLAIN(op_retf) EXEC_PLAIN(op_int) EXEC_PLAIN(op_iret)
        EXEC_PLAIN(op_das) EXEC_PLAIN(op_aam) EXEC_PLAIN(op_aad) EXEC_PLAIN(op_into)
    default: return exec_step_generic;  // op_bad, op_fall_off
    }
    // clang-format on
}

// The handler of Op with a general-register destination reg and a source of
// kind Src (fam_ds), or no source (fam_d, Src opnd_none).
template <uint8_t Op, uint8_t Src>
exec_handler exec_reg_dst_of(bool word, uint8_t reg) {
    constexpr int d = exec_kind_index(opnd_reg, 3);
    if constexpr (Src == opnd_none) {
        return word ? exec_dst_of<Op, fam_d, exec_d_key(1, d)>(reg) : exec_dst_of<Op, fam_d, exec_d_key(0, d)>(reg);
    } else {
        constexpr int sk = exec_kind_index(Src, 3);
        static_assert(sk >= 0);
        return word ? exec_dst_of<Op, fam_ds, exec_ds_key(1, d, sk)>(reg)
                    : exec_dst_of<Op, fam_ds, exec_ds_key(0, d, sk)>(reg);
    }
}

// The commonest operations on a general register get a handler per register,
// so that the register's place in R is part of the handler's code.
template <uint8_t Op>
exec_handler exec_pick_reg_dst(const insn& i) {
    const bool word = i.width == 2;
    if (i.dst.kind != opnd_reg || (word ? i.dst.reg > reg_sp : i.width != 1)) return exec_pick_general(i);
    if constexpr (Op == op_inc || Op == op_dec) {
        return exec_reg_dst_of<Op, opnd_none>(word, i.dst.reg);
    } else {
        switch (i.src.kind) {
        case opnd_reg: return exec_reg_dst_of<Op, opnd_reg>(word, i.dst.reg);
        case opnd_mem: return exec_reg_dst_of<Op, opnd_mem>(word, i.dst.reg);
        case opnd_imm: return exec_reg_dst_of<Op, opnd_imm>(word, i.dst.reg);
        default: return exec_pick_general(i);
        }
    }
}

// The handler for an instruction as decoded.
exec_handler exec_pick(const insn& i) {
    switch (i.op) {
    case op_mov: return exec_pick_reg_dst<op_mov>(i);
    case op_add: return exec_pick_reg_dst<op_add>(i);
    case op_sub: return exec_pick_reg_dst<op_sub>(i);
    case op_cmp: return exec_pick_reg_dst<op_cmp>(i);
    case op_and: return exec_pick_reg_dst<op_and>(i);
    case op_or: return exec_pick_reg_dst<op_or>(i);
    case op_xor: return exec_pick_reg_dst<op_xor>(i);
    case op_inc: return exec_pick_reg_dst<op_inc>(i);
    case op_dec: return exec_pick_reg_dst<op_dec>(i);
    default: return exec_pick_general(i);
    }
}

code_map exec_active_map;
bool exec_ready;
decoded_range exec_ranges[code_map_max_segs];
std::vector<exec_slot> exec_slots[code_map_max_segs];
int8_t exec_seg_index[65536];  // image segment -> index in exec_ranges, or -1

}  // namespace

void exec_init(const code_map& map) {
    if (map.num_segs < 0 || map.num_segs > code_map_max_segs) {
        fatal("code map with %d segments", map.num_segs);
        return;
    }
    std::memset(exec_seg_index, -1, sizeof exec_seg_index);
    exec_active_map = map;
    for (int k = 0; k < map.num_segs; k++) {
        const code_segment& s = map.segs[k];
        uint32_t base = uint32_t(load_seg + s.seg) << 4;
        decoded_range& r = exec_ranges[k];
        decode_range(M, mem_size, base, s.length, s.seg, r);
        std::vector<exec_slot>& slots = exec_slots[k];
        slots.resize(r.code.size());
        for (size_t n = 0; n < r.code.size(); n++) {
            const insn& i = r.code[n];
            slots[n] = {exec_pick(i), i.target_label >= 0 ? &slots[size_t(i.target_label)] : nullptr, i};
        }
        exec_seg_index[s.seg] = int8_t(k);
    }
    for (int k = map.num_segs; k < code_map_max_segs; k++) {
        exec_ranges[k] = decoded_range{};
        exec_slots[k].clear();
    }
    exec_ready = true;
}

const code_map* exec_map() { return exec_ready ? &exec_active_map : nullptr; }

bool exec_has_segment(uint16_t seg) { return exec_ready && exec_seg_index[seg] >= 0; }

const decoded_range* exec_range(uint16_t seg) {
    return exec_has_segment(seg) ? &exec_ranges[exec_seg_index[seg]] : nullptr;
}

void exec_run_segment(uint16_t seg) {
    const int k = exec_seg_index[seg];
    const exec_slot* slots = exec_slots[k].data();
    const int32_t* table = exec_ranges[k].dispatch.data();
    const uint32_t length = exec_ranges[k].length;
    const exec_slot* s;
    for (;;) {
        if (R.ip >= length || table[R.ip] == dispatch_bad) {
            bad_target();
            return;
        }
        s = slots + table[R.ip];
        do {
            // Every chain counts whole against the instruction budget.
            if ((machine_budget_left -= exec_chain) < 0) [[unlikely]] {
                R.ip = s->i.off;
                machine_request(machine_stop_budget);
                return;
            }
            s = s->run(s, exec_chain);
        } while (uintptr_t(s) > uintptr_t(exec_go_dispatch));
        if (s == exec_go_exit) return;
    }
}
