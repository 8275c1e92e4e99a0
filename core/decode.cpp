// Capstone-based decoder of 16-bit code into insn records (see decode.h).
#include "core/decode.h"

#include <capstone/capstone.h>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/machine.h"

namespace {

csh decode_handle;
cs_insn* decode_scratch;

// False when the disassembler cannot start (a fatal request): every byte then
// decodes as an untranslatable site.
bool decode_open() {
    if (decode_scratch) return true;
    if (cs_open(CS_ARCH_X86, CS_MODE_16, &decode_handle) != CS_ERR_OK) {
        fatal("cannot start the x86 decoder");
        return false;
    }
    cs_option(decode_handle, CS_OPT_DETAIL, CS_OPT_ON);
    decode_scratch = cs_malloc(decode_handle);
    return decode_scratch != nullptr;
}

constexpr uint8_t r_off(size_t o) { return uint8_t(o); }

// Byte offset in R of a Capstone register; 0xFF when the machine has no such register.
uint8_t reg_offset(x86_reg r) {
    switch (r) {
    case X86_REG_AL: return r_off(offsetof(machine_regs, ax));
    case X86_REG_AH: return r_off(offsetof(machine_regs, ax) + 1);
    case X86_REG_BL: return r_off(offsetof(machine_regs, bx));
    case X86_REG_BH: return r_off(offsetof(machine_regs, bx) + 1);
    case X86_REG_CL: return r_off(offsetof(machine_regs, cx));
    case X86_REG_CH: return r_off(offsetof(machine_regs, cx) + 1);
    case X86_REG_DL: return r_off(offsetof(machine_regs, dx));
    case X86_REG_DH: return r_off(offsetof(machine_regs, dx) + 1);
    case X86_REG_AX: return r_off(offsetof(machine_regs, ax));
    case X86_REG_BX: return r_off(offsetof(machine_regs, bx));
    case X86_REG_CX: return r_off(offsetof(machine_regs, cx));
    case X86_REG_DX: return r_off(offsetof(machine_regs, dx));
    case X86_REG_SI: return r_off(offsetof(machine_regs, si));
    case X86_REG_DI: return r_off(offsetof(machine_regs, di));
    case X86_REG_BP: return r_off(offsetof(machine_regs, bp));
    case X86_REG_SP: return r_off(offsetof(machine_regs, sp));
    case X86_REG_CS: return r_off(offsetof(machine_regs, cs));
    case X86_REG_DS: return r_off(offsetof(machine_regs, ds));
    case X86_REG_ES: return r_off(offsetof(machine_regs, es));
    case X86_REG_SS: return r_off(offsetof(machine_regs, ss));
    default: return 0xFF;
    }
}

int ea_form(x86_reg base, x86_reg index) {
    if (base == X86_REG_INVALID && index == X86_REG_INVALID) return ea_disp;
    if (base == X86_REG_BX && index == X86_REG_SI) return ea_bx_si;
    if (base == X86_REG_BX && index == X86_REG_DI) return ea_bx_di;
    if (base == X86_REG_BP && index == X86_REG_SI) return ea_bp_si;
    if (base == X86_REG_BP && index == X86_REG_DI) return ea_bp_di;
    if (index == X86_REG_INVALID) {
        if (base == X86_REG_SI) return ea_si;
        if (base == X86_REG_DI) return ea_di;
        if (base == X86_REG_BP) return ea_bp;
        if (base == X86_REG_BX) return ea_bx;
    }
    if (base == X86_REG_INVALID) {
        if (index == X86_REG_SI) return ea_si;
        if (index == X86_REG_DI) return ea_di;
    }
    return -1;
}

// Prefix bytes in front of the opcode.
struct prefixes {
    int count = 0;
    uint8_t seg = 0xFF;  // override: byte offset in R of the segment register
    uint8_t rep = rep_none;
    bool bad = false;  // 80386 operand/address size or FS/GS prefix
};

prefixes scan_prefixes(const uint8_t* b, int n) {
    prefixes p;
    for (; p.count < n; p.count++) {
        switch (b[p.count]) {
        case 0x26: p.seg = r_off(offsetof(machine_regs, es)); continue;
        case 0x2E: p.seg = r_off(offsetof(machine_regs, cs)); continue;
        case 0x36: p.seg = r_off(offsetof(machine_regs, ss)); continue;
        case 0x3E: p.seg = r_off(offsetof(machine_regs, ds)); continue;
        case 0x64:
        case 0x65:
        case 0x66:
        case 0x67: p.bad = true; continue;
        case 0xF0: continue;
        case 0xF2: p.rep = rep_repne; continue;
        case 0xF3: p.rep = rep_repe; continue;
        default: return p;
        }
    }
    return p;
}

bool set_operand(const cs_x86_op& op, const prefixes& p, insn_operand& o, int width) {
    switch (op.type) {
    case X86_OP_REG:
        o.kind = opnd_reg;
        o.reg = reg_offset(op.reg);
        return o.reg != 0xFF;
    case X86_OP_IMM:
        o.kind = opnd_imm;
        o.val = uint16_t(width == 1 ? (op.imm & 0xFF) : (op.imm & 0xFFFF));
        return true;
    case X86_OP_MEM: {
        int ea = ea_form(op.mem.base, op.mem.index);
        if (ea < 0 || op.mem.scale > 1) return false;
        o.kind = opnd_mem;
        o.ea = uint8_t(ea);
        o.val = uint16_t(op.mem.disp);
        bool ss_default = ea == ea_bp_si || ea == ea_bp_di || ea == ea_bp;
        o.reg = p.seg != 0xFF ? p.seg : r_off(ss_default ? offsetof(machine_regs, ss) : offsetof(machine_regs, ds));
        return true;
    }
    default: return false;
    }
}

// The immediate byte of AAM/AAD (Capstone shows no operand for the usual 10).
uint8_t bytes_after_opcode(const cs_insn& ci) { return ci.bytes[ci.size - 1]; }

// How the instructions of one Capstone id become an insn: the op and the form
// of their operands (what `arg` means depends on the form).
enum rule_form : uint8_t {
    form_plain,        // no operands
    form_opcode,       // no operands, only from the opcode `arg` (Capstone gives 98h/99h their 32-bit names too)
    form_one,          // one operand
    form_two,          // two operands
    form_address,      // two operands, the second in memory (its address is what counts)
    form_push,         // one word operand
    form_pop,          // one word operand, not an immediate
    form_shift,        // an operand and a count: 1 (D0/D1), CL (D2/D3) or an immediate (C0/C1)
    form_jcc,          // a direct near target from 70h..7Fh, the condition from the opcode
    form_near,         // a direct near target
    form_near_or_ind,  // a direct near target, or the op `arg` through a word operand
    form_return,       // RET/RETF, with the bytes to release or without
    form_far,          // a direct far target, or the op `arg` through a far pointer in memory
    form_string,       // a string instruction of `arg` bytes
    form_port,         // IN/OUT: the port (imm8 or DX) is operand `arg`, the other AL or AX
    form_adjust,       // AAM/AAD: the base in the byte after the opcode, 10 when absent
    form_special,      // one of its own: classify_special
};

struct decode_rule {
    x86_insn id;
    uint8_t op;
    rule_form form;
    uint8_t arg = 0;
};

constexpr decode_rule decode_rules[] = {
    {X86_INS_MOV, op_mov, form_two},
    {X86_INS_XCHG, op_xchg, form_two},
    {X86_INS_LEA, op_lea, form_address},
    {X86_INS_LDS, op_lds, form_address},
    {X86_INS_LES, op_les, form_address},
    {X86_INS_PUSH, op_push, form_push},
    {X86_INS_POP, op_pop, form_pop},
    {X86_INS_PUSHF, op_pushf, form_plain},
    {X86_INS_POPF, op_popf, form_plain},
    {X86_INS_CBW, op_cbw, form_opcode, 0x98},
    {X86_INS_CWDE, op_cbw, form_opcode, 0x98},
    {X86_INS_CWD, op_cwd, form_opcode, 0x99},
    {X86_INS_CDQ, op_cwd, form_opcode, 0x99},
    {X86_INS_ENTER, op_enter, form_special},
    {X86_INS_LEAVE, op_leave, form_plain},
    {X86_INS_XLATB, op_xlat, form_special},
    {X86_INS_SAHF, op_sahf, form_plain},
    {X86_INS_NOP, op_nop, form_opcode, 0x90},
    {X86_INS_WAIT, op_nop, form_plain},  // no coprocessor to wait for
    {X86_INS_DAS, op_das, form_plain},
    {X86_INS_AAM, op_aam, form_adjust},
    {X86_INS_AAD, op_aad, form_adjust},
    {X86_INS_INTO, op_into, form_plain},
    {X86_INS_CLC, op_clc, form_plain},
    {X86_INS_STC, op_stc, form_plain},
    {X86_INS_CMC, op_cmc, form_plain},
    {X86_INS_CLD, op_cld, form_plain},
    {X86_INS_STD, op_std, form_plain},
    {X86_INS_CLI, op_cli, form_plain},
    {X86_INS_STI, op_sti, form_plain},
    {X86_INS_ADD, op_add, form_two},
    {X86_INS_OR, op_or, form_two},
    {X86_INS_ADC, op_adc, form_two},
    {X86_INS_SBB, op_sbb, form_two},
    {X86_INS_AND, op_and, form_two},
    {X86_INS_SUB, op_sub, form_two},
    {X86_INS_XOR, op_xor, form_two},
    {X86_INS_CMP, op_cmp, form_two},
    {X86_INS_TEST, op_test, form_two},
    {X86_INS_NEG, op_neg, form_one},
    {X86_INS_NOT, op_not, form_one},
    {X86_INS_INC, op_inc, form_one},
    {X86_INS_DEC, op_dec, form_one},
    {X86_INS_MUL, op_mul, form_one},
    {X86_INS_DIV, op_div, form_one},
    {X86_INS_IDIV, op_idiv, form_one},
    {X86_INS_IMUL, op_imul, form_special},
    {X86_INS_ROL, op_rol, form_shift},
    {X86_INS_ROR, op_ror, form_shift},
    {X86_INS_RCL, op_rcl, form_shift},
    {X86_INS_RCR, op_rcr, form_shift},
    {X86_INS_SHL, op_shl, form_shift},
    {X86_INS_SAL, op_shl, form_shift},
    {X86_INS_SHR, op_shr, form_shift},
    {X86_INS_SAR, op_sar, form_shift},
    {X86_INS_JO, op_jcc, form_jcc},
    {X86_INS_JNO, op_jcc, form_jcc},
    {X86_INS_JB, op_jcc, form_jcc},
    {X86_INS_JAE, op_jcc, form_jcc},
    {X86_INS_JE, op_jcc, form_jcc},
    {X86_INS_JNE, op_jcc, form_jcc},
    {X86_INS_JBE, op_jcc, form_jcc},
    {X86_INS_JA, op_jcc, form_jcc},
    {X86_INS_JS, op_jcc, form_jcc},
    {X86_INS_JNS, op_jcc, form_jcc},
    {X86_INS_JP, op_jcc, form_jcc},
    {X86_INS_JNP, op_jcc, form_jcc},
    {X86_INS_JL, op_jcc, form_jcc},
    {X86_INS_JGE, op_jcc, form_jcc},
    {X86_INS_JLE, op_jcc, form_jcc},
    {X86_INS_JG, op_jcc, form_jcc},
    {X86_INS_JCXZ, op_jcxz, form_near},
    {X86_INS_LOOP, op_loop, form_near},
    {X86_INS_LOOPNE, op_loopne, form_near},
    {X86_INS_JMP, op_jmp, form_near_or_ind, op_jmp_ind},
    {X86_INS_CALL, op_call, form_near_or_ind, op_call_ind},
    {X86_INS_RET, op_ret, form_return},
    {X86_INS_RETF, op_retf, form_return},
    {X86_INS_LJMP, op_jmp_far, form_far, op_jmp_far_mem},
    {X86_INS_LCALL, op_call_far, form_far, op_call_far_mem},
    {X86_INS_INT, op_int, form_special},
    {X86_INS_INT3, op_int, form_special},
    {X86_INS_IRET, op_iret, form_plain},
    {X86_INS_IN, op_in, form_port, 1},
    {X86_INS_OUT, op_out, form_port, 0},
    {X86_INS_MOVSB, op_movs, form_string, 1},
    {X86_INS_MOVSW, op_movs, form_string, 2},
    {X86_INS_STOSB, op_stos, form_string, 1},
    {X86_INS_STOSW, op_stos, form_string, 2},
    {X86_INS_LODSB, op_lods, form_string, 1},
    {X86_INS_LODSW, op_lods, form_string, 2},
    {X86_INS_CMPSB, op_cmps, form_string, 1},
    {X86_INS_CMPSW, op_cmps, form_string, 2},
    {X86_INS_SCASB, op_scas, form_string, 1},
    {X86_INS_SCASW, op_scas, form_string, 2},
};

// The rule of each Capstone id, as an index into decode_rules (0xFF: none),
// made at compile time.
struct rule_index {
    uint8_t at[X86_INS_ENDING];
    constexpr rule_index() : at{} {
        for (auto& a : at) a = 0xFF;
        for (size_t k = 0; k < sizeof decode_rules / sizeof decode_rules[0]; k++) at[decode_rules[k].id] = uint8_t(k);
    }
};
constexpr rule_index decode_rule_index;
static_assert(sizeof decode_rules / sizeof decode_rules[0] < 0xFF, "the index holds a byte");

const decode_rule* rule_of(unsigned id) {
    uint8_t k = id < X86_INS_ENDING ? decode_rule_index.at[id] : 0xFF;
    return k == 0xFF ? nullptr : &decode_rules[k];
}

// Capstone's view of one instruction, with the operand width it implies (1 when
// the first operand is a byte, else 2) and the prefixes in front of it.
struct decoding {
    const cs_insn& ci;
    const cs_x86& x;
    const prefixes& p;
    uint8_t opcode;
    int nops;
    int width;

