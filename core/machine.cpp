// Machine state, the CPU's hooks, fatal error reporting and run requests.
#include "core/machine.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdint>

// Holds the registers and memory the CPU works on, default hooks that let it run without devices,
// and the record of why a run ends. Faults pass through vfatal and other requests through
// machine_request; both meet in machine_stop, which this code raises but never clears, leaving
// callers to return to the run loop.
machine_regs R;
uint8_t M[mem_size];

uint8_t mem_read_plain(uint32_t a) { return M[a & 0xFFFFF]; }

void mem_write_plain(uint32_t a, uint8_t v) {
    // Wrapping comes before the ROM test: 10FFF0 becomes 0FFF0 and is written, not dropped.
    a &= 0xFFFFF;
    if (a < rom_start) M[a] = v;
}

static int no_interrupt(uint8_t) { return 0; }
static void no_far() {}
static int no_port_in(uint16_t) { return 0xFF; }
static int no_port_in16(uint16_t) { return 0xFFFF; }
static void no_port_out(uint16_t, uint8_t) {}
static void no_port_out16(uint16_t, uint16_t) {}
cpu_hook_table cpu_hooks = {no_interrupt, no_far,        no_far,         no_port_in,     no_port_in16,
                            no_port_out,  no_port_out16, mem_read_plain, mem_write_plain};
int32_t poll_counter = 1;

uint16_t mem_read_word_slow(uint16_t seg, uint16_t off) {
    uint8_t lo = rb(seg, off);
    // The cast wraps within the segment: a word at offset FFFF takes its high byte from offset 0.
    uint8_t hi = rb(seg, uint16_t(off + 1));
    return uint16_t(lo | (hi << 8));
}

void mem_write_word_slow(uint16_t seg, uint16_t off, uint16_t v) {
    wb(seg, off, uint8_t(v));
    wb(seg, uint16_t(off + 1), uint8_t(v >> 8));
}

int32_t machine_stop;
int32_t machine_status;
int64_t machine_budget_left = INT64_MAX;
static char machine_fatal_text[512];

void machine_request(int32_t kind) {
    // Enum order is the priority: a pause (1) after an exit (3) changes nothing.
    if (kind > machine_stop) machine_stop = kind;
}

void machine_exit(int status) {
    if (machine_ended()) return;  // the first end counts
    machine_status = status;
    machine_request(machine_stop_exit);
}

const char* machine_fatal_message() { return machine_stop == machine_stop_fatal ? machine_fatal_text : ""; }

void machine_set_budget(uint64_t instructions) {
    // Without the upper test, a count above INT64_MAX would turn negative in the cast.
    machine_budget_left = instructions == 0 || instructions > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(instructions);
}

void fatal(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vfatal(fmt, ap);
    va_end(ap);
}

void vfatal(const char* fmt, va_list ap) {
    char msg[512];
    std::vsnprintf(msg, sizeof msg, fmt, ap);
    std::fprintf(stderr, "zyntar94: %s\n", msg);
    std::fflush(stderr);
    if (machine_stop == machine_stop_fatal) return;  // the first message is the one the box shows
    std::memcpy(machine_fatal_text, msg, sizeof msg);
    machine_status = 1;
    // Set directly, since fatal is the highest kind and overrides even a pending exit and its
    // status.
    machine_stop = machine_stop_fatal;
}

void bad_target() {
    // Subtracting load_seg gives the image segment: CS 1234 prints as 0234.
    fatal("jump to unknown code at %04X:%04X (image seg %04X)", R.cs, R.ip, uint16_t(R.cs - load_seg));
}

void bad_insn(uint16_t ip, const char* text) {
    fatal("unsupported instruction at %04X:%04X: %s", uint16_t(R.cs - load_seg), ip, text);
}

void divide_error(uint16_t ip) {
    fatal("Runtime error 200 (division by zero) at %04X:%04X", uint16_t(R.cs - load_seg), ip);
}
