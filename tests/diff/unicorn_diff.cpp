// Differential test of the shared instruction semantics against Unicorn (an
// independent x86 CPU in 16-bit real mode): random register and memory states
// with random instructions of every supported class, stepped once through the
// same code as the x86step tool, compared on registers, memory and the flags the
// instruction defines.
//
//   unicorn_diff [--count N] [--seed S]    (exit status 1 on any difference)
#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "core/decode.h"
#include "core/machine.h"
#include "core/semantics.h"
#include "tools/x86step/step.h"

namespace {

// Opcode bytes of the supported instruction forms the random generator draws
// from. Left out: INT/INT3/INTO and ports (they reach the PC services), MOV CS (not
// a valid instruction on later CPUs) and everything the decoder rejects.
const uint8_t gen_opcodes[] = {
    0x00,
    0x01,
    0x02,
    0x03,
    0x04,
    0x05,
    0x06,
    0x07,
    0x08,
    0x09,
    0x0A,
    0x0B,
    0x0C,
    0x0D,
    0x0E,
    0x10,
    0x11,
    0x12,
    0x13,
    0x14,
    0x15,
    0x16,
    0x17,
    0x18,
    0x19,
    0x1A,
    0x1B,
    0x1C,
    0x1D,
    0x1E,
    0x1F,
    0x20,
    0x21,
    0x22,
    0x23,
    0x24,
    0x25,
    0x28,
    0x29,
    0x2A,
    0x2B,
    0x2C,
    0x2D,
    0x30,
    0x31,
    0x32,
    0x33,
    0x34,
    0x35,
    0x38,
    0x39,
    0x3A,
    0x3B,
    0x3C,
    0x3D,
    0x40,
    0x41,
    0x42,
    0x43,
    0x44,
    0x45,
    0x46,
    0x47,
    0x48,
    0x49,
    0x4A,
    0x4B,
    0x4C,
    0x4D,
    0x4E,
    0x4F,
    0x50,
    0x51,
    0x52,
    0x53,
    0x54,
    0x55,
    0x56,
    0x57,
    0x58,
    0x59,
    0x5A,
    0x5B,
    0x5C,
    0x5D,
    0x5E,
    0x5F,
    0x68,
    0x69,
    0x6A,
    0x6B,
    0x70,
    0x71,
    0x72,
    0x73,
    0x74,
    0x75,
    0x76,
    0x77,
    0x78,
    0x79,
    0x7A,
    0x7B,
    0x7C,
    0x7D,
    0x7E,
    0x7F,
    0x80,
    0x81,
    0x82,
    0x83,
    0x84,
    0x85,
    0x86,
    0x87,
    0x88,
    0x89,
    0x8A,
    0x8B,
    0x8C,
    0x8D,
    0x8E,
    0x8F,
    0x90,
    0x91,
    0x92,
    0x93,
    0x94,
    0x95,
    0x96,
    0x97,
    0x98,
    0x99,
    0x9A,
    0x9C,
    0x9D,
    0x9E,
    0xA0,
    0xA1,
    0xA2,
    0xA3,
    0xA4,
    0xA5,
    0xA6,
    0xA7,
    0xA8,
    0xA9,
    0xAA,
    0xAB,
    0xAC,
    0xAD,
    0xAE,
    0xAF,
    0xB0,
    0xB3,
    0xB4,
    0xB7,
    0xB8,
    0xBB,
    0xBC,
    0xBF,
    0xC0,
    0xC1,
    0xC2,
    0xC3,
    0xC4,
    0xC5,
    0xC6,
    0xC7,
    0xC8,
    0xC9,
    0xCA,
    0xCB,
    0xCF,
    0xD0,
    0xD1,
    0xD2,
    0xD3,
    0xD7,
    0xE0,
    0xE2,
    0xE3,
    0xE8,
    0xE9,
    0xEA,
    0xEB,
    0xF5,
    0xF6,
    0xF7,
    0xF8,
    0xF9,
    0xFA,
    0xFB,
    0xFC,
    0xFD,
    0xFE,
    0xFF,
    0x2F,
    0xD4,
    0xD5,
    0x9B,
    // shifts, multiplications and divisions are where the rules are subtle: draw them more often
    0xC0,
    0xC1,
    0xD0,
    0xD1,
    0xD2,
    0xD3,
    0xD2,
    0xD3,
    0xF6,
    0xF7,
    0xF6,
    0xF7,
    0xA6,
    0xA7,
    0xAE,
    0xAF,
};

constexpr uint16_t f_cf = 1, f_pf = 4, f_af = 16, f_zf = 64, f_sf = 128, f_df = 1024, f_of = 2048, f_if = 512;
constexpr uint16_t f_defined = f_cf | f_pf | f_af | f_zf | f_sf | f_df | f_of | f_if;

// Flags an instruction leaves undefined (Intel), or where this machine follows
// its own documented rule and a later CPU differs; they are not compared.
uint16_t undefined_flags(const insn& i, uint16_t cl_before) {
    switch (i.op) {
    case op_and:
    case op_or:
    case op_xor:
    case op_test: return f_af;
    case op_mul:
    case op_imul:
    case op_imul3: return f_sf | f_zf | f_af | f_pf;
    case op_div:
    case op_idiv: return f_cf | f_of | f_sf | f_zf | f_af | f_pf;
    case op_das: return f_of;
    case op_aam:
    case op_aad: return f_of | f_af | f_cf;
    case op_shl:
    case op_shr:
    case op_sar:
    case op_rol:
    case op_ror:
    case op_rcl:
    case op_rcr: {
        unsigned c = (i.src.kind == opnd_imm ? i.src.val : cl_before) & 0x1F;
        uint16_t m = uint16_t(f_af | (c != 1 ? f_of : 0));
        if ((i.op == op_shl || i.op == op_shr) && c >= i.width * 8u) m |= f_cf;  // Intel: undefined
        // Unicorn reports wrong CF/OF after a memory operand shifted by CL (the
        // same operation on a register, which runs the very same code here, is
        // compared in full)
        if (i.dst.kind == opnd_mem && i.src.kind == opnd_reg) m |= f_cf | f_of;
        return m;
    }
    default: return 0;
    }
}

// Below the tests' memory (segments from 0x200 up): the entry jump, its pointer
// on a page of its own (so that changing it leaves the jump's translation
// alone), and the address that vector 0 (division fault) leads to.
constexpr uint32_t uc_entry = 0x400, uc_entry_ptr = 0x1000, uc_fault = 0x500;

struct diff_run {
    uc_engine* uc = nullptr;
    std::vector<uint32_t> uc_writes;
    int uc_intno = -1;
    std::mt19937_64 rng;
    long long tests = 0, failures = 0;
    long long per_op[op_count] = {};
    uint64_t uc_begin = 0;  // linear address of the instruction under test
    bool uc_seen = false;   // it has started
    bool uc_repeats = false;
    int uc_restarts = 0;
};

// Stops Unicorn when the instruction under test has completed: at the first
// instruction start after it (a repeated string instruction restarts at its own
// address for each element). A division fault enters vector 0, which leads to
// uc_fault.
void hook_code(uc_engine* uc, uint64_t addr, uint32_t, void* user) {
    auto* d = static_cast<diff_run*>(user);
    if (addr == uc_fault) {
        d->uc_intno = 0;
        uc_emu_stop(uc);
        return;
    }
    if (!d->uc_seen) {
        d->uc_seen = addr == d->uc_begin;
        return;
    }
    // Unicorn restarts an instruction that writes into its own code page once.
    if (addr != d->uc_begin || (!d->uc_repeats && ++d->uc_restarts > 1)) uc_emu_stop(uc);
}

void hook_write(uc_engine*, uc_mem_type, uint64_t addr, int size, int64_t, void* user) {
    auto* d = static_cast<diff_run*>(user);
    for (int k = 0; k < size; k++) d->uc_writes.push_back(uint32_t(addr + k));
}

void hook_intr(uc_engine* uc, uint32_t intno, void* user) {
    static_cast<diff_run*>(user)->uc_intno = int(intno);
    uc_emu_stop(uc);
}

const int uc_regs[step_nregs] = {UC_X86_REG_AX, UC_X86_REG_BX, UC_X86_REG_CX, UC_X86_REG_DX,    UC_X86_REG_SI,
                                 UC_X86_REG_DI, UC_X86_REG_BP, UC_X86_REG_SP, UC_X86_REG_CS,    UC_X86_REG_DS,
                                 UC_X86_REG_ES, UC_X86_REG_SS, UC_X86_REG_IP, UC_X86_REG_EFLAGS};

uint16_t rnd16(diff_run& d) { return uint16_t(d.rng()); }

// Bytes around an address, added to the test's memory (random contents).
void add_bytes(diff_run& d, step_state& st, uint16_t seg, uint16_t off, int n) {
    for (int k = 0; k < n; k++) {
        uint32_t a = linear(seg, uint16_t(off + k));
        if (std::find(st.addr.begin(), st.addr.end(), a) != st.addr.end()) continue;
        st.addr.push_back(a);
        st.val.push_back(uint8_t(d.rng()));
    }
}

// Draws one test with a supported instruction; fills `i` with its decoding.
void make_test(diff_run& d, step_state& st, insn& i) {
    char text[192];
    for (;;) {
        st.addr.clear();
        st.val.clear();
        uint16_t* g = st.regs;
        for (int k = 0; k < st_ip; k++) g[k] = rnd16(d);
        // segments above the entry jump (see run_unicorn) and low enough that no
        // access reaches the VGA window or wraps at 1 MiB
        for (int k : {st_cs, st_ds, st_es, st_ss}) g[k] = uint16_t(0x200 + d.rng() % 0x8E00);
        g[st_ip] = rnd16(d);
        g[st_flags] = uint16_t((rnd16(d) & (f_defined & ~f_if)) | 0xF002 | (d.rng() % 2 ? f_if : 0));
        switch (d.rng() % 4) {  // small counts make shifts and repeats interesting
        case 0: g[st_cx] = uint16_t(d.rng() % 40); break;
        case 1: g[st_dx] = uint16_t(d.rng() % 4); break;
        default: break;
        }
        uint8_t b[16];
        int n = 0;
        if (d.rng() % 5 == 0) b[n++] = uint8_t(0x26 + 8 * (d.rng() % 4));  // segment override
        uint8_t opc = gen_opcodes[d.rng() % sizeof gen_opcodes];
        if (opc >= 0xA4 && opc <= 0xAF && d.rng() % 2) b[n++] = d.rng() % 2 ? 0xF3 : 0xF2;
        b[n++] = opc;
        const int m = n;  // the byte after the opcode (ModRM, or the first immediate byte)
        while (n < 16) b[n++] = uint8_t(d.rng());
        if (opc == 0x8E) b[m] = uint8_t((b[m] & 0xC7) | (d.rng() % 2 ? 0x18 : 0x00));  // to DS or ES
        if ((opc == 0xF6 || opc == 0xF7) && (b[m] & 0x38) == 0x08) b[m] ^= 0x08;  // TEST alias /1: not on later CPUs
        if (opc == 0xC8) b[m + 2] = 0;  // ENTER nesting level 0 (other levels are left open)
        if (opc >= 0xA4 && opc <= 0xAF) g[st_cx] = uint16_t(d.rng() % 40);
        if (uint32_t(g[st_ip]) + 16 > 0x10000) g[st_ip] = uint16_t(g[st_ip] - 16);
        decode_one(b, 16, g[st_ip], i, text, sizeof text);
        if (i.op == op_bad) continue;
        if (i.op >= op_jcc && i.op <= op_jmp && i.target == i.off) continue;  // a jump to itself never ends
        // A word at offset 0xFFFF wraps to offset 0 of its segment here (a later
        // CPU reads on past the segment): keep every access clear of the wrap.
        auto near_wrap = [](uint16_t off, int margin) { return off < margin || off > 0xFFFF - margin; };
        R.bx = g[st_bx];
        R.si = g[st_si];
        R.di = g[st_di];
        R.bp = g[st_bp];
        bool wraps = near_wrap(g[st_sp], 8) || near_wrap(g[st_bp], 70);
        for (const insn_operand* o : {&i.dst, &i.src})
            if (o->kind == opnd_mem) wraps |= sem_ea(*o) > 0xFFFF - 4;
        if (i.op >= op_movs) wraps |= near_wrap(g[st_si], 100) || near_wrap(g[st_di], 100);
        if (wraps) continue;
        // RET n and RETF n whose new stack pointer passes FFFF: Unicorn answers
        // wrongly (RET 0xC0E7 at SS:SP 8C88:FCA1 gives IP 0 and SP 7E73 there,
        // where the 8086 pops IP from FCA1 and leaves SP = BD8A).
        if ((i.op == op_ret || i.op == op_retf) && uint32_t(g[st_sp]) + (i.op == op_retf ? 4 : 2) + i.target > 0xFFFF)
            continue;
        // a repeated store over its own code: Unicorn starts the instruction anew
        uint32_t code_at = linear(g[st_cs], g[st_ip]), dest = linear(g[st_es], g[st_di]);
        if ((i.op == op_movs || i.op == op_stos) && code_at + 100 > dest && dest + 100 > code_at) continue;
        if (i.op == op_mov && i.dst.kind == opnd_reg && i.dst.reg == offsetof(machine_regs, cs)) continue;
        if (i.op == op_pop && i.dst.kind == opnd_reg && i.dst.reg == offsetof(machine_regs, ss)) continue;
        if (i.op == op_mov && i.dst.kind == opnd_reg && i.dst.reg == offsetof(machine_regs, ss)) continue;
        for (int k = 0; k < i.len; k++) {
            st.addr.push_back(linear(g[st_cs], uint16_t(g[st_ip] + k)));
            st.val.push_back(b[k]);
        }
        // HLT after it ends Unicorn's translation block right there (both sides
        // see the byte; the step never runs it)
        st.addr.push_back(linear(g[st_cs], uint16_t(g[st_ip] + i.len)));
        st.val.push_back(0xF4);
        // memory the instruction may read: its operands, the stack, the string pointers
        R.bx = g[st_bx];
        R.si = g[st_si];
        R.di = g[st_di];
        R.bp = g[st_bp];
        R.cs = g[st_cs];
        R.ds = g[st_ds];
        R.es = g[st_es];
        R.ss = g[st_ss];
        for (const insn_operand* o : {&i.dst, &i.src})
            if (o->kind == opnd_mem) add_bytes(d, st, sem_reg16(o->reg), sem_ea(*o), 4);
        add_bytes(d, st, g[st_ss], g[st_sp], 6);
        uint16_t src_seg = i.src.kind == opnd_reg ? sem_reg16(i.src.reg) : g[st_ds];
        if (i.op >= op_movs) {
            add_bytes(d, st, src_seg, uint16_t(g[st_si] - 8), 16);
            add_bytes(d, st, g[st_es], uint16_t(g[st_di] - 8), 16);
        }
        if (i.op == op_xlat) add_bytes(d, st, src_seg, uint16_t(g[st_bx] + (g[st_ax] & 0xFF)), 1);
        if (i.op == op_cmps || i.op == op_scas) {  // equal runs, so that REPE goes on for a while
            for (size_t k = i.len; k + 1 < st.val.size(); k += 2) st.val[k + 1] = st.val[k];
        }
        if (i.op == op_enter) add_bytes(d, st, g[st_ss], uint16_t(g[st_bp] - 64), 66);
        return;
    }
}

bool run_unicorn(diff_run& d, const step_state& st, const insn& i, step_result& out) {
    d.uc_writes.clear();
    d.uc_intno = -1;
    for (size_t k = 0; k < st.addr.size(); k++) uc_mem_write(d.uc, st.addr[k], &st.val[k], 1);
    for (int k = 0; k < step_nregs; k++) {
        uint64_t v = st.regs[k];
        uc_reg_write(d.uc, uc_regs[k], &v);
    }
    // Unicorn takes the start address as a 16-bit IP with a CS base of 0, so
    // CS:IP is entered through a fixed far jump at linear uc_entry (JMP FAR CS:[uc_entry_ptr]),
    // below every test's memory and clear of the vector table; only its pointer
    // changes from test to test.
    const uint8_t jump[5] = {0x2E, 0xFF, 0x2E, uc_entry_ptr & 0xFF, uc_entry_ptr >> 8};
    const uint8_t target[4] = {uint8_t(st.regs[st_ip]), uint8_t(st.regs[st_ip] >> 8), uint8_t(st.regs[st_cs]),
                               uint8_t(st.regs[st_cs] >> 8)};
    uc_mem_write(d.uc, uc_entry, jump, sizeof jump);
    uc_mem_write(d.uc, uc_entry_ptr, target, sizeof target);
    uint64_t zero = 0;
    uc_reg_write(d.uc, UC_X86_REG_CS, &zero);
    uint64_t begin = linear(st.regs[st_cs], st.regs[st_ip]);
    uc_ctl_remove_cache(d.uc, begin, begin + 16);
    d.uc_begin = begin;
    d.uc_seen = false;
    d.uc_restarts = 0;
    d.uc_repeats = i.op >= op_movs && i.rep != rep_none;
    uc_err e = uc_emu_start(d.uc, uc_entry, 0xFFFFFFFF, 0, 0);
    for (int k = 0; k < step_nregs; k++) {
        uint64_t v = 0;
        uc_reg_read(d.uc, uc_regs[k], &v);
        out.state.regs[k] = uint16_t(v);
    }
    // and reads back IP as the linear address, wrapped to 16 bits
    out.state.regs[st_ip] = uint16_t(out.state.regs[st_ip] - (out.state.regs[st_cs] << 4));
    // A division that did not complete faulted (Unicorn stops in the fault
    // delivery without always reporting the interrupt).
    bool division = i.op == op_div || i.op == op_idiv || i.op == op_aam;
    bool completed = out.state.regs[st_ip] == uint16_t(st.regs[st_ip] + i.len);
    out.exit = d.uc_intno == 0 || (division && !completed) ? step_divide : step_ok;
    return e == UC_ERR_OK;
}

void report(diff_run& d, const step_state& st, const insn& i, const step_result& ours, const step_result& theirs,
            const char* what) {
    if (++d.failures > 20) return;
    std::printf("DIFF %s: %s (%s)\n  in :", what, ours.text, insn_op_name(i.op));
    for (int k = 0; k < step_nregs; k++) std::printf(" %s=%04X", step_reg_names[k], st.regs[k]);
    std::printf("\n  our:");
    for (int k = 0; k < step_nregs; k++) std::printf(" %s=%04X", step_reg_names[k], ours.state.regs[k]);
    std::printf(" exit=%s\n  uc :", step_exit_names[ours.exit]);
    for (int k = 0; k < step_nregs; k++) std::printf(" %s=%04X", step_reg_names[k], theirs.state.regs[k]);
    std::printf(" exit=%s\n  ram:", step_exit_names[theirs.exit]);
    for (size_t k = 0; k < st.addr.size(); k++) std::printf(" %05X=%02X", st.addr[k], st.val[k]);
    std::printf("\n");
}

void one_test(diff_run& d) {
    static step_state st;
    static step_result ours, theirs;
    insn i;
    make_test(d, st, i);
    step_run(st, ours);
    bool uc_ok = run_unicorn(d, st, i, theirs);
    d.tests++;
    d.per_op[i.op]++;
    if (!uc_ok && ours.exit == step_ok) {
        report(d, st, i, ours, theirs, "unicorn refused the instruction");
    } else if (ours.exit != theirs.exit) {
        report(d, st, i, ours, theirs, "exit");
    } else if (ours.exit == step_ok) {
        uint16_t mask = uint16_t(f_defined & ~undefined_flags(i, st.regs[st_cx]));
        bool regs_same = true;
        for (int k = 0; k < st_flags; k++) regs_same &= ours.state.regs[k] == theirs.state.regs[k];
        if (!regs_same) report(d, st, i, ours, theirs, "registers");
        else if ((ours.state.regs[st_flags] ^ theirs.state.regs[st_flags]) & mask)
            report(d, st, i, ours, theirs, "flags");
        else {
            // every byte Unicorn wrote must be listed by us with the same value
            for (uint32_t a : d.uc_writes)
                if (!std::binary_search(ours.state.addr.begin(), ours.state.addr.end(), a)) {
                    report(d, st, i, ours, theirs, "unlisted write");
                    break;
                }
            for (size_t k = 0; k < ours.state.addr.size(); k++) {
                uint8_t v = 0;
                uc_mem_read(d.uc, ours.state.addr[k], &v, 1);
                if (v != ours.state.val[k]) {
                    std::printf("  byte %05X: ours %02X unicorn %02X\n", ours.state.addr[k], ours.state.val[k], v);
                    report(d, st, i, ours, theirs, "memory");
                    break;
                }
            }
        }
    }
    // clear what the test touched in Unicorn's memory
    static const uint8_t zero[1] = {0};
    for (uint32_t a : ours.state.addr) uc_mem_write(d.uc, a, zero, 1);
    for (uint32_t a : d.uc_writes) uc_mem_write(d.uc, a, zero, 1);
}

}  // namespace

