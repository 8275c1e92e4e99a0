// The translator's printer (see insn_print.h).
#include "tools/translate/insn_print.h"

#include <cstdio>

// The rules by name: an array of characters, not of pointers, so that it is
// constant data with nothing to relocate.
#define INSN_OP_RULE(op, rule) #rule,
static const char op_rules[op_count][24] = {"sem_bad", "sem_fall_off", INSN_OPS(INSN_OP_RULE)};
#undef INSN_OP_RULE

const char* insn_sem_function(uint8_t op) { return op < op_count ? op_rules[op] : "sem_bad"; }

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