    // The operands first..first+count-1 into dst, src, aux, at `width`.
    bool ops(insn& out, int first, int count) const {
        insn_operand* dst[3] = {&out.dst, &out.src, &out.aux};
        if (nops != first + count) return false;
        for (int k = 0; k < count; k++)
            if (!set_operand(x.operands[first + k], p, *dst[k], width)) return false;
        return true;
    }
    bool imm(int k) const { return nops > k && x.operands[k].type == X86_OP_IMM; }
    // DS, or the segment override.
    uint8_t data_segment() const { return p.seg != 0xFF ? p.seg : r_off(offsetof(machine_regs, ds)); }
};

// A direct near transfer; backward jumps and loops (not calls) are poll points.
bool near_target(const decoding& d, uint8_t op, insn& out) {
    if (d.nops != 1 || !d.imm(0)) return false;
    out.op = op;
    out.target = uint16_t(d.x.operands[0].imm);
    if (out.target <= out.off && op != op_call) out.flags |= insn_backward;
    return true;
}

// The instructions that fit no form.
bool classify_special(decoding& d, const decode_rule& r, insn& out) {
    out.op = r.op;
    switch (r.id) {
    case X86_INS_ENTER:
        if (d.nops != 2) return false;
        out.target = uint16_t(d.x.operands[0].imm);
        out.target_seg = uint16_t(d.x.operands[1].imm & 0xFF);
        return true;
    case X86_INS_XLATB:
        out.src.kind = opnd_reg;
        out.src.reg = d.data_segment();
        return true;
    case X86_INS_IMUL:  // F6/F7 with one operand, 69h/6Bh with three
        if (d.nops == 1) return d.ops(out, 0, 1);
        out.op = op_imul3;
        return d.nops == 3 && (d.opcode == 0x69 || d.opcode == 0x6B) && d.ops(out, 0, 3);
    case X86_INS_INT:
        if (d.nops != 1) return false;
        out.target = uint16_t(d.x.operands[0].imm & 0xFF);
        return true;
    case X86_INS_INT3: out.target = 3; return true;
    default: return false;
    }
}

// The part of decode_one that needs Capstone's result; false = not supported.
bool classify(const cs_insn& ci, const prefixes& p, uint8_t opcode, insn& out) {
    const cs_x86& x = ci.detail->x86;
    decoding d{ci, x, p, opcode, x.op_count, x.op_count > 0 && x.operands[0].size == 1 ? 1 : 2};
    const decode_rule* r = rule_of(ci.id);
    if (!r) return false;
    out.width = uint8_t(d.width);
    out.op = r->op;
    switch (r->form) {
    case form_plain: return true;
    case form_opcode: return opcode == r->arg;
    case form_one: return d.ops(out, 0, 1);
    case form_two: return d.ops(out, 0, 2);
    case form_address: return d.ops(out, 0, 2) && out.src.kind == opnd_mem;
    case form_push:
        out.width = 2;
        d.width = 2;
        return d.ops(out, 0, 1);
    case form_pop: out.width = 2; return d.ops(out, 0, 1) && out.dst.kind != opnd_imm;
    case form_shift:
        if (d.nops == 1 && (opcode == 0xD0 || opcode == 0xD1)) {
            out.src.kind = opnd_imm;
            out.src.val = 1;
            return set_operand(x.operands[0], p, out.dst, d.width);
        }
        if (d.nops != 2 || !set_operand(x.operands[0], p, out.dst, d.width)) return false;
        if (!set_operand(x.operands[1], p, out.src, 1)) return false;
        return out.src.kind == opnd_imm || out.src.reg == offsetof(machine_regs, cx);
    case form_jcc:
        if (opcode < 0x70 || opcode > 0x7F) return false;
        out.cond = opcode & 0xF;
        return near_target(d, r->op, out);
    case form_near: return near_target(d, r->op, out);
    case form_near_or_ind:
        if (d.nops == 1 && d.imm(0)) return near_target(d, r->op, out);
        out.op = r->arg;
        out.width = 2;
        d.width = 2;
        return d.ops(out, 0, 1) && out.dst.kind != opnd_imm;
    case form_return:
        out.width = 2;
        if (d.nops == 1 && d.imm(0)) out.target = uint16_t(x.operands[0].imm);
        return d.nops == 0 || d.nops == 1;
    case form_far:
        out.width = 2;
        if (d.nops == 2 && d.imm(0) && d.imm(1)) {
            out.target_seg = uint16_t(x.operands[0].imm);
            out.target = uint16_t(x.operands[1].imm);
            return true;
        }
        out.op = r->arg;
        d.width = 2;
        return d.ops(out, 0, 1) && out.dst.kind == opnd_mem;
    case form_string:
        out.width = r->arg;
        out.src.kind = opnd_reg;  // source segment register (DS or the override)
        out.src.reg = d.data_segment();
        out.rep = p.rep;
        if ((r->op == op_movs || r->op == op_stos || r->op == op_lods) && p.rep != rep_none) out.rep = rep_rep;
        return true;
    case form_port: {  // in al/ax, imm8 | dx; out imm8 | dx, al/ax
        if (d.nops != 2) return false;
        int port = r->arg, data = 1 - port;
        out.width = uint8_t(x.operands[data].size == 1 ? 1 : 2);
        return set_operand(x.operands[port], p, out.src, 1) &&
               (out.src.kind == opnd_imm || out.src.reg == offsetof(machine_regs, dx));
    }
    case form_adjust:
        out.width = 1;
        out.target = ci.size > 1 ? bytes_after_opcode(ci) : 10;
        return true;
    case form_special: return classify_special(d, *r, out);
    }
    return false;
}

}  // namespace