int main(int argc, char** argv) {
    long long count = 100000;
    unsigned long long seed = 1994;
    for (int k = 1; k + 1 < argc; k += 2) {
        if (!std::strcmp(argv[k], "--count")) count = std::atoll(argv[k + 1]);
        else if (!std::strcmp(argv[k], "--seed")) seed = std::strtoull(argv[k + 1], nullptr, 0);
    }
    diff_run d;
    d.rng.seed(seed);
    if (uc_open(UC_ARCH_X86, UC_MODE_16, &d.uc) != UC_ERR_OK) {
        std::printf("cannot start Unicorn\n");
        return 1;
    }
    uc_mem_map(d.uc, 0, 0x110000, UC_PROT_ALL);
    const uint8_t vector0[4] = {uc_fault & 0xFF, uc_fault >> 8, 0, 0};
    uc_mem_write(d.uc, 0, vector0, sizeof vector0);
    uc_hook h1, h2, h3;
    uc_hook_add(d.uc, &h3, UC_HOOK_CODE, reinterpret_cast<void*>(hook_code), &d, 1, 0);
    uc_hook_add(d.uc, &h1, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(hook_write), &d, 1, 0);
    uc_hook_add(d.uc, &h2, UC_HOOK_INTR, reinterpret_cast<void*>(hook_intr), &d, 1, 0);
    for (long long k = 0; k < count; k++) {
        if (k % 4096 == 0)
            uc_ctl(d.uc, UC_CTL_WRITE(UC_CTL_TB_FLUSH, 0));  // a full translation cache only slows Unicorn down
        one_test(d);
    }
    int missing = 0;
    for (int op = op_mov; op < op_count; op++) {
        bool not_drawn = op == op_int || op == op_into || op == op_in || op == op_out;
        if (!not_drawn && d.per_op[op] == 0) {
            std::printf("no test drew %s\n", insn_op_name(uint8_t(op)));
            missing++;
        }
    }
    std::printf("%lld instructions compared with Unicorn (seed %llu), %lld differences\n", d.tests, seed, d.failures);
    uc_close(d.uc);
    return d.failures || (count >= 10000 && missing) ? 1 : 0;
}
