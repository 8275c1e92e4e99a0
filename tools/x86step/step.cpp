// One-instruction stepping (see step.h).
#include "tools/x86step/step.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/decode.h"
#include "core/machine.h"
#include "core/semantics.h"
#include "pc/state.h"
#include "dos/interrupts.h"
#include "dos/timing.h"
#include "vga/vga.h"

// Runs one instruction on the global machine state and reports the result. step_run loads
// registers and bytes into R and M, decodes at CS:IP, then either sets an exit code or executes
// the instruction. Just before executing, predict_writes lists the addresses about to change,
// because registers that form them may differ afterwards. That list, merged with the input
// addresses, tells step_run which bytes to report and then to zero for the next call. R, M and
// written are shared, so calls must not overlap.
const char* const step_reg_names[step_nregs] = {"ax", "bx", "cx", "dx", "si", "di", "bp",
                                                "sp", "cs", "ds", "es", "ss", "ip", "flags"};
const char* const step_exit_names[4] = {"ok", "divide", "unsupported", "bad_target"};

namespace {

void add_range(std::vector<uint32_t>& out, uint16_t seg, uint16_t off, uint32_t n) {
    // The offset wraps inside the segment: two bytes at offset 0xFFFF cover offsets 0xFFFF and 0.
    for (uint32_t k = 0; k < n; k++) out.push_back(linear(seg, uint16_t(off + k)));
}

// A string instruction's destination bytes: count elements at ES:DI in the
// direction of df.
void add_string_dest(std::vector<uint32_t>& out, const insn& i) {
    // A repeat prefix with CX zero lists nothing. With DF set and width 2 the step is 0xFFFE,
    // which moves DI down by 2 modulo 64K.
    uint32_t count = i.rep == rep_none ? 1 : R.cx;
    uint16_t di = R.di, step = uint16_t(R.df ? -int(i.width) : int(i.width));
    for (uint32_t k = 0; k < count; k++, di = uint16_t(di + step)) add_range(out, R.es, di, i.width);
}

// The addresses the instruction writes, from the state before it runs.
void predict_writes(const insn& i, std::vector<uint32_t>& out) {
    auto dst_mem = [&](const insn_operand& o, uint32_t n) {
        if (o.kind == opnd_mem) add_range(out, sem_reg16(o.reg), sem_ea(o), n);
    };
    // Counts words: pushes(2) with SP at 0x100 lists offsets 0xFC to 0xFF.
    auto pushes = [&](uint32_t n) { add_range(out, R.ss, uint16_t(R.sp - 2 * n), 2 * n); };
    switch (i.op) {
    case op_mov:
    case op_add:
    case op_or:
    case op_adc:
    case op_sbb:
    case op_and:
    case op_sub:
    case op_xor:
    case op_neg:
    case op_not:
    case op_inc:
    case op_dec: dst_mem(i.dst, i.width); break;
    case op_pop:  // 16-bit addressing has no SP-relative form, so the address is the same after the pop
        dst_mem(i.dst, 2);
        break;
    case op_xchg:
        dst_mem(i.dst, i.width);
        dst_mem(i.src, i.width);
        break;
    case op_rol:
    case op_ror:
    case op_rcl:
    case op_rcr:
    case op_shl:
    case op_shr:
    case op_sar:
        // A masked count of zero writes nothing, and 0x20 masks to zero too.
        if (sem_read(i.src, 1) & 0x1F) dst_mem(i.dst, i.width);
        break;
    case op_push:
    case op_pushf:
    case op_call:
    case op_call_ind: pushes(1); break;
    case op_call_far:
    case op_call_far_mem: pushes(2); break;
    case op_int:
        // A real handler gets FLAGS, CS and IP on the stack; a stub vector is covered by
        // full_reset in step_run.
        if (!vector_is_stub(uint8_t(i.target))) pushes(3);
        break;
    case op_into:
        if (R.of && !vector_is_stub(4)) pushes(3);
        break;
    case op_enter: {
        uint8_t level = i.target_seg & 0x1F;
        // Level 0 pushes BP alone. Above that come BP, level - 1 outer frame pointers and the new
        // one, so level 3 takes 4 words.
        pushes(level == 0 ? 1 : level + 1u);
        break;
    }
    case op_movs:
    case op_stos: add_string_dest(out, i); break;
    default: break;
    }
}

std::vector<uint32_t> written;  // reused from test to test

}  // namespace