int decode_one(const uint8_t* bytes, int n, uint16_t off, insn& out, char* text, int text_size) {
    bool ready = decode_open();
    out = insn{};
    out.off = off;
    out.target_label = -1;
    const uint8_t* code = bytes;
    size_t size = size_t(n > 16 ? 16 : n);
    uint64_t addr = off;
    if (!ready || !cs_disasm_iter(decode_handle, &code, &size, &addr, decode_scratch)) {
        std::snprintf(text, size_t(text_size), "db 0x%02x", bytes[0]);
        out.len = 1;
        out.op = op_bad;
        out.text = text;
        return 1;
    }
    const cs_insn& ci = *decode_scratch;
    std::snprintf(text, size_t(text_size), "%s %s", ci.mnemonic, ci.op_str);
    out.len = uint8_t(ci.size);
    prefixes p = scan_prefixes(bytes, int(ci.size));
    uint8_t opcode = p.count < int(ci.size) ? bytes[p.count] : 0;
    bool ok = !p.bad && opcode != 0x0F && classify(ci, p, opcode, out);
    if (!ok) {
        insn bad{};
        bad.off = off;
        bad.len = out.len;
        bad.op = op_bad;
        bad.width = 1;
        bad.target_label = -1;
        bad.text = text;
        out = bad;
    }
    return out.len;
}

