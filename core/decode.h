// Decoder of the program's code: turns the bytes of a code range of the load
// module into one compact `insn` per instruction start, plus a dispatch table
// with one entry per byte offset of the range.
//
// How a back end uses it
// ----------------------
// 1. `decode_range` decodes one code segment linearly from offset 0 (Capstone,
//    16-bit mode). Every instruction start gets an `insn` in `code`, in program
//    order, followed by one sentinel (`op_fall_off`) at the offset just after the
//    range: running into it means control fell off the end of the range.
//    `dispatch[o]` is the index in `code` of the instruction starting at offset o,
//    or `dispatch_bad`.
// 2. Each `insn` is executed by `sem_exec` (core/semantics.h), or by the named
//    per-class function `insn_sem_function(op)` that `sem_exec` calls. Both take
//    the `insn` by const reference, so a static translator can pass a
//    `static constexpr insn` (written by `insn_initializer`; both of those are
//    the translator's, tools/translate/insn_print.h) and let the compiler
//    fold every field. Both also come in a form taking the register file first
//    (sem_exec(c, i)): the translation passes a regs_local copy that lives in
//    host registers (core/machine.h, core/semantics.h). The result (`sem_result`) tells the back end what to do:
//      sem_next      continue with the next instruction (code[k + 1]);
//      sem_jump      continue at the instruction start `target`
//                    (its index is `target_label`), without the dispatch table;
//      sem_dispatch  R.ip holds a run-time target: range test + dispatch table;
//      sem_exit      return from the segment function (R.cs:R.ip is the next
//                    instruction for the run loop).
//    Poll points, R.ip stores, faults, bad_insn and the fall-off bad_target are
//    all inside the semantics; the back end only does control flow.
// 3. `decode_one` decodes a single instruction at an offset (no code map), for
//    single-stepping; `target_label` is then -1 and direct transfers report
//    themselves as sem_dispatch with R.ip = target.
#pragma once
#include <cstdint>
#include <vector>

// The supported operations in the order of insn_op, each with the rule of
// core/semantics.h that carries it out: INSN_OPS(X) expands X(op, rule) for
// every one. The decoder's names (insn_op_name), the translator's calls
// (insn_sem_function), sem_exec and the executor's handlers all come from this
// one list.
// clang-format off
#define INSN_OPS(X) \
    /* data transfer */ \
    X(op_mov, sem_mov) X(op_xchg, sem_xchg) X(op_lea, sem_lea) X(op_lds, sem_lds) X(op_les, sem_les) \
    X(op_push, sem_push) X(op_pop, sem_pop) X(op_pushf, sem_pushf) X(op_popf, sem_popf) X(op_cbw, sem_cbw) \
    X(op_cwd, sem_cwd) X(op_enter, sem_enter) X(op_leave, sem_leave) X(op_xlat, sem_xlat) X(op_sahf, sem_sahf) \
    X(op_nop, sem_nop) \
    /* flag instructions */ \
    X(op_clc, sem_clc) X(op_stc, sem_stc) X(op_cmc, sem_cmc) X(op_cld, sem_cld) X(op_std, sem_std) \
    X(op_cli, sem_cli) X(op_sti, sem_sti) \
    /* arithmetic and logic (dst op= src) */ \
    X(op_add, sem_alu) X(op_or, sem_alu) X(op_adc, sem_alu) X(op_sbb, sem_alu) X(op_and, sem_alu) \
    X(op_sub, sem_alu) X(op_xor, sem_alu) X(op_cmp, sem_alu) X(op_test, sem_alu) X(op_neg, sem_neg) \
    X(op_not, sem_not) X(op_inc, sem_inc) X(op_dec, sem_dec) \
    /* multiplication and division (dst: the r/m operand; imul3: dst = src * aux) */ \
    X(op_mul, sem_mul) X(op_imul, sem_imul) X(op_imul3, sem_imul3) X(op_div, sem_div) X(op_idiv, sem_div) \
    /* shifts and rotates (dst by the count in src: immediate or CL) */ \
    X(op_rol, sem_shift_op) X(op_ror, sem_shift_op) X(op_rcl, sem_shift_op) X(op_rcr, sem_shift_op) \
    X(op_shl, sem_shift_op) X(op_shr, sem_shift_op) X(op_sar, sem_shift_op) \
    /* near control transfer */ \
    X(op_jcc, sem_jcc) X(op_jcxz, sem_jcxz) X(op_loop, sem_loop) X(op_loopne, sem_loopne) X(op_jmp, sem_jmp) \
    X(op_call, sem_call) X(op_jmp_ind, sem_jmp_ind) X(op_call_ind, sem_call_ind) X(op_ret, sem_ret) \
    /* far control transfer and interrupts */ \
    X(op_jmp_far, sem_jmp_far) X(op_call_far, sem_call_far) X(op_jmp_far_mem, sem_jmp_far_mem) \
    X(op_call_far_mem, sem_call_far_mem) X(op_retf, sem_retf) X(op_int, sem_int) X(op_iret, sem_iret) \
    /* ports */ \
    X(op_in, sem_in) X(op_out, sem_out) \
    /* string instructions (width 1 or 2; rep in `rep`) */ \
    X(op_movs, sem_movs) X(op_stos, sem_stos) X(op_lods, sem_lods) X(op_cmps, sem_cmps) X(op_scas, sem_scas) \
    /* decimal adjust after subtraction, ASCII adjust (target: the base), INT 4 on overflow */ \
    X(op_das, sem_das) X(op_aam, sem_aam) X(op_aad, sem_aad) X(op_into, sem_into)
