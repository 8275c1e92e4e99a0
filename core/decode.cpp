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

// The part of decode_one that needs Capstone's result; false = not supported.
bool classify(const cs_insn& ci, const prefixes& p, uint8_t opcode, insn& out) {
    const cs_x86& x = ci.detail->x86;
    const int nops = x.op_count;
    int width = nops > 0 && x.operands[0].size == 1 ? 1 : 2;
    auto ops = [&](int first, int count) {
        insn_operand* dst[3] = {&out.dst, &out.src, &out.aux};
        if (nops != first + count) return false;
        for (int k = 0; k < count; k++)
            if (!set_operand(x.operands[first + k], p, *dst[k], width)) return false;
        return true;
    };
    // A direct near transfer; backward jumps and loops (not calls) are poll points.
    auto near_target = [&](uint8_t op) {
        if (nops != 1 || x.operands[0].type != X86_OP_IMM) return false;
        out.op = op;
        out.target = uint16_t(x.operands[0].imm);
        if (out.target <= out.off && op != op_call) out.flags |= insn_backward;
        return true;
    };
    auto simple = [&](uint8_t op) {
        out.op = op;
        return true;
    };
    auto string_op = [&](uint8_t op, int w) {
        out.op = op;
        out.width = uint8_t(w);
        out.src.kind = opnd_reg;  // source segment register (DS or the override)
        out.src.reg = p.seg != 0xFF ? p.seg : r_off(offsetof(machine_regs, ds));
        out.rep = p.rep;
        if ((op == op_movs || op == op_stos || op == op_lods) && p.rep != rep_none) out.rep = rep_rep;
        return true;
    };
    out.width = uint8_t(width);

    switch (ci.id) {
    case X86_INS_MOV: out.op = op_mov; return ops(0, 2);
    case X86_INS_XCHG: out.op = op_xchg; return ops(0, 2);
    case X86_INS_LEA: out.op = op_lea; return ops(0, 2) && out.src.kind == opnd_mem;
    case X86_INS_LDS: out.op = op_lds; return ops(0, 2) && out.src.kind == opnd_mem;
    case X86_INS_LES: out.op = op_les; return ops(0, 2) && out.src.kind == opnd_mem;
    case X86_INS_PUSH:
        out.op = op_push;
        out.width = 2;
        width = 2;
        return ops(0, 1);
    case X86_INS_POP:
        out.op = op_pop;
        out.width = 2;
        return ops(0, 1) && out.dst.kind != opnd_imm;
    case X86_INS_PUSHF: return simple(op_pushf);
    case X86_INS_POPF: return simple(op_popf);
    // Capstone names 98h/99h after their 32-bit forms in 16-bit mode as well.
    case X86_INS_CBW:
    case X86_INS_CWDE: return opcode == 0x98 && simple(op_cbw);
    case X86_INS_CWD:
    case X86_INS_CDQ: return opcode == 0x99 && simple(op_cwd);
    case X86_INS_ENTER:
        if (nops != 2) return false;
        out.op = op_enter;
        out.target = uint16_t(x.operands[0].imm);
        out.target_seg = uint16_t(x.operands[1].imm & 0xFF);
        return true;
    case X86_INS_LEAVE: return simple(op_leave);
    case X86_INS_XLATB:
        out.op = op_xlat;
        out.src.kind = opnd_reg;
        out.src.reg = p.seg != 0xFF ? p.seg : r_off(offsetof(machine_regs, ds));
        return true;
    case X86_INS_SAHF: return simple(op_sahf);
    case X86_INS_NOP: return opcode == 0x90 && simple(op_nop);
    case X86_INS_WAIT: return simple(op_nop);  // no coprocessor to wait for
    case X86_INS_DAS: return simple(op_das);
    case X86_INS_AAM:
    case X86_INS_AAD:
        out.op = ci.id == X86_INS_AAM ? op_aam : op_aad;
        out.width = 1;
        out.target = ci.size > 1 ? bytes_after_opcode(ci) : 10;
        return true;
    case X86_INS_INTO: return simple(op_into);
    case X86_INS_CLC: return simple(op_clc);
    case X86_INS_STC: return simple(op_stc);
    case X86_INS_CMC: return simple(op_cmc);
    case X86_INS_CLD: return simple(op_cld);
    case X86_INS_STD: return simple(op_std);
    case X86_INS_CLI: return simple(op_cli);
    case X86_INS_STI: return simple(op_sti);
    case X86_INS_ADD: out.op = op_add; return ops(0, 2);
    case X86_INS_OR: out.op = op_or; return ops(0, 2);
    case X86_INS_ADC: out.op = op_adc; return ops(0, 2);
    case X86_INS_SBB: out.op = op_sbb; return ops(0, 2);
    case X86_INS_AND: out.op = op_and; return ops(0, 2);
    case X86_INS_SUB: out.op = op_sub; return ops(0, 2);
    case X86_INS_XOR: out.op = op_xor; return ops(0, 2);
    case X86_INS_CMP: out.op = op_cmp; return ops(0, 2);
    case X86_INS_TEST: out.op = op_test; return ops(0, 2);
    case X86_INS_NEG: out.op = op_neg; return ops(0, 1);
    case X86_INS_NOT: out.op = op_not; return ops(0, 1);
    case X86_INS_INC: out.op = op_inc; return ops(0, 1);
    case X86_INS_DEC: out.op = op_dec; return ops(0, 1);
    case X86_INS_MUL: out.op = op_mul; return ops(0, 1);
    case X86_INS_DIV: out.op = op_div; return ops(0, 1);
    case X86_INS_IDIV: out.op = op_idiv; return ops(0, 1);
    case X86_INS_IMUL:
        if (nops == 1) {
            out.op = op_imul;
            return ops(0, 1);
        }
        if (nops == 3 && (opcode == 0x69 || opcode == 0x6B)) {
            out.op = op_imul3;
            return ops(0, 3);
        }
        return false;
    case X86_INS_ROL: out.op = op_rol; break;
    case X86_INS_ROR: out.op = op_ror; break;
    case X86_INS_RCL: out.op = op_rcl; break;
    case X86_INS_RCR: out.op = op_rcr; break;
    case X86_INS_SHL:
    case X86_INS_SAL: out.op = op_shl; break;
    case X86_INS_SHR: out.op = op_shr; break;
    case X86_INS_SAR: out.op = op_sar; break;
    case X86_INS_JO:
    case X86_INS_JNO:
    case X86_INS_JB:
    case X86_INS_JAE:
    case X86_INS_JE:
    case X86_INS_JNE:
    case X86_INS_JBE:
    case X86_INS_JA:
    case X86_INS_JS:
    case X86_INS_JNS:
    case X86_INS_JP:
    case X86_INS_JNP:
    case X86_INS_JL:
    case X86_INS_JGE:
    case X86_INS_JLE:
    case X86_INS_JG:
        if (opcode < 0x70 || opcode > 0x7F) return false;
        out.cond = opcode & 0xF;
        return near_target(op_jcc);
    case X86_INS_JCXZ: return near_target(op_jcxz);
    case X86_INS_LOOP: return near_target(op_loop);
    case X86_INS_LOOPNE: return near_target(op_loopne);
    case X86_INS_JMP:
        if (nops == 1 && x.operands[0].type == X86_OP_IMM) return near_target(op_jmp);
        out.op = op_jmp_ind;
        out.width = 2;
        width = 2;
        return ops(0, 1) && out.dst.kind != opnd_imm;
    case X86_INS_CALL:
        if (nops == 1 && x.operands[0].type == X86_OP_IMM) return near_target(op_call);
        out.op = op_call_ind;
        out.width = 2;
        width = 2;
        return ops(0, 1) && out.dst.kind != opnd_imm;
    case X86_INS_RET:
    case X86_INS_RETF:
        out.op = ci.id == X86_INS_RET ? op_ret : op_retf;
        out.width = 2;
        if (nops == 1 && x.operands[0].type == X86_OP_IMM) out.target = uint16_t(x.operands[0].imm);
        return nops == 0 || nops == 1;
    case X86_INS_LJMP:
    case X86_INS_LCALL:
        out.width = 2;
        if (nops == 2 && x.operands[0].type == X86_OP_IMM && x.operands[1].type == X86_OP_IMM) {
            out.op = ci.id == X86_INS_LJMP ? op_jmp_far : op_call_far;
            out.target_seg = uint16_t(x.operands[0].imm);
            out.target = uint16_t(x.operands[1].imm);
            return true;
        }
        out.op = ci.id == X86_INS_LJMP ? op_jmp_far_mem : op_call_far_mem;
        width = 2;
        return ops(0, 1) && out.dst.kind == opnd_mem;
    case X86_INS_INT:
        if (nops != 1) return false;
        out.op = op_int;
        out.target = uint16_t(x.operands[0].imm & 0xFF);
        return true;
    case X86_INS_INT3:
        out.op = op_int;
        out.target = 3;
        return true;
    case X86_INS_IRET: return simple(op_iret);
    case X86_INS_IN:  // in al/ax, imm8 | dx
        if (nops != 2) return false;
        out.op = op_in;
        out.width = uint8_t(x.operands[0].size == 1 ? 1 : 2);
        return set_operand(x.operands[1], p, out.src, 1) &&
               (out.src.kind == opnd_imm || out.src.reg == offsetof(machine_regs, dx));
    case X86_INS_OUT:  // out imm8 | dx, al/ax
        if (nops != 2) return false;
        out.op = op_out;
        out.width = uint8_t(x.operands[1].size == 1 ? 1 : 2);
        return set_operand(x.operands[0], p, out.src, 1) &&
               (out.src.kind == opnd_imm || out.src.reg == offsetof(machine_regs, dx));
    case X86_INS_MOVSB: return string_op(op_movs, 1);
    case X86_INS_MOVSW: return string_op(op_movs, 2);
    case X86_INS_STOSB: return string_op(op_stos, 1);
    case X86_INS_STOSW: return string_op(op_stos, 2);
    case X86_INS_LODSB: return string_op(op_lods, 1);
    case X86_INS_LODSW: return string_op(op_lods, 2);
    case X86_INS_CMPSB: return string_op(op_cmps, 1);
    case X86_INS_CMPSW: return string_op(op_cmps, 2);
    case X86_INS_SCASB: return string_op(op_scas, 1);
    case X86_INS_SCASW: return string_op(op_scas, 2);
    default: return false;
    }
    // shifts and rotates: count 1 (D0/D1), CL (D2/D3) or an immediate (C0/C1)
    if (nops == 1 && (opcode == 0xD0 || opcode == 0xD1)) {
        out.src.kind = opnd_imm;
        out.src.val = 1;
        return set_operand(x.operands[0], p, out.dst, width);
    }
    if (nops != 2 || !set_operand(x.operands[0], p, out.dst, width)) return false;
    if (!set_operand(x.operands[1], p, out.src, 1)) return false;
    return out.src.kind == opnd_imm || out.src.reg == offsetof(machine_regs, cx);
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

// The enumerators' names, and the rules by name: arrays of characters, not of
// pointers, so that they are constant data with nothing to relocate.
#define INSN_OP_NAME(op, rule) #op,
#define INSN_OP_RULE(op, rule) #rule,
static const char op_names[op_count][24] = {"op_bad", "op_fall_off", INSN_OPS(INSN_OP_NAME)};
static const char op_rules[op_count][24] = {"sem_bad", "sem_fall_off", INSN_OPS(INSN_OP_RULE)};
#undef INSN_OP_NAME
#undef INSN_OP_RULE

const char* insn_op_name(uint8_t op) { return op < op_count ? op_names[op] + 3 : "?"; }  // without "op_"

const char* insn_sem_function(uint8_t op) { return op < op_count ? op_rules[op] : "sem_bad"; }

static_assert(reg_ax == offsetof(machine_regs, ax) && reg_bx == offsetof(machine_regs, bx) &&
                  reg_cx == offsetof(machine_regs, cx) && reg_dx == offsetof(machine_regs, dx) &&
                  reg_si == offsetof(machine_regs, si) && reg_di == offsetof(machine_regs, di) &&
                  reg_bp == offsetof(machine_regs, bp) && reg_sp == offsetof(machine_regs, sp) &&
                  reg_cs == offsetof(machine_regs, cs) && reg_ds == offsetof(machine_regs, ds) &&
                  reg_es == offsetof(machine_regs, es) && reg_ss == offsetof(machine_regs, ss) &&
                  reg_ah == offsetof(machine_regs, ah) && reg_dh == offsetof(machine_regs, dh),
              "insn_reg names the offsets of machine_regs");

// Name of the register at byte offset reg of R, as a byte register when byte is set.
static const char* reg_name(uint8_t reg, bool byte) {
    static const char words[][8] = {"reg_ax", "reg_bx", "reg_cx", "reg_dx", "reg_si", "reg_di",
                                    "reg_bp", "reg_sp", "reg_cs", "reg_ds", "reg_es", "reg_ss"};
    static const char bytes[][8] = {"reg_al", "reg_ah", "reg_bl", "reg_bh", "reg_cl", "reg_ch", "reg_dl", "reg_dh"};
    if (reg < 8 && (byte || reg & 1)) return bytes[reg];
    if (!(reg & 1) && reg / 2 < 12) return words[reg / 2];
    return nullptr;
}

// ".name = {...}" of an operand, or nothing for an empty one. byte: a register
// operand is a byte register.
static void append_operand(std::string& s, const char* name, const insn_operand& o, bool byte) {
    if (o.kind == opnd_none && o.reg == 0 && o.ea == 0 && o.pad == 0 && o.val == 0) return;
    static const char kinds[][10] = {"opnd_none", "opnd_reg", "opnd_mem", "opnd_imm"};
    static const char eas[][9] = {"ea_bx_si", "ea_bx_di", "ea_bp_si", "ea_bp_di", "ea_si",
                                  "ea_di",    "ea_bp",    "ea_bx",    "ea_disp"};
    char b[64];
    s += ", .";
    s += name;
    s += " = {";
    const char* sep = "";
    if (o.kind) {
        s += ".kind = ";
        s += o.kind < 4 ? kinds[o.kind] : std::to_string(o.kind);
        sep = ", ";
    }
    if (o.reg || o.kind == opnd_reg || o.kind == opnd_mem) {
        // A memory operand's register is its segment register.
        const char* r = reg_name(o.reg, byte && o.kind == opnd_reg);
        s += sep;
        s += ".reg = ";
        s += r ? r : std::to_string(o.reg);
        sep = ", ";
    }
    if (o.ea) {
        s += sep;
        s += ".ea = ";
        s += o.ea < 9 ? eas[o.ea] : std::to_string(o.ea);
        sep = ", ";
    }
    if (o.pad) {
        std::snprintf(b, sizeof b, "%s.pad = %u", sep, o.pad);
        s += b;
        sep = ", ";
    }
    if (o.val) {
        std::snprintf(b, sizeof b, "%s.val = 0x%X", sep, o.val);
        s += b;
    }
    s += "}";
}

std::string insn_initializer(const insn& i) {
    static const char reps[][10] = {"rep_none", "rep_rep", "rep_repe", "rep_repne"};
    char b[96];
    std::string s = "{";
    if (i.off) {
        std::snprintf(b, sizeof b, ".off = 0x%04X, ", i.off);
        s += b;
    }
    std::snprintf(b, sizeof b, ".len = %u, .op = op_%s", i.len, insn_op_name(i.op));
    s += b;
    if (i.width) {
        std::snprintf(b, sizeof b, ", .width = %u", i.width);
        s += b;
    }
    if (i.cond) {
        std::snprintf(b, sizeof b, ", .cond = 0x%X", i.cond);
        s += b;
    }
    if (i.rep) {
        s += ", .rep = ";
        s += i.rep < 4 ? reps[i.rep] : std::to_string(i.rep);
    }
    if (i.flags) s += i.flags == insn_backward ? ", .flags = insn_backward" : ", .flags = " + std::to_string(i.flags);
    bool shift = i.op >= op_rol && i.op <= op_sar, port = i.op == op_in || i.op == op_out;
    append_operand(s, "dst", i.dst, i.width == 1);
    append_operand(s, "src", i.src, shift || (i.width == 1 && !port));  // a shift count is CL, a port DX
    append_operand(s, "aux", i.aux, i.width == 1);
    if (i.target) {
        std::snprintf(b, sizeof b, ", .target = 0x%X", i.target);
        s += b;
    }
    if (i.target_seg) {
        std::snprintf(b, sizeof b, ", .target_seg = 0x%X", i.target_seg);
        s += b;
    }
    if (i.target_label != -1) {
        std::snprintf(b, sizeof b, ", .target_label = %d", i.target_label);
        s += b;
    }
    if (i.text) {
        s += ", .text = \"";
        for (const char* c = i.text; *c; c++) {
            if (*c == '"' || *c == '\\') s += '\\';
            s += *c;
        }
        s += '"';
    }
    s += "}";
    return s;
}
