// One-instruction stepping of the machine, shared by the x86step tool and the
// differential tests: load a register and memory state, decode the instruction
// at CS:IP, run it through the shared semantics, and report the new state.
#pragma once
#include <cstdint>
#include <vector>

// Register order of step_state.regs (and of the tool's JSON keys).
constexpr int step_nregs = 14;
extern const char* const step_reg_names[step_nregs];
enum step_reg { st_ax, st_bx, st_cx, st_dx, st_si, st_di, st_bp, st_sp, st_cs, st_ds, st_es, st_ss, st_ip, st_flags };

enum step_exit { step_ok, step_divide, step_unsupported, step_bad_target };
extern const char* const step_exit_names[4];

struct step_state {
    uint16_t regs[step_nregs] = {};  // flags as a FLAGS image
    std::vector<uint32_t> addr;      // linear addresses (below 0x110000)
    std::vector<uint8_t> val;        // byte at each address
};

struct step_result {
    step_state state;  // addresses: every input address and every address written, ascending
    int exit = step_ok;
    char text[192] = {};  // the instruction's text (mnemonic, blank, operands)
};

// Runs one test. M and the VGA state are zero before each test (only the bytes
// a test touched are cleared again afterwards). Bytes given for the VGA window or
// above 0xEFFFF are stored in M as they are, but the instruction sees them through
// the machine's memory rules. Poll points do not run the periodic service. An
// INT whose vector is the built-in stub runs the built-in service.
void step_run(const step_state& in, step_result& out);