// clang-format on

// Operation kinds. Everything outside the supported set decodes as op_bad (an
// untranslatable site with its text).
#define INSN_OP_ENUM(op, rule) op,
enum insn_op : uint8_t {
    op_bad,       // untranslatable: R.ip = off, bad_insn(off, text)
    op_fall_off,  // sentinel after the last instruction of a range
    INSN_OPS(INSN_OP_ENUM) op_count
};
#undef INSN_OP_ENUM

// Operand kinds.
enum insn_opnd_kind : uint8_t { opnd_none, opnd_reg, opnd_mem, opnd_imm };

// Effective-address forms of 16-bit ModRM addressing (r/m field order), and the
// direct address.
enum insn_ea : uint8_t { ea_bx_si, ea_bx_di, ea_bp_si, ea_bp_di, ea_si, ea_di, ea_bp, ea_bx, ea_disp };

// Repeat prefixes.
enum insn_rep : uint8_t { rep_none, rep_rep, rep_repe, rep_repne };

// Registers as insn_operand.reg names them: the byte offset of the register in
// R (machine_regs; decode.cpp checks these against its layout). A word register
// and its low byte share an offset.
enum insn_reg : uint8_t {
    reg_ax = 0,
    reg_bx = 2,
    reg_cx = 4,
    reg_dx = 6,
    reg_si = 8,
    reg_di = 10,
    reg_bp = 12,
    reg_sp = 14,
    reg_cs = 16,
    reg_ds = 18,
    reg_es = 20,
    reg_ss = 22,
    reg_al = 0,
    reg_ah = 1,
    reg_bl = 2,
    reg_bh = 3,
    reg_cl = 4,
    reg_ch = 5,
    reg_dl = 6,
    reg_dh = 7,
};

// insn.flags
enum : uint8_t {
    insn_backward = 1,  // direct jump/loop whose target <= its own offset: poll point when taken
};

// One operand. Registers (general, byte halves and segment registers alike) are
// named by their byte offset in R (machine_regs), so an access is one indexed
// load; a memory operand names its segment register the same way.
struct insn_operand {
    uint8_t kind;  // insn_opnd_kind
    uint8_t reg;   // opnd_reg: byte offset in R; opnd_mem: offset in R of the segment register
    uint8_t ea;    // opnd_mem: insn_ea
    uint8_t pad;
    uint16_t val;  // opnd_mem: displacement (wrapped to 16 bits); opnd_imm: value
};

struct insn {
    uint16_t off;   // offset of the instruction in its segment
    uint8_t len;    // length in bytes
    uint8_t op;     // insn_op
    uint8_t width;  // operand width in bytes: 1 or 2
    uint8_t cond;   // op_jcc: condition code 0..15 (x86 order: o no b ae e ne be a s ns p np l ge le g)
    uint8_t rep;    // insn_rep (string instructions)
    uint8_t flags;  // insn_backward
    insn_operand dst, src, aux;
    uint16_t target;            // near target, far target offset, RET/RETF n, INT n, ENTER size
    uint16_t target_seg;        // far target segment (absolute paragraph); ENTER level
    int32_t target_label = -1;  // index in the range's code of a direct near target, -1 when none
    const char* text;           // op_bad: the text for bad_insn; nullptr otherwise
};

constexpr int32_t dispatch_bad = -1;

struct decoded_range {
    uint16_t seg = 0;               // image segment
    uint32_t length = 0;            // bytes of the range
    std::vector<insn> code;         // instruction starts in order, then the op_fall_off sentinel
    std::vector<int32_t> dispatch;  // one entry per byte offset: index into code, or dispatch_bad
    std::vector<char> text_pool;    // texts of untranslatable sites (insn.text points here)
};

// Decodes the code range of `length` bytes starting at linear address `base` of
// `mem` (mem_len bytes; decoding may read up to 15 bytes past the range, as the
// last instruction may extend beyond it). Allocates only here.
void decode_range(const uint8_t* mem, uint32_t mem_len, uint32_t base, uint32_t length, uint16_t seg,
                  decoded_range& out);

// Decodes one instruction from `bytes` (n bytes available, n >= 1) at offset
// `off`. Writes Capstone's text (mnemonic, blank, operand string) to text
// (text_size bytes; truncated if longer). op_bad texts point into `text`.
// Returns the length (>= 1).
int decode_one(const uint8_t* bytes, int n, uint16_t off, insn& out, char* text, int text_size);

// Bytes Capstone cannot decode become one-byte op_bad sites with the text "db 0xNN".

// Name of an op ("add"; the enumerator is op_<name>). The translator's printer
// (tools/translate/insn_print.h) writes an insn and its semantics function as
// C++.
const char* insn_op_name(uint8_t op);