void decode_range(const uint8_t* mem, uint32_t mem_len, uint32_t base, uint32_t length, uint16_t seg,
                  decoded_range& out) {
    out.seg = seg;
    out.length = length;
    out.code.clear();
    out.text_pool.clear();
    out.dispatch.assign(length, dispatch_bad);
    std::vector<uint32_t> text_at;  // pool offset per code entry, or ~0
    char text[192];
    uint32_t pos = 0;
    while (pos < length) {
        uint32_t a = base + pos;
        int avail = a < mem_len ? int(mem_len - a > 16 ? 16 : mem_len - a) : 0;
        uint8_t pad[16] = {};
        const uint8_t* bytes = mem + a;
        if (avail < 16) {  // the range ends at the top of memory: pad with zero bytes
            if (avail > 0) std::memcpy(pad, bytes, size_t(avail));
            bytes = pad;
            avail = 16;
        }
        insn i;
        int len = decode_one(bytes, avail, uint16_t(pos), i, text, sizeof text);
        out.dispatch[pos] = int32_t(out.code.size());
        if (i.op == op_bad) {
            text_at.push_back(uint32_t(out.text_pool.size()));
            out.text_pool.insert(out.text_pool.end(), text, text + std::strlen(text) + 1);
        } else {
            text_at.push_back(~0u);
        }
        out.code.push_back(i);
        pos += uint32_t(len);
    }
    insn end{};
    end.off = uint16_t(length);
    end.op = op_fall_off;
    end.width = 1;
    end.target_label = -1;
    out.code.push_back(end);
    text_at.push_back(~0u);
    for (size_t k = 0; k < out.code.size(); k++) {
        insn& i = out.code[k];
        i.text = text_at[k] == ~0u ? nullptr : out.text_pool.data() + text_at[k];
        switch (i.op) {
        case op_jcc:
        case op_jcxz:
        case op_loop:
        case op_loopne:
        case op_jmp:
        case op_call:
            if (i.target < length) i.target_label = out.dispatch[i.target];
            break;
        default: break;
        }
    }
}