void step_run(const step_state& in, step_result& out) {
    // zero state: the VGA registers here, memory and planes by the previous
    // test, which cleared what it touched
    state_reset_device(state_vga);
    for (size_t k = 0; k < in.addr.size(); k++)
        if (in.addr[k] < mem_size) M[in.addr[k]] = in.val[k];
    const uint16_t* g = in.regs;
    R.ax = g[st_ax];
    R.bx = g[st_bx];
    R.cx = g[st_cx];
    R.dx = g[st_dx];
    R.si = g[st_si];
    R.di = g[st_di];
    R.bp = g[st_bp];
    R.sp = g[st_sp];
    R.cs = g[st_cs];
    R.ds = g[st_ds];
    R.es = g[st_es];
    R.ss = g[st_ss];
    R.ip = g[st_ip];
    flags_unpack(g[st_flags]);

    uint8_t bytes[16];
    // Needs CS and IP already in R. The fetch may wrap to offset 0, but an instruction that uses
    // wrapped bytes fails the length check below.
    for (int k = 0; k < 16; k++) bytes[k] = rb(R.cs, uint16_t(R.ip + k));
    insn i;
    decode_one(bytes, 16, R.ip, i, out.text, sizeof out.text);
    written.clear();
    bool full_reset = false;
    out.exit = step_ok;
    if (i.op == op_bad) {
        out.exit = step_unsupported;
    } else if (uint32_t(i.off) + i.len > 0x10000) {
        out.exit = step_bad_target;  // the instruction would run past the end of its segment
    } else if ((i.op == op_div || i.op == op_idiv || i.op == op_aam) && sem_divide_faults(i)) {
        out.exit = step_divide;
        R.ip = i.off;
    } else {
        predict_writes(i, written);
        // Decided before execution, while the vectors are unchanged. A built-in service can write
        // addresses that predict_writes does not list, hence the complete clearing at the end.
        full_reset = (i.op == op_int && vector_is_stub(uint8_t(i.target))) || (i.op == op_into && vector_is_stub(4));
        int32_t saved_counter = poll_counter;
        poll_counter = INT32_MAX;
        switch (sem_exec(i)) {
        // An instruction ending exactly at 0x10000 passes the check above and continues at IP 0.
        case sem_next: R.ip = uint16_t(i.off + i.len); break;
        case sem_jump: R.ip = i.target; break;
        case sem_dispatch:
        case sem_exit: break;
        }
        poll_counter = saved_counter;
    }

    uint16_t* o = out.state.regs;
    o[st_ax] = R.ax;
    o[st_bx] = R.bx;
    o[st_cx] = R.cx;
    o[st_dx] = R.dx;
    o[st_si] = R.si;
    o[st_di] = R.di;
    o[st_bp] = R.bp;
    o[st_sp] = R.sp;
    o[st_cs] = R.cs;
    o[st_ds] = R.ds;
    o[st_es] = R.es;
    o[st_ss] = R.ss;
    o[st_ip] = R.ip;
    o[st_flags] = flags_pack();

    std::vector<uint32_t>& a = out.state.addr;
    a.clear();
    for (uint32_t x : in.addr)
        if (x < mem_size) a.push_back(x);
    a.insert(a.end(), written.begin(), written.end());
    std::sort(a.begin(), a.end());
    // unique drops only adjacent duplicates, so the sort must come first.
    a.erase(std::unique(a.begin(), a.end()), a.end());
    out.state.val.resize(a.size());
    for (size_t k = 0; k < a.size(); k++) out.state.val[k] = M[a[k]];
    if (full_reset) {
        std::memset(M, 0, sizeof M);
        std::memset(vga_planes, 0, sizeof vga_planes);
    } else {
        for (uint32_t x : a) M[x] = 0;
    }
}