// The enumerators' names: an array of characters, not of pointers, so that it
// is constant data with nothing to relocate.
#define INSN_OP_NAME(op, rule) #op,
static const char op_names[op_count][24] = {"op_bad", "op_fall_off", INSN_OPS(INSN_OP_NAME)};
#undef INSN_OP_NAME

const char* insn_op_name(uint8_t op) { return op < op_count ? op_names[op] + 3 : "?"; }  // without "op_"

static_assert(reg_ax == offsetof(machine_regs, ax) && reg_bx == offsetof(machine_regs, bx) &&
                  reg_cx == offsetof(machine_regs, cx) && reg_dx == offsetof(machine_regs, dx) &&
                  reg_si == offsetof(machine_regs, si) && reg_di == offsetof(machine_regs, di) &&
                  reg_bp == offsetof(machine_regs, bp) && reg_sp == offsetof(machine_regs, sp) &&
                  reg_cs == offsetof(machine_regs, cs) && reg_ds == offsetof(machine_regs, ds) &&
                  reg_es == offsetof(machine_regs, es) && reg_ss == offsetof(machine_regs, ss) &&
                  reg_ah == offsetof(machine_regs, ah) && reg_dh == offsetof(machine_regs, dh),
              "insn_reg names the offsets of machine_regs");
